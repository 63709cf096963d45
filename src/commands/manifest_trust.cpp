#include "commands/manifest_trust.h"

#include <chrono>
#include <mutex>

#include "commands/file_steps.h"
#include "commands/http_steps.h"
#include "commands/manifest_cache.h"
#include "commands/manifest_held.h"
#include "commands/manifest_serial.h"
#include "core/config.h"
#include "core/host_log.h"
#include "signing/manifest_signature.h"

namespace updater::commands {

namespace {

// The service sends the manifest's .minisig file, as Base64, with the manifest itself: one answer, so
// the two always belong together even while an operator publishes.
constexpr const char* kSignatureHeader = "X-Manifest-Signature";

// What the page needs of an accepted manifest, without its entries: it asks for those a page at a time
// (manifest_files) when a run needs them.
json answer(long status, const std::string* refused, const HeldManifest* manifest = nullptr, const std::string& etag = "",
            bool unchanged = false) {
  json out = manifest ? manifest_summary(*manifest)
                      : json{{"id", nullptr}, {"unreadable", nullptr}, {"version", nullptr}, {"received", 0},
                             {"problem", nullptr}, {"ignored", json::array()}, {"files", 0}};
  out["status"] = status;
  out["refused"] = refused ? json(*refused) : json(nullptr);
  out["etag"] = etag;
  out["notModified"] = unchanged;
  return out;
}

Outcome refuse(long status, const std::string& reason) {
  const std::string text = "Manifesto recusado: " + reason;
  write_log(text);
  return Outcome::value(answer(status, &text));
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Outcome fetch_manifest(CommandContext& ctx) {
  const std::string& url = ctx.args.str(0);
  if (!config::url_in_http_scope(url)) return Outcome::error("url not allowed by the HTTP scope: " + url);
  platform::HttpRequest request;
  request.url = url;
  request.headers = header_set(ctx.args.any(1));
  request.redirect_allowed = [](const std::string& next) { return config::url_in_http_scope(next); };
  // A manifest of 50,000 files is some 19 MiB of JSON and a tenth of that compressed; the signature is
  // checked over the decoded bytes, which are what was signed.
  request.decode_content = true;

  std::string error;
  std::filesystem::path project;
  const bool have_project = project_dir(project, error);
  // The copy accepted last time: the server answers 304 without a body while it is still current.
  std::optional<CachedManifest> cached = have_project ? read_manifest_cache(data_dir(project), url) : std::nullopt;
  if (cached && !cached->etag.empty()) request.headers.emplace_back("If-None-Match", cached->etag);

  auto result = platform::http_fetch(request);
  if (!result.response) return Outcome::error("Falha na requisição HTTP: " + result.error);
  auto& response = *result.response;
  const bool unchanged = response.status == 304 && cached && !cached->etag.empty();
  std::string signature;
  std::string etag;
  if (unchanged) {
    write_log("Manifesto inalterado no servidor (304): usando a cópia guardada");
    response.status = 200;
    response.body = std::move(cached->body);
    signature = cached->signature;
    etag = cached->etag;
  } else {
    if (!is_success(response.status)) return Outcome::value(answer(response.status, nullptr));
    signature = header_value(response.headers, kSignatureHeader).value_or("");
    etag = header_value(response.headers, "etag").value_or("");
  }
  // Read once, before anything else is decided about it: the signature must name its version. A copy
  // revalidated from the cache comes with its summary: its entries are read only if a page asks for them.
  std::shared_ptr<const HeldManifest> manifest;
  if (unchanged) manifest = held_from_summary(cached->summary, response.body);
  if (!manifest) manifest = read_held_manifest(response.body);
  const auto accepted = [&]() {
    if (have_project && !unchanged && !etag.empty()) {
      std::string why;
      if (!write_manifest_cache(data_dir(project), {url, etag, signature, manifest_summary(*manifest), response.body}, why)) {
        write_log("Não foi possível guardar o manifesto para a próxima verificação: " + why);
      }
    }
    hold_manifest(manifest);
    return Outcome::value(answer(response.status, nullptr, manifest.get(), etag, unchanged));
  };

  const std::string& key_text = config::settings().manifest_public_key;
  if (key_text.empty()) {
    static std::once_flag said;
    std::call_once(said, [] { write_log("Sem chave de manifesto nesta compilação: o manifesto do jogo é usado sem verificar assinatura"); });
    return accepted();
  }
  const auto key = signing::parse_public_key(key_text, error);
  if (!key) return refuse(response.status, "a chave de manifesto desta compilação é inválida (" + error + ")");

  // A copy from the cache is checked as a received one: its expiry may have passed since.
  const std::string version = manifest->version.is_string() ? manifest->version.get<std::string>() : "";
  const auto verdict = signing::check_manifest(*key, response.body, signature, version, now_seconds());
  if (!verdict.refusal.empty()) return refuse(response.status, verdict.refusal);

  if (!have_project) return Outcome::error(error);
  bool lower = false;
  std::uint64_t recorded = 0;
  if (!raise_accepted_serial(data_dir(project), signing::key_id_text(key->id), verdict.claims.serial, lower, recorded, error)) {
    if (!lower) return Outcome::error(error);
    return refuse(response.status, "o manifesto tem o número de série " + std::to_string(verdict.claims.serial) +
                                       ", mais antigo que o último aceito (" + std::to_string(recorded) + ")");
  }
  write_log("Manifesto " + version + " com assinatura válida (série " + std::to_string(verdict.claims.serial) + ", válido até " +
            verdict.claims.expires_text + ")");
  return accepted();
}

}  // namespace updater::commands

#include "commands/manifest_trust.h"

#include <chrono>
#include <mutex>

#include "commands/file_steps.h"
#include "commands/http_steps.h"
#include "commands/manifest_cache.h"
#include "commands/manifest_serial.h"
#include "core/config.h"
#include "core/host_log.h"
#include "signing/manifest_signature.h"

namespace updater::commands {

namespace {

// The service sends the manifest's .minisig file, as Base64, with the manifest itself: one answer, so
// the two always belong together even while an operator publishes.
constexpr const char* kSignatureHeader = "X-Manifest-Signature";

// `text` null either when nothing may be read or when the page already holds this manifest (`unchanged`).
json answer(long status, const std::string* text, const std::string* refused, const std::string& etag = "", bool unchanged = false) {
  json out = json::object();
  out["status"] = status;
  out["text"] = text ? json(*text) : json(nullptr);
  out["refused"] = refused ? json(*refused) : json(nullptr);
  out["etag"] = etag;
  out["notModified"] = unchanged;
  return out;
}

Outcome refuse(long status, const std::string& reason) {
  const std::string text = "Manifesto recusado: " + reason;
  write_log(text);
  return Outcome::value(answer(status, nullptr, &text));
}

// The manifest's own `version`, which its signature must name; "" when the body is not a JSON object
// with a string `version` (the last one, as the page's reader takes it). Read as the parser meets it:
// building the whole document of a 19 MiB manifest only to read one member cost the host more than the
// rest of the check.
class TopLevelVersion : public nlohmann::json_sax<json> {
 public:
  std::string result() const { return valid_ && object_ ? found_ : ""; }
  bool null() override { return other(); }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t) override { return other(); }
  bool number_unsigned(number_unsigned_t) override { return other(); }
  bool number_float(number_float_t, const string_t&) override { return other(); }
  bool string(string_t& text) override {
    if (at_version()) found_ = text;
    return true;
  }
  bool binary(binary_t&) override { return other(); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object_ = true;
    return open();
  }
  bool key(string_t& name) override {
    is_version_ = depth_ == 1 && name == "version";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    valid_ = false;
    return false;
  }

 private:
  bool at_version() const { return depth_ == 1 && is_version_; }
  bool other() {
    if (at_version()) found_.clear();
    return true;
  }
  bool open() {
    other();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  bool is_version_ = false;
  bool object_ = false;
  bool valid_ = true;
  std::string found_;
};

std::string body_version(const std::string& body) {
  TopLevelVersion reader;
  json::sax_parse(body, &reader);
  return reader.result();
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Outcome fetch_manifest(CommandContext& ctx) {
  const std::string& url = ctx.args.str(0);
  const std::string& page_etag = ctx.args.str(2);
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
    if (!is_success(response.status)) return Outcome::value(answer(response.status, nullptr, nullptr));
    signature = header_value(response.headers, kSignatureHeader).value_or("");
    etag = header_value(response.headers, "etag").value_or("");
  }
  // The page's copy is this one: it need not cross the bridge again.
  const bool page_holds = unchanged && !page_etag.empty() && page_etag == etag;
  const auto accepted = [&]() {
    if (have_project && !unchanged && !etag.empty()) {
      std::string why;
      if (!write_manifest_cache(data_dir(project), {url, etag, signature, response.body}, why)) {
        write_log("Não foi possível guardar o manifesto para a próxima verificação: " + why);
      }
    }
    return Outcome::value(answer(response.status, page_holds ? nullptr : &response.body, nullptr, etag, unchanged));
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
  const std::string version = body_version(response.body);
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

// GET /manifest, POST /manifest/update (operators only).
#include "http/gzip_body.h"
#include "manifests/manifest_signature_check.h"
#include "manifests/manifest_files.h"
#include "manifests/manifest_validator.h"
#include "routes/route_context.h"

namespace game_service {
namespace {

void get_manifest(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!authenticate(ctx, req, res)) return;
  auto current = ctx.manifests.current();
  if (!current) {
    reply_failure(res, 404, "Nenhum manifesto publicado");
    return;
  }
  // Launchers check again every few minutes: one that holds this publication already gets 304 and no
  // body. Caches in between keep the answer for this player only, and ask again each time.
  res.set_header("ETag", current->etag);
  res.set_header("Cache-Control", "private, no-cache");
  res.set_header("Vary", "Accept-Encoding");
  if (if_none_match_names(req.get_header_value("If-None-Match"), current->etag)) {
    res.status = 304;
    return;
  }
  res.status = 200;
  // The body stays the manifest alone; its signature comes in the same answer, so the two never come
  // from different publications. A client that takes gzip gets the form compressed at publication: a
  // manifest of 50,000 files is 19 MiB of JSON and under 3 MiB gzipped. The signature holds over the
  // decoded bytes.
  if (!current->signature.empty()) res.set_header("X-Manifest-Signature", signature_header_value(current->signature));
  if (accepts_gzip(req.get_header_value("Accept-Encoding"))) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(current->gzip_body, "application/json; charset=utf-8");
  } else {
    res.set_content(current->body, "application/json; charset=utf-8");
  }
}

void update_manifest(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  if (!caller->user.is_operator) {
    reply_failure(res, 403, "Apenas operadores podem atualizar o manifesto");
    return;
  }
  auto body = read_json_body(req, res);
  if (!body) return;
  auto url = body->find("manifestUrl");
  if (url == body->end() || !url->is_string() || url->get_ref<const std::string&>().empty()) {
    reply_failure(res, 400, "Informe a URL do manifesto");
    return;
  }
  // The operator's own token goes along: the manifest lies on the service's file servers, which ask
  // for one, and the fetch only ever goes to the hosts allowed in the settings.
  FetchResult fetched = fetch_manifest(*url, ctx.settings.manifest_hosts, req.get_header_value("Authorization"));
  if (!fetched.ok) {
    reply_failure(res, 400, "Não foi possível obter o manifesto: " + fetched.error);
    return;
  }
  ManifestCheck check = validate_manifest(fetched.body);
  if (!check.ok) {
    reply_failure(res, 400, check.error);
    return;
  }
  if (auto problem = check_manifest_files(fetched.body, ctx.settings); !problem.empty()) {
    reply_failure(res, 400, problem);
    return;
  }
  // The signature lies beside the manifest, at its address followed by ".minisig".
  const std::string signature_url = url->get<std::string>() + ".minisig";
  FetchResult signature = fetch_manifest(signature_url, ctx.settings.manifest_hosts, req.get_header_value("Authorization"));
  const auto current = ctx.manifests.current();
  SignatureCheck signed_check = check_publish_signature(ctx.settings.manifest_key, fetched.body, check.version,
                                                        signature.ok ? signature.body : "", signature_url + ": " + signature.error,
                                                        current.get());
  if (!signed_check.ok) {
    reply_failure(res, 400, signed_check.error);
    return;
  }
  ctx.manifests.publish(check.version, fetched.body, signed_check.signature, *url, caller->user.id);
  reply_json(res, 200,
             {{"success", true},
              {"message", "Manifesto atualizado para a versão " + check.version},
              {"data", {{"version", check.version}, {"files", check.file_count}}}});
}

}  // namespace

void register_manifest_routes(RouteContext& ctx) {
  ctx.server.Get("/manifest",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { get_manifest(ctx, req, res); });
  ctx.server.Post("/manifest/update",
                  [&ctx](const httplib::Request& req, httplib::Response& res) { update_manifest(ctx, req, res); });
}

}  // namespace game_service

// GET/HEAD /files/{path}: the game files that manifests name in `downloadUrl` and chunk `url`.
#include "http/file_sender.h"
#include "manifests/manifest_validator.h"
#include "routes/route_context.h"

namespace game_service {
namespace {

void get_file(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (ctx.settings.files_require_auth && !authenticate(ctx, req, res)) return;
  const std::string relative = req.matches[1];
  if (!is_safe_relative_path(relative) || relative.find('\\') != std::string::npos) {
    res.status = 404;
    res.set_content("Not Found", "text/plain; charset=utf-8");
    return;
  }
  // Links inside the folder may point anywhere the operator put them; the path itself may not climb.
  std::error_code ec;
  const auto root = std::filesystem::weakly_canonical(ctx.settings.effective_files_dir(), ec);
  send_file(req, res, root / relative, "application/octet-stream", ctx.file_served, ctx.files_rate);
}

}  // namespace

void register_file_routes(RouteContext& ctx) {
  ctx.server.Get(R"(/files/(.+))",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { get_file(ctx, req, res); });
}

}  // namespace game_service

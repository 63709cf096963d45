// GET /updater/{target}/{version}?tenantId=..: the launcher update endpoint (204, or the target
// platform's release record when it announces a newer version), GET /releases/updater.exe: the release itself, and
// GET /releases/updater.exe.sig: its signature.
#include <array>
#include <fstream>
#include <iostream>
#include <sstream>

#include "file_sender.h"
#include "route_context.h"

namespace game_service {
namespace {

// major.minor.patch compared as numbers; anything after them (pre-release, build) is ignored.
std::array<long, 3> version_numbers(const std::string& v) {
  std::array<long, 3> out{0, 0, 0};
  std::istringstream in(v);
  for (auto& n : out) {
    if (!(in >> n)) break;
    if (in.peek() != '.') break;
    in.get();
  }
  return out;
}

void update_check(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string target = req.matches[1], current = req.matches[2];
  const auto& records = ctx.settings.release_records;
  auto source = records.find(target);
  if (source == records.end()) source = records.find("");
  if (source == records.end()) {
    res.status = 204;
    return;
  }
  std::ifstream in(source->second, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto record = nlohmann::json::parse(text.str(), nullptr, false);
  if (!in || record.is_discarded() || !record.is_object() || !record.contains("version") ||
      !record["version"].is_string()) {
    std::cerr << "game-service: release record " << source->second << " is missing or not valid\n";
    reply_failure(res, 500, "Registro de versão do launcher indisponível");
    return;
  }
  if (record.contains("platforms") && record["platforms"].is_object() && !record["platforms"].contains(target)) {
    res.status = 204;
    return;
  }
  if (version_numbers(record["version"].get<std::string>()) <= version_numbers(current)) {
    res.status = 204;
    return;
  }
  res.status = 200;
  res.set_content(text.str(), "application/json; charset=utf-8");
}

// The release, or with `suffix` ".sig" its detached signature (as updater-release writes it beside the
// release), which the sidecar fetches before it puts a release in place.
void release_file(RouteContext& ctx, const httplib::Request& req, httplib::Response& res, const char* suffix) {
  if (ctx.settings.release_file.empty()) {
    res.status = 404;
    res.set_content("Not Found", "text/plain; charset=utf-8");
    return;
  }
  send_file(req, res, ctx.settings.release_file.string() + suffix);
}

}  // namespace

void register_updater_routes(RouteContext& ctx) {
  ctx.server.Get(R"(/updater/([^/]+)/([^/]+))",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { update_check(ctx, req, res); });
  ctx.server.Get("/releases/updater.exe",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { release_file(ctx, req, res, ""); });
  ctx.server.Get("/releases/updater.exe.sig",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { release_file(ctx, req, res, ".sig"); });
}

}  // namespace game_service

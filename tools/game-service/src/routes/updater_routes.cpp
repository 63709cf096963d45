// GET /updater/{target}/{version}?tenantId=..: the launcher update endpoint (204, or the target
// platform's release record when it announces a newer version), and GET /releases/NAME: the release files.
#include <array>
#include <fstream>
#include <iostream>
#include <sstream>

#include "http/file_sender.h"
#include "routes/route_context.h"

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

// A release file by name: each platform's release and its detached signature (as updater-release writes
// it beside the release, fetched by the sidecar before it puts a release in place), from --releases-dir;
// --release-file answers for updater.exe alone.
void release_file(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[1];
  std::filesystem::path file;
  if (!ctx.settings.release_file.empty() && (name == "updater.exe" || name == "updater.exe.sig"))
    file = ctx.settings.release_file.string() + (name == "updater.exe" ? "" : ".sig");
  else if (!ctx.settings.releases_dir.empty())
    file = ctx.settings.releases_dir / name;
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
    reply_failure(res, 404, "Arquivo de versão do launcher não encontrado");
    return;
  }
  send_file(req, res, file.string());
}

}  // namespace

void register_updater_routes(RouteContext& ctx) {
  ctx.server.Get(R"(/updater/([^/]+)/([^/]+))",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { update_check(ctx, req, res); });
  // A plain file name: no folder, nothing hidden.
  ctx.server.Get(R"(/releases/([A-Za-z0-9_][A-Za-z0-9._-]*))",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { release_file(ctx, req, res); });
}

}  // namespace game_service

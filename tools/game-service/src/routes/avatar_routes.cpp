// GET /avatar/api/?name=..&background=random: a round-cornered SVG with the name's initial, so that the
// launcher's avatar needs no outside service.
#include <cctype>

#include "routes/route_context.h"

namespace game_service {
namespace {

// The first character (a whole UTF-8 sequence), upper-cased when it is ASCII.
std::string initial_of(const std::string& name) {
  if (name.empty()) return {};
  auto lead = static_cast<unsigned char>(name[0]);
  size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
  std::string out = name.substr(0, len);
  if (len == 1) out[0] = static_cast<char>(std::toupper(lead));
  return out;
}

std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void avatar(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.get_param_value("name");
  // "random" picks a colour from the name, so one player keeps one colour.
  unsigned hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  const int hue = static_cast<int>(hash % 360);
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)";
  svg += "<rect width=\"64\" height=\"64\" rx=\"8\" fill=\"hsl(" + std::to_string(hue) + ",55%,45%)\"/>";
  svg +=
      R"(<text x="50%" y="50%" dy=".35em" text-anchor="middle" font-family="sans-serif" font-size="30" fill="#fff">)";
  svg += xml_escape(initial_of(name)) + "</text></svg>";
  res.set_header("Cache-Control", "public, max-age=86400");
  res.set_content(svg, "image/svg+xml");
}

}  // namespace

void register_avatar_routes(RouteContext& ctx) {
  ctx.server.Get("/avatar/api/", [](const httplib::Request& req, httplib::Response& res) { avatar(req, res); });
  ctx.server.Get("/avatar/api", [](const httplib::Request& req, httplib::Response& res) { avatar(req, res); });
}

}  // namespace game_service

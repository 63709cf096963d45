// GET /auth/sessions, DELETE /auth/sessions/{id}, DELETE /auth/sessions.
#include <charconv>

#include "routes/route_context.h"

namespace game_service {
namespace {

// Each entry is flagged isCurrent by comparing its id with the session the caller authenticated
// with; totalActiveSessions is the size of the same list, so the two always agree.
void list_sessions(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto sessions = ctx.accounts.active_sessions(caller->user);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : sessions) {
    list.push_back({{"id", s.id},
                    {"deviceName", s.device_name},
                    {"location", s.location},
                    {"lastActive", s.last_active},
                    {"createdAt", s.created_at},
                    {"isCurrent", s.id == caller->session.id}});
  }
  reply_json(res, 200, {{"success", true}, {"data", {{"sessions", list}, {"totalActiveSessions", sessions.size()}}}});
}

// The id comes from the regex capture, which is non-empty and has no slash.
void end_one(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  const std::string id_text = req.matches[1];
  std::int64_t id = 0;
  // The whole capture must parse as an int64: "12x" stops at 'x', so p is short of the end and the
  // answer is 400.
  auto [p, ec] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
  if (ec != std::errc() || p != id_text.data() + id_text.size()) {
    reply_failure(res, 400, "Identificador de sessão inválido");
    return;
  }
  // The caller's own session cannot be ended by this route.
  if (id == caller->session.id) {
    reply_failure(res, 400, "A sessão atual não pode ser encerrada por aqui");
    return;
  }
  // The call is scoped to the caller's user id; any false result is answered with 404.
  if (!ctx.accounts.end_session(caller->user.id, id, "owner")) {
    reply_failure(res, 404, "Sessão não encontrada");
    return;
  }
  reply_json(res, 200, {{"success", true}, {"message", "Sessão encerrada"}});
}

// Every session of the user except the calling one is ended, and the answer is success whether
// there were others or not.
void end_others(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  ctx.accounts.end_other_sessions(caller->user.id, caller->session.id);
  reply_json(res, 200, {{"success", true}, {"message", "Outras sessões encerradas"}});
}

}  // namespace

// The id route needs a non-empty segment after "/auth/sessions/", so it never collides with the
// bare path. Each lambda holds ctx by reference, so ctx must outlive the server.
void register_session_routes(RouteContext& ctx) {
  ctx.server.Get("/auth/sessions",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { list_sessions(ctx, req, res); });
  ctx.server.Delete(R"(/auth/sessions/([^/]+))",
                    [&ctx](const httplib::Request& req, httplib::Response& res) { end_one(ctx, req, res); });
  ctx.server.Delete("/auth/sessions",
                    [&ctx](const httplib::Request& req, httplib::Response& res) { end_others(ctx, req, res); });
}

}  // namespace game_service

#include "routes/route_context.h"

namespace game_service {

void reply_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void reply_failure(httplib::Response& res, int status, const std::string& text) {
  reply_json(res, status, {{"success", false}, {"error", text}, {"message", text}});
}

std::optional<nlohmann::json> read_json_body(const httplib::Request& req, httplib::Response& res) {
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    reply_failure(res, 400, "Corpo da requisição inválido: esperado um objeto JSON");
    return std::nullopt;
  }
  return body;
}

std::string bearer_token(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return header.substr(kPrefix.size());
}

std::optional<Caller> authenticate(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  TokenCheck check = ctx.accounts.check_token(bearer_token(req));
  const char* code = nullptr;
  const char* text = nullptr;
  switch (check.state) {
    case TokenState::Valid:
      return Caller{std::move(*check.user), std::move(*check.session)};
    case TokenState::Invalid:
      code = "INVALID_TOKEN";
      text = "Credenciais inválidas. Por favor, faça login novamente.";
      break;
    case TokenState::Expired:
      code = "TOKEN_EXPIRED";
      text = "Sua sessão expirou. Por favor, faça login novamente.";
      break;
    case TokenState::VersionMismatch:
      code = "TOKEN_VERSION_MISMATCH";
      text = "Sua sessão foi encerrada em outro dispositivo. Por favor, faça login novamente.";
      break;
    case TokenState::Terminated:
      code = "SESSION_TERMINATED";
      text = "Sua sessão foi encerrada pelo administrador. Por favor, faça login novamente.";
      break;
  }
  reply_json(res, 401, {{"success", false}, {"code", code}, {"message", text}, {"error", text}});
  return std::nullopt;
}

nlohmann::json user_json(const User& user) {
  return {{"id", user.id},
          {"name", user.name},
          {"email", user.email},
          {"role", user.is_operator ? "operator" : "player"},
          {"createdAt", user.created_at}};
}

}  // namespace game_service

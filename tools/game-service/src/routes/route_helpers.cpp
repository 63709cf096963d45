#include <iostream>

#include "routes/route_context.h"

namespace game_service {

void reply_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void reply_failure(httplib::Response& res, int status, const std::string& text) {
  reply_json(res, status, {{"success", false}, {"error", text}, {"message", text}});
}

void reply_busy(httplib::Response& res) {
  reply_failure(res, 503, "O servidor está ocupado com muitos acessos ao mesmo tempo. Tente novamente em alguns segundos.");
  // Set after reply_failure, which writes only the status and body, so this header is kept.
  res.set_header("Retry-After", "2");
}

void reply_unavailable(httplib::Response& res) {
  reply_failure(res, 503, "O servidor está indisponível no momento. Tente novamente em instantes.");
  res.set_header("Retry-After", "5");
}

void reply_to_failure(const httplib::Request& req, httplib::Response& res, std::exception_ptr failure) {
  const auto log = [&](const char* what) {
    std::cerr << "game-service: " << req.method << " " << req.path << " failed: " << what << "\n";
  };
  try {
    // Rethrown only to dispatch on its type; the two database types come first, so they are
    // matched before the generic std::exception handler.
    std::rethrow_exception(failure);
  } catch (const DbBusy& e) {
    log(e.what());
    return reply_busy(res);
  } catch (const DbUnavailable& e) {
    log(e.what());
    return reply_unavailable(res);
  } catch (const std::exception& e) {
    log(e.what());
  } catch (...) {
    log("unknown failure");
  }
  // Reached only from the generic handlers, because the busy and unavailable cases return early.
  reply_failure(res, 500, "Erro interno do servidor");
}

std::optional<nlohmann::json> read_json_body(const httplib::Request& req, httplib::Response& res) {
  // With no callback and exceptions turned off, malformed JSON comes back as a discarded value
  // rather than throwing; a valid array or string is still refused because it is not an object.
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
  // The prefix is case-sensitive and takes exactly one space, and the length check makes "Bearer "
  // with nothing after it empty: "Bearer abc" yields "abc".
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return header.substr(kPrefix.size());
}

std::optional<Caller> authenticate(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  // With no header the token is empty, and check_token decides how that is answered.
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
  // code is added beside error and message so the UI can tell an expired session from one ended
  // elsewhere or by an administrator.
  reply_json(res, 401, {{"success", false}, {"code", code}, {"message", text}, {"error", text}});
  return std::nullopt;
}

nlohmann::json user_json(const User& user) {
  // role is derived from is_operator alone, so only "operator" and "player" occur.
  return {{"id", user.id},
          {"name", user.name},
          {"email", user.email},
          {"role", user.is_operator ? "operator" : "player"},
          {"createdAt", user.created_at}};
}

}  // namespace game_service

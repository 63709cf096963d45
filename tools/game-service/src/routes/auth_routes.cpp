// POST /auth/login, GET /auth/profile, POST /auth/change-password.
#include "http/client_address.h"
#include "auth/credentials.h"
#include "routes/route_context.h"
#include "stores/player_bans.h"

namespace game_service {
namespace {

// Counted by std::string::size, so in bytes: a password of multi-byte UTF-8 characters passes with
// fewer than 6 characters, and the 400 text below repeats the number by hand.
constexpr size_t kMinPasswordLength = 6;

void reply_throttled(httplib::Response& res, std::chrono::milliseconds wait) {
  reply_failure(res, 429, throttle_text(wait));
  // Whole seconds, rounded up: a wait of 1500 ms gives (1500 + 999) / 1000 = 2, and 1 ms gives 1,
  // so a throttled caller is never told to retry after 0.
  res.set_header("Retry-After", std::to_string((wait.count() + 999) / 1000));
}

bool contains(const std::string& haystack, const char* needle) { return haystack.find(needle) != std::string::npos; }

// A name the sessions page can show and pick an icon from.
std::string device_name_from(const std::string& user_agent) {
  // The first match wins, so the order matters: iPhone agents also say "Mac OS X" and Android
  // agents also say "Linux", which is why both come before the desktop checks.
  if (contains(user_agent, "iPad")) return "iPad (tablet)";
  if (contains(user_agent, "iPhone")) return "iPhone (mobile)";
  if (contains(user_agent, "Android")) return "Android (mobile)";
  if (contains(user_agent, "Windows")) return "Desktop Windows";
  if (contains(user_agent, "Macintosh") || contains(user_agent, "Mac OS")) return "Desktop Mac";
  if (contains(user_agent, "Linux")) return "Desktop Linux";
  return "Dispositivo desconhecido";
}

std::string location_from(const std::string& address) {
  if (address == "127.0.0.1" || address == "::1" || address.rfind("10.", 0) == 0 || address.rfind("192.168.", 0) == 0)
    return "Rede local (" + address + ")";
  return address.empty() ? "Desconhecida" : address;
}

std::optional<std::string> string_member(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  // A member that is present but not a string, such as {"name": 5}, counts as missing; an empty
  // string is returned as it is.
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Verifying against this when the name is unknown keeps the answer time from telling which names exist.
const std::string& decoy_hash(PasswordCost cost) {
  // A function-local static, hashed once on first use with the cost passed then; later calls
  // ignore their argument.
  static const std::string hash = hash_password("decoy password", cost).value_or("");
  return hash;
}

void login(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto name = string_member(*body, "name");
  auto password = string_member(*body, "passwd");
  if (!name || !password || name->empty()) {
    reply_failure(res, 400, "Informe o nome de usuário e a senha");
    return;
  }
  // Resolved through the trusted proxies, so throttling counts per client rather than per proxy.
  const std::string address = client_address(req, ctx.settings.trusted_proxies);
  // Checked before the user lookup and any hashing, so a throttled caller costs no password work.
  if (auto wait = ctx.throttle->wait_for(*name, address); wait.count() > 0) {
    reply_throttled(res, wait);
    return;
  }
  // Shared reply helpers for every route file, so that all answers use one JSON shape and one set
  // of status codes. Handlers answer through reply_json and reply_failure, turn request bodies
  // into objects with read_json_body and resolve the signed-in caller with authenticate, which
  // reads the token via bearer_token. reply_to_failure maps a thrown exception onto the same busy,
  // unavailable or 500 answers.
  auto user = ctx.accounts.find_user_by_name(*name);
  auto checked = ctx.hashing->run([&] {
    // The comma operator runs the decoy check only for its time and then yields false, the same
    // result as a wrong password.
    if (!user) return (verify_password(decoy_hash(ctx.settings.password_cost), *password), false);
    if (!verify_password(user->password_hash, *password)) return false;
    // Hashes made under older parameters are renewed while the password is at hand.
    if (needs_rehash(user->password_hash, ctx.settings.password_cost)) {
      if (auto renewed = hash_password(*password, ctx.settings.password_cost))
        ctx.accounts.rehash_password(user->id, user->password_hash, *renewed);
    }
    return true;
  });
  // An empty result means the hashing pool did not run the job; that is answered as busy and is
  // not counted as a failed guess.
  if (!checked) {
    reply_busy(res);
    return;
  }
  if (!*checked) {
    ctx.throttle->failed(*name, address);
    reply_failure(res, 401, "Usuário ou senha inválidos");
    return;
  }
  // The counters for the name are reset as soon as the password is right, even when the account
  // then turns out to be disabled or banned.
  ctx.throttle->succeeded(*name);
  // Told only after the password was right, so that it says nothing about accounts to a guesser.
  if (user->disabled) {
    reply_failure(res, 403, "Esta conta está desativada. Fale com o suporte do servidor.");
    return;
  }
  if (auto ban = active_ban(ctx.db, user->id)) {
    const std::string text = ban_text(*ban);
    reply_json(res, 403,
               {{"success", false}, {"error", text}, {"message", text}, {"code", "ACCOUNT_BANNED"},
                {"bannedUntil", ban->ends_at}});
    return;
  }
  // Sign-ins from the launcher name the panel they belong to; the operators' publishing tool sends no
  // header, so only operator accounts may sign in without it.
  if (req.has_header("x-frontend-host")) {
    // An exact string comparison with the configured host; a header present with any other value
    // is refused, even for operators.
    if (req.get_header_value("x-frontend-host") != ctx.settings.frontend_host) {
      reply_failure(res, 403, "Acesso não permitido a partir deste painel");
      return;
    }
  } else if (!user->is_operator) {
    reply_failure(res, 403, "Acesso não permitido a partir deste painel");
    return;
  }
  // The session is opened only after every check has passed, so a refused sign-in leaves no
  // session behind.
  std::string token = ctx.accounts.open_session(*user, device_name_from(req.get_header_value("User-Agent")),
                                                location_from(address));
  reply_json(
      res, 200,
      {{"success", true}, {"message", "Login realizado com sucesso"}, {"token", token}, {"user", user_json(*user)}});
}

void profile(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  reply_json(res, 200, {{"success", true}, {"user", user_json(caller->user)}});
}

void change_password(RouteContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto old_password = string_member(*body, "oldPassword");
  auto new_password = string_member(*body, "newPassword");
  if (!old_password || !new_password) {
    reply_failure(res, 400, "Informe a senha atual e a nova senha");
    return;
  }
  if (new_password->size() < kMinPasswordLength) {
    reply_failure(res, 400, "A nova senha deve ter pelo menos 6 caracteres");
    return;
  }
  // Guessing the current password with a stolen session is throttled like sign-ins.
  const std::string address = client_address(req, ctx.settings.trusted_proxies);
  // Keyed on the account's own name, so guesses here and sign-in guesses share one count for that
  // account.
  if (auto wait = ctx.throttle->wait_for(caller->user.name, address); wait.count() > 0) {
    reply_throttled(res, wait);
    return;
  }
  enum class Outcome { WrongPassword, OutOfMemory, Hashed };
  std::string hash;
  // The lambda fills hash only when it returns Hashed; the other two outcomes leave it empty and
  // return before it is stored.
  auto outcome = ctx.hashing->run([&] {
    if (!verify_password(caller->user.password_hash, *old_password)) return Outcome::WrongPassword;
    auto made = hash_password(*new_password, ctx.settings.password_cost);
    if (!made) return Outcome::OutOfMemory;
    hash = std::move(*made);
    return Outcome::Hashed;
  });
  if (!outcome) {
    reply_busy(res);
    return;
  }
  // 400 rather than 401: a wrong current password must not look like an ended session to the UI.
  if (*outcome == Outcome::WrongPassword) {
    ctx.throttle->failed(caller->user.name, address);
    reply_failure(res, 400, "Senha atual incorreta");
    return;
  }
  if (*outcome == Outcome::OutOfMemory) {
    reply_failure(res, 500, "Erro ao alterar senha");
    return;
  }
  // Cleared only after the current password was verified and the new hash was made.
  ctx.throttle->succeeded(caller->user.name);
  ctx.accounts.change_password(caller->user.id, hash, caller->session.id);
  reply_json(res, 200, {{"success", true}, {"message", "Senha alterada com sucesso"}});
}

}  // namespace

// The handlers capture ctx by reference, so ctx must outlive the server's handling of these
// routes.
void register_auth_routes(RouteContext& ctx) {
  ctx.server.Post("/auth/login", [&ctx](const httplib::Request& req, httplib::Response& res) { login(ctx, req, res); });
  ctx.server.Get("/auth/profile",
                 [&ctx](const httplib::Request& req, httplib::Response& res) { profile(ctx, req, res); });
  ctx.server.Post("/auth/change-password",
                  [&ctx](const httplib::Request& req, httplib::Response& res) { change_password(ctx, req, res); });
}

}  // namespace game_service

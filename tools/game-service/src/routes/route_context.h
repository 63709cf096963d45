#pragma once
// What every group of routes gets: the server to register on, the settings and the stores. A group is one
// file in routes/ with a `void register_<group>_routes(RouteContext&)` and one line in route_table.cpp.
#include <httplib.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "stores/account_store.h"
#include "http/file_sender.h"
#include "auth/hashing_pool.h"
#include "stores/manifest_store.h"
#include "settings.h"
#include "stores/sign_in_throttle.h"
#include "storage/database.h"
#include "http/total_rate.h"

namespace game_service {

struct RouteContext {
  httplib::Server& server;
  const Settings& settings;
  Database& db;
  AccountStore& accounts;
  ManifestStore& manifests;
  // Told of every game file answer; empty when nobody listens.
  ServedObserver file_served = {};
  // Bounds on password work and guessing, owned by the service.
  HashingPool* hashing = nullptr;
  SignInThrottle* throttle = nullptr;
  // The total speed of the answers under /files/ (--files-rate); none without a limit.
  TotalRate* files_rate = nullptr;
};

void register_all_routes(RouteContext& ctx);

// Answers with a JSON body.
void reply_json(httplib::Response& res, int status, const nlohmann::json& body);
// Answers {success: false, error, message} with the same text in both keys, which is what the UI's
// callers read on a failure (some read `error`, some `message`).
void reply_failure(httplib::Response& res, int status, const std::string& text);
// 503 with Retry-After, in the words the launcher shows: too much at once (the hashing queue is full, the
// database's conflicts outlasted their retries), or the database out of reach.
void reply_busy(httplib::Response& res);
void reply_unavailable(httplib::Response& res);
// The answer to a handler's exception: a database that is busy or away is 503 as above (the request may
// simply be sent again), anything else 500. Logged either way, without the request's body.
void reply_to_failure(const httplib::Request& req, httplib::Response& res, std::exception_ptr failure);
// The JSON object of the request body, or nullopt after answering 400.
std::optional<nlohmann::json> read_json_body(const httplib::Request& req, httplib::Response& res);

struct Caller {
  User user;
  Session session;
};

// The signed-in caller of a request with "Authorization: Bearer ...", or nullopt after answering 401 with
// the reason's `code`.
std::optional<Caller> authenticate(RouteContext& ctx, const httplib::Request& req, httplib::Response& res);

// The token text of an "Authorization: Bearer ..." header, or empty.
std::string bearer_token(const httplib::Request& req);

// The user record of sign-in and profile answers.
nlohmann::json user_json(const User& user);

}  // namespace game_service

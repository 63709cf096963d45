// What the HTTP client tells of a request that got no answer: a Portuguese text of the kind of failure
// for the player, while the library's own words (English, with addresses and counts) go to a log.
#pragma once

#include <functional>
#include <string>

namespace updater::platform {

enum class HttpFailure {
  Refused,       // nothing listens at the address, or the host refused the connection
  NameNotFound,  // the host name does not resolve
  TimedOut,
  Dropped,       // the connection ended before the answer did
  Certificate,   // the server's certificate is not trusted (issuer, name, dates, revocation)
  Tls,           // the secure connection could not be set up for another reason
  Other,
};

// The player's text of `kind`; tells the failure log "{url}: {detail}" first.
std::string http_failure_text(HttpFailure kind, const std::string& url, const std::string& detail);

// Where the library's words go; the host sets its log at start. Until then they go nowhere.
void set_http_failure_log(std::function<void(const std::string&)> log);

}  // namespace updater::platform

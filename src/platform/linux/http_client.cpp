#include "platform/http_client.h"

namespace updater::platform {

// Placeholder until the libcurl implementation lands.
HttpResult http_fetch(const HttpRequest&) { return {std::nullopt, "HTTP client not available yet"}; }

std::string http_reason_phrase(long) { return ""; }

}  // namespace updater::platform

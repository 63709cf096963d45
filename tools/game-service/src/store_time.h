#pragma once
#include <string>

namespace game_service {

// ISO 8601 UTC with milliseconds, `seconds` from now (negative: in the past); the same text form as
// iso_time_now(), so the two compare as text.
std::string iso_time_in_seconds(long long seconds);

}  // namespace game_service

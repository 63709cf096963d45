#include "store_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace game_service {

std::string iso_time_in_seconds(long long seconds) {
  auto t = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms % 1000));
  return out;
}

}  // namespace game_service

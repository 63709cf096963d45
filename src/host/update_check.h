// The launcher update check: on each request from the UI, ask the update endpoint whether a newer
// launcher is published and answer with an application-wide event. It never downloads or installs.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/events.h"
#include "core/refused_update.h"
#include "platform/http_client.h"

namespace updater::update_check {

// A semantic version (major.minor.patch, optional pre-release, build ignored in ordering).
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers
};
std::optional<SemVer> parse_semver(std::string_view text);
// Precedence order: a pre-release sorts before its release; identifiers compare numerically when both
// are numbers, numbers before words, a shorter list first when all else is equal.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

// RFC 3339 date-time, e.g. "2025-04-01T00:26:42Z" or "2025-04-01T00:26:42.5-03:00".
bool is_rfc3339(std::string_view text);

// The request address: `endpoint_path` with its percent-encoding decoded, "{{current_version}}",
// "{{target}}" and "{{arch}}" filled in, after `api_base`.
std::string request_url(std::string_view api_base, std::string_view endpoint_path, std::string_view current_version);

struct Answer {
  enum class Kind { Available, UpToDate, Failed };
  Kind kind = Kind::Failed;
  std::string version;              // Available: the published version
  std::optional<std::string> date;  // Available: its publication time, when the record has one
  std::string notes;                // Available: release notes, "" when none
  std::string url;                  // Available: the release file of this platform
  std::string error;                // Failed: why
};

// Reads a release record (the body of a 2xx answer other than 204) against the running version.
Answer read_release_record(std::string_view body, std::string_view current_version);

// The whole decision from the endpoint's answer.
Answer interpret(const platform::HttpResult& result, std::string_view current_version);

// A release that the sidecar refused is not offered again: the check fails with the refusal instead, so
// the UI logs why and the running launcher stays. Another announced version is offered as usual.
Answer skip_refused(Answer answer, const std::optional<RefusedUpdate>& refused);

// The event that announces an answer, and its payload.
struct Announcement {
  std::string event;
  json payload;
};
Announcement announcement(const Answer& answer);

// One check, start to end, answered through `events`; the refused release is read from the working
// directory (the project folder).
void run_check(EventHub& events, const std::string& api_base);

// Listens for the UI's update-check request for the whole run; each request runs its check on a thread
// of its own, so the emitter is never held up. Checks may overlap.
void register_listener(EventHub& events, std::string api_base);

// Blocks until no check is under way.
void wait_for_checks();

}  // namespace updater::update_check

/*
 * Answers the UI's update-check event. Each request gets a detached thread, which builds the
 * endpoint address, fetches it, turns the HTTP result into an Answer, turns an offer of a refused
 * version into a failure, and emits the matching event to every page. The Answer passes through
 * interpret, read_release_record, skip_refused and announcement, in that order.
 * read_release_record checks the JSON, the semantic versions, the dates and the platform entry. A
 * global counter under a mutex tracks the checks still running, so wait_for_checks can block until
 * they end.
 */
#include "host/update_check.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bridge/protocol.h"
#include "core/config.h"
#include "platform/release_platform.h"

namespace updater::update_check {

namespace {

// Timeout handed to http_fetch for each check's request.
constexpr auto kTimeout = std::chrono::seconds(30);

// Empty text is rejected, so true always means at least one ASCII digit; used for core numbers and
// for numeric pre-release identifiers.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Core numbers need digits only and no leading zero unless the number is just "0", so "01" fails;
// from_chars also fails past 2^64-1, as with "18446744073709551616".
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Empty pieces are kept: "1..2" gives "1", "", "2", and "" gives one empty piece, which
// is_identifier then rejects.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Returns -1 when fewer than two characters remain at `at` or either one is not a digit; "2025" at
// 0 gives 20.
int two_digits(std::string_view s, std::size_t at) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return -1;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// Gregorian leap rule, with the month in 1..12 as is_rfc3339 checks first: February 1900 has 28
// days, February 2000 has 29.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Decodes %XX in either hex case; a '%' not followed by two hex digits is kept as it stands, so
// "50%" stays "50%".
std::string percent_decode(std::string_view s) {
  std::string out;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

Answer failed(std::string error) {
  Answer a;
  a.kind = Answer::Kind::Failed;
  a.error = std::move(error);
  return a;
}

// A member that must be a string when present; null counts as absent.
bool optional_string(const json& record, const char* key, std::optional<std::string>& out) {
  // Returns false only for a present, non-null, non-string member; when the member is absent or
  // null, `out` is left untouched.
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Number of checks under way, guarded by g_mutex; g_idle is signalled when it drops to zero.
std::mutex g_mutex;
std::condition_variable g_idle;
int g_running = 0;

}  // namespace

// Peels off from the end: build metadata after the first '+' (checked, then dropped), then
// pre-release identifiers after the first '-', then exactly three core numbers. "1.2.3-rc.1+b5"
// gives 1, 2, 3 with pre {"rc","1"}; "1.0.0-01", "v1.2.3" and "1.2" fail.
std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (const auto id : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(id)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (const auto id : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      v.pre.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) || !parse_number(core[2], v.patch)) {
    return std::nullopt;
  }
  return v;
}

// Core numbers first, then a release ranks above its pre-releases, then identifiers pairwise:
// 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta.2 < 1.0.0-beta.11 < 1.0.0.
std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const bool an = all_digits(a.pre[i]);
    const bool bn = all_digits(b.pre[i]);
    if (an && bn) {
      // Equal-length digit strings without leading zeros order as their numbers.
      if (auto c = a.pre[i].size() <=> b.pre[i].size(); c != 0) return c;
      if (auto c = a.pre[i] <=> b.pre[i]; c != 0) return c;
    } else if (an != bn) {
      // A numeric identifier ranks below a non-numeric one, so "1" < "alpha"; two non-numeric ones
      // compare byte by byte, so "Beta" < "alpha".
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a.pre[i] <=> b.pre[i]; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal, so the longer list ranks higher: "alpha" < "alpha.1".
  return a.pre.size() <=> b.pre.size();
}

// Fixed positions for the 19-character date and time, then an optional fraction and a required
// zone. The day is checked against the month with leap years ("2024-02-29" passes, "2023-02-29"
// fails), and a second of 60 is allowed.
bool is_rfc3339(std::string_view s) {
  // date "YYYY-MM-DD", separator, time "HH:MM:SS", optional fraction, then "Z" or "+HH:MM"/"-HH:MM".
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  const int y_hi = two_digits(s, 0), y_lo = two_digits(s, 2), month = two_digits(s, 5), day = two_digits(s, 8);
  const int hour = two_digits(s, 11), minute = two_digits(s, 14), second = two_digits(s, 17);
  if (y_hi < 0 || y_lo < 0 || month < 1 || month > 12 || day < 1) return false;
  if (day > days_in_month(y_hi * 100 + y_lo, month)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return false;
  // Index 19 exists because the size is at least 20.
  std::size_t i = 19;
  if (s[i] == '.') {
    const std::size_t digits_start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits_start) return false;
  }
  // A fraction that runs to the end, as in "00:26:42.5", fails here, because a zone must follow.
  if (i >= s.size()) return false;
  if (s[i] == 'Z' || s[i] == 'z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  // A numeric offset must take exactly the last six characters, as in "-03:00".
  if (i + 6 != s.size() || s[i + 3] != ':') return false;
  const int off_h = two_digits(s, i + 1), off_m = two_digits(s, i + 4);
  return off_h >= 0 && off_h <= 23 && off_m >= 0 && off_m <= 59;
}

// Decoding runs before substitution, so a percent-encoded placeholder is still found; the inserted
// values are not encoded, and api_base is put in front unchanged.
std::string request_url(std::string_view api_base, std::string_view endpoint_path, std::string_view current_version) {
  std::string path = percent_decode(endpoint_path);
  replace_all(path, "{{current_version}}", current_version);
  replace_all(path, "{{target}}", platform::kReleaseTarget);
  replace_all(path, "{{arch}}", platform::kReleaseArch);
  return std::string(api_base) + path;
}

// The order of the checks decides which error is reported: parse, object, version, notes,
// pub_date, platforms, url, signature. The version is compared last, so a malformed record fails
// even when it is not newer. The signature must be a string but is not carried into the Answer.
Answer read_release_record(std::string_view body, std::string_view current_version) {
  json record;
  try {
    record = json::parse(body);
  } catch (const json::exception& e) {
    return failed(std::string("the updater response could not be read: ") + e.what());
  }
  if (!record.is_object()) return failed("the updater response could not be read: not a JSON object");

  const auto version_it = record.find("version");
  if (version_it == record.end() || !version_it->is_string()) return failed("the `version` field was not set on the updater response");
  const std::string version = version_it->get<std::string>();
  const auto published = parse_semver(version);
  if (!published) return failed("invalid value for `version`: " + version);

  std::optional<std::string> notes, date;
  if (!optional_string(record, "notes", notes)) return failed("invalid value for `notes`");
  if (!optional_string(record, "pub_date", date) || (date && !is_rfc3339(*date))) return failed("invalid value for `pub_date`");

  // The download address and signature come from this platform's entry when `platforms` is there.
  const json* source = &record;
  // A null `platforms` counts as absent. When it is an object, url and signature come only from
  // this platform's entry, and a missing or non-object entry fails as an unset url, without
  // falling back to the top-level fields.
  if (const auto platforms = record.find("platforms"); platforms != record.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return failed("invalid value for `platforms`");
    const auto entry = platforms->find(platform::release_platform());
    // Static, so `source` still points at a live object after this block.
    static const json kEmpty = json::object();
    source = entry != platforms->end() && entry->is_object() ? &*entry : &kEmpty;
  }
  const auto url = source->find("url");
  if (url == source->end() || !url->is_string()) return failed("the `url` field was not set on the updater response");
  const auto signature = source->find("signature");
  if (signature == source->end() || !signature->is_string()) return failed("the `signature` field was not set on the updater response");

  // When the running version cannot be parsed, every valid record is Available; otherwise an equal
  // or older release is UpToDate: running 1.2.0, published 1.2.0-rc.1 gives UpToDate.
  const auto running = parse_semver(current_version);
  Answer a;
  if (running && compare(*published, *running) <= 0) {
    a.kind = Answer::Kind::UpToDate;
    return a;
  }
  a.kind = Answer::Kind::Available;
  a.version = version;
  a.date = date;
  a.notes = notes.value_or("");
  a.url = url->get<std::string>();
  return a;
}

// No response means the transport failed, reported with its error text or a fixed fallback. A 204
// is up to date and its body is not read; a status outside 200..299 fails with the status and any
// known reason phrase, as in "status 404 Not Found". Other 2xx bodies are read as release records.
Answer interpret(const platform::HttpResult& result, std::string_view current_version) {
  if (!result.response) return failed(result.error.empty() ? "the update server could not be reached" : result.error);
  const auto& response = *result.response;
  if (response.status == 204) {
    Answer a;
    a.kind = Answer::Kind::UpToDate;
    return a;
  }
  if (response.status < 200 || response.status > 299) {
    std::string text = "the update server answered with status " + std::to_string(response.status);
    if (const auto reason = platform::http_reason_phrase(response.status); !reason.empty()) text += " " + reason;
    return failed(text);
  }
  return read_release_record(response.body, current_version);
}

Answer skip_refused(Answer answer, const std::optional<RefusedUpdate>& refused) {
  // The versions are compared as text, not by precedence, so "1.2.0+b2" is offered again after
  // "1.2.0+b1" was refused. The UI gets its message in Portuguese, with the sidecar's reason after
  // a colon when there is one.
  if (answer.kind != Answer::Kind::Available || !refused || refused->version != answer.version) return answer;
  std::string why = "versão " + answer.version + " recusada numa atualização anterior";
  if (!refused->reason.empty()) why += ": " + refused->reason;
  return failed(why);
}

// Available becomes the update-available event, with the date null when absent and the notes as
// `body`. UpToDate and Failed share the status event: UPTODATE with a null error, or ERROR with
// the error text.
Announcement announcement(const Answer& answer) {
  switch (answer.kind) {
    case Answer::Kind::Available: {
      json payload = json::object();
      payload["version"] = answer.version;
      payload["date"] = answer.date ? json(*answer.date) : json();
      payload["body"] = answer.notes;
      // Where this platform's release is: the page hands it to start_update.
      payload["url"] = answer.url;
      return {protocol::kUpdateAvailableEvent, payload};
    }
    case Answer::Kind::UpToDate:
      return {protocol::kUpdateStatusEvent, json{{"status", "UPTODATE"}, {"error", nullptr}}};
    case Answer::Kind::Failed:
      // Failed leaves the switch and is answered by the return below it.
      break;
  }
  return {protocol::kUpdateStatusEvent, json{{"status", "ERROR"}, {"error", answer.error}}};
}

// Runs on the caller's thread. If the working directory cannot be read, the refusal check is
// skipped and the answer is emitted as fetched. The event goes to every page, not only the one
// that asked.
void run_check(EventHub& events, const std::string& api_base) {
  platform::HttpRequest request;
  request.url = request_url(api_base, config::kUpdateEndpointPath, config::kVersion);
  request.headers = {{"Accept", "application/json"}, {"User-Agent", std::string(config::kProductName) + "/" + config::kVersion + " update-check"}};
  request.timeout = kTimeout;
  Answer answer = interpret(platform::http_fetch(request), config::kVersion);
  std::error_code ec;
  if (const auto project = std::filesystem::current_path(ec); !ec) answer = skip_refused(std::move(answer), read_refused_update(project));
  const auto said = announcement(answer);
  events.emit_all(said.event, said.payload);
}

// The count rises on the emitting thread before the worker starts, so a wait_for_checks right
// after the event already sees this check. `events` is captured by reference and must outlive
// every detached check; api_base is copied into each thread.
void register_listener(EventHub& events, std::string api_base) {
  events.listen_host(protocol::kUpdateCheckEvent, [&events, api_base = std::move(api_base)](const json&) {
    {
      std::lock_guard lock(g_mutex);
      ++g_running;
    }
    std::thread([&events, api_base] {
      run_check(events, api_base);
      std::lock_guard lock(g_mutex);
      // Only the last check to finish wakes the waiters, who recheck the count under the mutex.
      if (--g_running == 0) g_idle.notify_all();
    }).detach();
  });
}

// Returns at once when no check runs; the predicate also covers spurious wake-ups.
void wait_for_checks() {
  std::unique_lock lock(g_mutex);
  g_idle.wait(lock, [] { return g_running == 0; });
}

}  // namespace updater::update_check

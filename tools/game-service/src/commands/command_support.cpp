/*
 * Helpers that the operator commands share. The take functions remove what they match from the
 * argument list in place, so once a command has taken its options, flags and words, no_leftovers
 * can refuse whatever remains. Commands call wants_help first, then take options and flags, then
 * words, then check for leftovers, and only then do their work. parse_positive and parse_moment
 * turn text into numbers and UTC timestamps, take_actor names the operator and the reason for the
 * audit record, and TextTable lines up columns by character count.
 */
#include "commands/command_support.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pwd.h>
#include <unistd.h>

#include "auth/credentials.h"
#include "payments/store_pricing.h"

namespace game_service {

// Only the first match is taken, in either the form "--name value" or "--name=value":
// {"--limit","5","x"} gives "5" and leaves {"x"}. A trailing "--limit" with no value is not taken,
// so no_leftovers later refuses it.
std::optional<std::string> take_option(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) {
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      std::string v = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return v;
    }
  }
  return std::nullopt;
}

// Only the first occurrence is removed; a repeated flag stays behind as a leftover.
bool take_flag(Args& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

std::string take_action(Args& args) {
  if (args.empty() || args.front().rfind("-", 0) == 0) return {};
  std::string w = args.front();
  args.erase(args.begin());
  return w;
}

// The first argument not starting with "--" is taken, wherever it stands, so a lone "-" counts as
// a word.
std::string take_word(Args& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0) {
      std::string w = args[i];
      args.erase(args.begin() + static_cast<long>(i));
      return w;
    }
  }
  return {};
}

bool wants_help(const Args& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// The whole text must be a number: "12x" and "" fail, "-3" and "0" fail the check for positive
// values, and a number too large for int64 fails in from_chars.
std::optional<std::int64_t> parse_positive(const std::string& text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v <= 0) return std::nullopt;
  return v;
}

int usage_error(CommandIo& io, const std::string& command, const std::string& problem) {
  io.err << "game-service " << command << ": " << problem << " (see game-service " << command << " --help)\n";
  return 2;
}

bool no_leftovers(CommandIo& io, const std::string& command, const Args& args) {
  if (args.empty()) return true;
  usage_error(io, command, "unexpected argument " + args.front());
  return false;
}

// Either a relative moment from now, such as "30m", "2h" or "7d", or a date and time with "T" or a
// space between them, optional seconds and fraction, and a "Z" or "±HH:MM" zone. The result is
// always normalised to UTC with ".000" milliseconds.
std::optional<std::string> parse_moment(const std::string& text) {
  if (text.size() >= 2) {
    const char unit = text.back();
    const long long per = unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
    if (auto n = parse_positive(text.substr(0, text.size() - 1)); n && per != 0) {
      // The cap is about 100 years in the given unit, for example 36600 for "d", which also keeps
      // *n * per from overflowing.
      if (*n > 100LL * 366 * 86400 / per) return std::nullopt;
      return iso_time_in_seconds(*n * per);
    }
  }
  std::tm tm{};
  int seconds = 0, consumed = 0;
  char sep = 0;
  // %n is not counted in the result, so 6 means that the date, the separator, the hour and the
  // minute all matched.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &sep, &tm.tm_hour,
                  &tm.tm_min, &consumed) != 6 ||
      (sep != 'T' && sep != ' '))
    return std::nullopt;
  std::string rest = text.substr(static_cast<size_t>(consumed));
  // Seconds are optional; a fraction after them is skipped, not kept: "…23:59:59.999Z" leaves
  // seconds 59 and rest "Z".
  if (rest.size() >= 3 && rest[0] == ':' && std::isdigit(static_cast<unsigned char>(rest[1])) &&
      std::isdigit(static_cast<unsigned char>(rest[2]))) {
    seconds = (rest[1] - '0') * 10 + (rest[2] - '0');
    rest.erase(0, 3);
    if (!rest.empty() && rest[0] == '.') {
      size_t digits = rest.find_first_not_of("0123456789", 1);
      rest.erase(0, digits == std::string::npos ? rest.size() : digits);
    }
  }
  long offset = 0;
  int oh = 0, om = 0;
  // A time with no zone at all falls to the final else and is refused.
  if (rest == "Z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':' &&
             std::sscanf(rest.c_str() + 1, "%2d:%2d", &oh, &om) == 2 && oh <= 14 && om < 60) {
    // "+02:00" gives 7200 and "-03:30" gives -12600.
    offset = (rest[0] == '-' ? -1 : 1) * (oh * 3600L + om * 60L);
  } else {
    return std::nullopt;
  }
  if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      seconds > 59)
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_sec = seconds;
  const int day = tm.tm_mday, month = tm.tm_mon;
  // timegm reads the fields as UTC and rolls days past the month's end into the next month, which
  // the check below uses to catch impossible dates.
  const std::time_t written = timegm(&tm);
  std::tm utc{};
  gmtime_r(&written, &utc);
  // 31 February and the like come back as another day: not a date.
  if (utc.tm_mday != day || utc.tm_mon != month) return std::nullopt;
  // The offset is subtracted to reach UTC: 10:00+02:00 becomes 08:00Z.
  const std::time_t at = written - offset;
  gmtime_r(&at, &utc);
  char out[40];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return std::string(out);
}

namespace {

// --by wins over everything; after it come the environment variables in the order listed, then the
// account name of the effective user, and an empty name only when all of these fail.
std::string operator_name(Args& args) {
  if (auto by = take_option(args, "--by")) return *by;
  for (const char* var : {"GAME_SERVICE_OPERATOR", "SUDO_USER", "LOGNAME", "USER"})
    if (const char* v = std::getenv(var); v != nullptr && *v != '\0') return v;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  return {};
}

}  // namespace

// --by and --reason are both removed from args even when the call fails; the reason may be empty
// unless reason_required is set.
std::optional<Actor> take_actor(CommandIo& io, const std::string& command, Args& args, bool reason_required) {
  Actor by{operator_name(args), take_option(args, "--reason").value_or("")};
  if (by.name.empty()) {
    usage_error(io, command, "say who you are with --by NAME (the audit record names the operator)");
    return std::nullopt;
  }
  if (reason_required && by.reason.empty()) {
    usage_error(io, command, "give a --reason (the audit record keeps it)");
    return std::nullopt;
  }
  return by;
}

namespace {

// UTF-8 continuation bytes are 10xxxxxx.
size_t characters(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

// Each column is as wide as its widest cell over all rows, including the header row, and rows may
// have different numbers of cells; cells are separated by at least two spaces, and the last cell
// gets no padding.
void TextTable::print(std::ostream& out) const {
  std::vector<size_t> widths;
  for (const auto& row : rows_) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], characters(row[i]));
  }
  for (const auto& row : rows_) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line.append(widths[i] - characters(row[i]) + 2, ' ');
    }
    // Trailing spaces from empty last cells are cut; for a line of only spaces, find_last_not_of
    // gives npos, and npos + 1 is 0, which empties the line.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << "\n";
  }
}

std::string reais(std::int64_t centavos) { return "R$ " + reais_text(centavos); }

}  // namespace game_service

/*
 * Turns a launcher's one-line reply to --version into its version; the Linux and Windows ways of
 * asking both end here.
 */
#include <string_view>

#include "launcher_process.h"

namespace updater::service {

VersionAnswer read_version_output(std::string output) {
  VersionAnswer answer;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  constexpr std::string_view kPrefix = "updater ";
  // Refused when the prefix is missing, a line break is left inside once trailing ones are
  // trimmed, or nothing follows the prefix; "updater 1.2.0\r\n" gives "1.2.0".
  if (output.rfind(kPrefix, 0) != 0 || output.find('\n') != std::string::npos || output.size() == kPrefix.size()) {
    answer.problem = "resposta inesperada a --version";
    return answer;
  }
  answer.answered = true;
  answer.version = output.substr(kPrefix.size());
  return answer;
}

}  // namespace updater::service

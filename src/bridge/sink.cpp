/*
 * Writes each diagnostic line to standard error with a trailing newline, in one write call.
 */
#include "bridge/sink.h"

#include <cstdio>
#include <string>

namespace updater {

void BridgeSink::diagnostic(std::string_view line) {
  std::string out(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace updater

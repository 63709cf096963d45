/*
 * Builds, on the first call, one list that pairs each built-in service name with its handler, and
 * returns it by reference.
 */
#include "bridge/command.h"
#include "services/services.h"

namespace updater {

const std::vector<ServiceSpec>& service_table() {
  static const std::vector<ServiceSpec> table = {
      {"Fs", services::fs},
      {"Path", services::path},
      {"Event", services::event},
      {"Http", services::http},
  };
  return table;
}

}  // namespace updater

// The launcher's version. Kept alone in this file: a program that links its own copy of this file, built
// with UPDATER_PRODUCT_VERSION set, runs under that version instead, because the linker then never takes
// this one out of the core library.
#include "core/config.h"

#ifndef UPDATER_PRODUCT_VERSION
#define UPDATER_PRODUCT_VERSION "0.6.0"
#endif

namespace updater::config {
const char* const kVersion = UPDATER_PRODUCT_VERSION;
}  // namespace updater::config

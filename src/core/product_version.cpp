// The launcher's version. Kept alone in this file: a program that links its own copy of this file, built
// with UPDATER_PRODUCT_VERSION set, runs under that version instead, because the linker then never takes
// this one out of the core library. Otherwise it is the build setting UPDATER_VERSION.
#include "core/build_settings.h"
#include "core/config.h"

namespace updater::config {
#ifdef UPDATER_PRODUCT_VERSION
const char* const kVersion = UPDATER_PRODUCT_VERSION;
#else
const char* const kVersion = build::kVersion;
#endif
}  // namespace updater::config

/*
 * Fills a buffer from the system's preferred random generator; an empty buffer succeeds without a
 * call.
 */
#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>

namespace updater::platform {

bool random_bytes(std::span<std::uint8_t> out) {
  if (out.empty()) return true;
  return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace updater::platform

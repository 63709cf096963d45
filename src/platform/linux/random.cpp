/*
 * Fills a buffer from OpenSSL's generator; an empty span succeeds without calling it.
 */
#include "platform/random.h"

#include <openssl/rand.h>

namespace updater::platform {

bool random_bytes(std::span<std::uint8_t> out) {
  return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

}  // namespace updater::platform

// Random bytes from the system's cryptographic generator.
#pragma once

#include <cstdint>
#include <span>

namespace updater::platform {

// Fills `out`; false when the system generator failed (nothing usable was written).
bool random_bytes(std::span<std::uint8_t> out);

}  // namespace updater::platform

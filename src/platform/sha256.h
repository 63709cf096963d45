// SHA-256 from the system's cryptography (OpenSSL on Linux, BCrypt on Windows), fed in pieces.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace updater::platform {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  // Throws std::runtime_error when the system offers no SHA-256 (a broken installation).
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> data);
  // Ends this digest and starts a new one.
  Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace updater::platform

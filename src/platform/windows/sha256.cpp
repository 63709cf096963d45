/*
 * Computes SHA-256 through Windows CNG. One algorithm provider is opened at first use and shared
 * for the process, and each Sha256 owns a hash object in its State. update feeds data in pieces;
 * finish writes the digest and replaces the used hash object with a fresh one, so the same Sha256
 * can hash again.
 */
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

namespace updater::platform {

namespace {

// The algorithm provider is opened once for the process and shared by every hash object.
BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    // A failed open is kept as an empty handle, so new_hash throws on this and every later call.
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return BCRYPT_ALG_HANDLE{};
    return h;
  }();
  return provider;
}

BCRYPT_HASH_HANDLE new_hash() {
  BCRYPT_HASH_HANDLE hash = nullptr;
  const BCRYPT_ALG_HANDLE provider = sha256_provider();
  if (provider == nullptr || !BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return hash;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->hash = new_hash();
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> data) {
  // BCryptHashData takes at most 4 GiB per call.
  while (!data.empty()) {
    // Pieces of at most 1 GiB: 2.5 GiB goes in as 1 GiB, 1 GiB, then 0.5 GiB.
    const auto piece = static_cast<ULONG>(std::min<std::size_t>(data.size(), 1u << 30));
    ::BCryptHashData(state_->hash, const_cast<PUCHAR>(data.data()), piece, 0);
    data = data.subspan(piece);
  }
}

Sha256::Digest Sha256::finish() {
  Digest out{};
  ::BCryptFinishHash(state_->hash, out.data(), static_cast<ULONG>(out.size()), 0);
  ::BCryptDestroyHash(state_->hash);
  state_->hash = nullptr;
  state_->hash = new_hash();
  return out;
}

}  // namespace updater::platform

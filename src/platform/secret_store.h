// Protection at rest of secrets that must be stored (game-account passwords) for the current user.
//
// Windows: CryptProtectData / CryptUnprotectData. Linux: libsodium secretbox under a random key of the
// user's own, kept in the user's data folder (docs/secret-store.md). The stored form is text: a short
// marker naming the method, then Base64 of the protected bytes, so a value written without protection
// can be told apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace updater::platform {

// The stored form of `clear`. Fails (with a reason in `error`) only when no key can be had.
bool protect_secret(std::string_view clear, std::string& stored, std::string& error);

// The clear text of a stored form; nothing when `stored` is not one of ours or does not open for this
// user (another machine, a lost key, a damaged value).
std::optional<std::string> unprotect_secret(std::string_view stored);

}  // namespace updater::platform

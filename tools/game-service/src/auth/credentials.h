#pragma once
// Password hashing (argon2id) and bearer tokens (random, kept only as a SHA-256).
#include <optional>
#include <string>
#include <string_view>

#include "settings.h"

namespace game_service {

// The encoded argon2id string (parameters and salt included), or nullopt when out of memory.
std::optional<std::string> hash_password(std::string_view password, PasswordCost cost);
// The encoded string carries its own parameters, so hashes made under an older cost keep verifying.
bool verify_password(const std::string& encoded, std::string_view password);
// True when `encoded` was made with other parameters than `cost` asks for now (or another algorithm).
bool needs_rehash(const std::string& encoded, PasswordCost cost);

// 32 random bytes in URL-safe Base64 without padding.
std::string new_bearer_token();
// Lowercase hexadecimal SHA-256.
std::string sha256_hex(std::string_view data);

// Times are kept and answered as ISO 8601 UTC with milliseconds ("2026-12-15T02:30:00.000Z"), which sorts
// as text.
std::string iso_time_now();
std::string iso_time_in_hours(int hours);
// `seconds` from now; negative: in the past.
std::string iso_time_in_seconds(long long seconds);

}  // namespace game_service

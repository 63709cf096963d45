#pragma once
// The signature of the payment processor's notifications: HMAC-SHA256 of the raw body with the secret
// shared with the processor, as lowercase hexadecimal, optionally written "sha256=<hex>".
#include <string>
#include <string_view>

namespace game_service {

// The hexadecimal HMAC-SHA256 of `body` (what a processor sends, and what tests sign with).
std::string payment_signature(std::string_view secret, std::string_view body);

// True when `header` carries the signature of `body`; compared in constant time so that the answer's
// timing tells nothing about how much of a forged signature was right.
bool payment_signature_matches(std::string_view secret, std::string_view body, std::string_view header);

}  // namespace game_service

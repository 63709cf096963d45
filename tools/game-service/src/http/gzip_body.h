#pragma once
// Answers compressed once and served many times: the manifest is compressed when it is published, not
// at every request, so a crowd of launchers at an event's start costs the service no compression work.
#include <string>
#include <string_view>

namespace game_service {

// The gzip form (RFC 1952) of `bytes`, at the highest level.
std::string gzip_bytes(std::string_view bytes);

// Whether an Accept-Encoding value takes gzip: named (or "*") without q=0.
bool accepts_gzip(std::string_view accept_encoding);

}  // namespace game_service

/*
 * Protects secrets with the Windows data-protection API for the current user and keeps them as
 * text. protect_secret encrypts, base64-encodes without line breaks and puts a marker in front;
 * unprotect_secret checks the marker, decodes and decrypts. A stored value without the marker, or
 * one that fails decoding or decryption, gives no value rather than an error.
 */
#include "platform/secret_store.h"

#include <windows.h>
#include <dpapi.h>
#include <wincrypt.h>

#include <vector>

#include "platform/os_error.h"

namespace updater::platform {

namespace {

// The data-protection API for the current user: the key is the user's own, kept by Windows.
constexpr std::string_view kMarker = "dpapi1:";

// Called twice, first to learn the character count and then to fill the string; the count from the
// second call trims the string to what was written.
std::string base64(const BYTE* data, DWORD size) {
  DWORD chars = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (!::CryptBinaryToStringA(data, size, flags, nullptr, &chars)) return {};
  std::string out(chars, '\0');
  if (!::CryptBinaryToStringA(data, size, flags, out.data(), &chars)) return {};
  out.resize(chars);
  return out;
}

bool from_base64(std::string_view text, std::vector<BYTE>& out) {
  DWORD size = 0;
  // An empty payload counts as undecodable, so a bare marker gives no value.
  if (text.empty()) return false;
  if (!::CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) {
    return false;
  }
  out.resize(size);
  if (!::CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, out.data(), &size, nullptr, nullptr)) {
    return false;
  }
  out.resize(size);
  return true;
}

}  // namespace

bool protect_secret(std::string_view clear, std::string& stored, std::string& error) {
  DATA_BLOB in{static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    error = last_os_error_text();
    return false;
  }
  std::string text = base64(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  // An empty encoding is taken as failure; stored is left as it was on every failure path.
  if (text.empty()) {
    error = last_os_error_text();
    return false;
  }
  stored = std::string(kMarker) + text;
  return true;
}

std::optional<std::string> unprotect_secret(std::string_view stored) {
  if (stored.substr(0, kMarker.size()) != kMarker) return std::nullopt;
  std::vector<BYTE> blob;
  if (!from_base64(stored.substr(kMarker.size()), blob)) return std::nullopt;
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return std::nullopt;
  // The clear text is copied out before the API's buffer is zeroed and freed.
  std::string clear(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::SecureZeroMemory(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  return clear;
}

}  // namespace updater::platform

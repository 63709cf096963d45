#pragma once
// The signature a manifest is published with. Launchers built with a manifest key refuse a manifest
// whose signature does not hold, so the service, given the same public key, refuses to publish one:
// players would otherwise be left without updates until the operator noticed.
#include <optional>
#include <string>

#include "stores/manifest_store.h"
#include "signing/minisign.h"

namespace game_service {

struct SignatureCheck {
  bool ok = false;
  std::string error;      // Portuguese text for the operator, when !ok
  std::string signature;  // the signature file's text to keep beside the manifest ("" when none)
};

// `signature_text`: the .minisig file that came with the manifest ("" when none did; `missing_why` then
// says why, for the error text). With `key`, the signature must be the key's over `body`, name
// `version`, not be past its expiry, and carry a serial not lower than `current`'s. Without a key, a
// signature is kept as it came when it can be read, and a manifest without one is published unsigned.
SignatureCheck check_publish_signature(const std::optional<updater::signing::PublicKey>& key, const std::string& body,
                                       const std::string& version, const std::string& signature_text,
                                       const std::string& missing_why, const CurrentManifest* current);

// The value of the X-Manifest-Signature header that GET /manifest answers with.
std::string signature_header_value(const std::string& signature_text);

}  // namespace game_service

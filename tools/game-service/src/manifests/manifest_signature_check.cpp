/*
 * Decides whether a manifest may be published under the signature that came with it, and returns
 * the signature text to store beside it. Without a key only readability is checked. With a key,
 * the checks run in order: the signature is verified and its expiry judged against the current
 * clock, then its serial is compared with the published manifest's. The first failure ends the
 * check with its message.
 */
#include "manifests/manifest_signature_check.h"

#include <ctime>

#include "signing/manifest_signature.h"

namespace game_service {

namespace sg = updater::signing;

SignatureCheck check_publish_signature(const std::optional<sg::PublicKey>& key, const std::string& body, const std::string& version,
                                       const std::string& signature_text, const std::string& missing_why,
                                       const CurrentManifest* current) {
  SignatureCheck out;
  std::string error;
  // No key is configured, so an absent signature passes and a present one only has to parse.
  if (!key) {
    if (!signature_text.empty() && !sg::parse_signature(signature_text, error)) {
      out.error = "Assinatura do manifesto ilegível: " + error;
      return out;
    }
    out.ok = true;
    out.signature = signature_text;
    return out;
  }
  if (signature_text.empty()) {
    out.error = "Manifesto sem assinatura (" + missing_why + "); assine-o com updater-release manifest-sign";
    return out;
  }
  // The current time goes in here, so expiry is judged at publishing time.
  const auto verdict = sg::check_manifest(*key, body, signature_text, version, static_cast<std::int64_t>(std::time(nullptr)));
  if (!verdict.refusal.empty()) {
    out.error = "Assinatura do manifesto recusada: " + verdict.refusal;
    return out;
  }
  if (current && !current->signature.empty()) {
    const auto published = sg::parse_signature(current->signature, error);
    // If the published signature no longer parses, there are no claims and the serial comparison
    // is skipped. An equal serial passes.
    const auto claims = published ? sg::parse_manifest_comment(published->trusted_comment, error) : std::nullopt;
    if (claims && verdict.claims.serial < claims->serial) {
      out.error = "O número de série " + std::to_string(verdict.claims.serial) + " é menor que o do manifesto publicado (" +
                  std::to_string(claims->serial) + "): os launchers o recusariam";
      return out;
    }
  }
  out.ok = true;
  out.signature = signature_text;
  return out;
}

std::string signature_header_value(const std::string& signature_text) {
  return sg::signature_base64(signature_text);
}

}  // namespace game_service

// Certificates for the protocol tests: the host's one-time client certificate, made the way
// the host makes it, and helpers to read the server certificate from the handshake line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace protocol_test {

struct KeyPair {
  std::string certPem;
  std::string keyPem;
};

// A self-signed ECDSA P-256 certificate for "localhost" with clientAuth and serverAuth.
KeyPair makeClientCertificate();

// Decodes standard-alphabet base64 without padding; nullopt when `text` is not such base64.
std::optional<std::string> decodeBase64NoPadding(std::string_view text);

// PEM of a DER certificate; empty when `der` is not a certificate.
std::string derToPem(const std::string& der);

}  // namespace protocol_test

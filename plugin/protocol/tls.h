// The one-time server certificate for the launcher's automatic mutual TLS, made in memory.
// Self-signed ECDSA P-256 for the name "localhost", usable as server, client and issuer.
#pragma once

#include <string>
#include <string_view>

namespace plugin {

struct ServerCertificate {
  std::string certPem;
  std::string keyPem;
  std::string certDer;
};

// Throws std::runtime_error when OpenSSL cannot make the key or the certificate.
ServerCertificate makeServerCertificate();

// Whether `pem` starts with a PEM certificate block whose body has a certificate's outer shape;
// the TLS set-up refuses one whose inside does not parse.
bool isCertificatePem(std::string_view pem);

// Base64 with the standard alphabet and no '=' padding, as the handshake line carries the DER.
std::string base64NoPadding(std::string_view bytes);

}  // namespace plugin

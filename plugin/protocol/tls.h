// The one-time server certificate for the launcher's automatic mutual TLS, made in memory.
// Self-signed ECDSA P-256 for the name "localhost", usable as server, client and issuer.
#pragma once

#include <string>
#include <string_view>

namespace plugin {

struct ServerCertificate {
  std::string cert_pem;
  std::string key_pem;
  std::string cert_der;
};

// Throws std::runtime_error when OpenSSL cannot make the key or the certificate.
ServerCertificate MakeServerCertificate();

// Whether `pem` starts with a PEM certificate block whose body has a certificate's outer shape;
// the TLS set-up refuses one whose inside does not parse.
bool IsCertificatePem(std::string_view pem);

// Base64 with the standard alphabet and no '=' padding, as the handshake line carries the DER.
std::string Base64NoPadding(std::string_view bytes);

}  // namespace plugin

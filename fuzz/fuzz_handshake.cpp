// The launcher's environment: the cookie, the offered protocol versions, the host's certificate
// and the socket folder, split from the input at NUL bytes. Reading it must never crash, and it
// may only let serving start with a certificate that parses.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/protocol/handshake.h"
#include "plugin/protocol/tls.h"

namespace {

const char* const kNames[] = {"TF_PLUGIN_MAGIC_COOKIE", "PLUGIN_PROTOCOL_VERSIONS", "PLUGIN_CLIENT_CERT",
                              "PLUGIN_UNIX_SOCKET_DIR", "TMPDIR"};
constexpr const char* kCookie = "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";

}  // namespace

// First byte, bit 0: use the real cookie (so the rest of the checks are reached).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<std::string> values(5);
  size_t field = 0;
  for (size_t i = 1; i < size && field < values.size(); ++i) {
    if (data[i] == 0)
      ++field;
    else
      values[field] += static_cast<char>(data[i]);
  }
  if (data[0] & 1) values[0] = kCookie;
  const plugin::HandshakeEnv h = plugin::readHandshake([&](const char* name) {
    for (size_t i = 0; i < values.size(); ++i)
      if (std::strcmp(name, kNames[i]) == 0) return values[i];
    return std::string();
  });
  if (h.startedByHost && h.error.empty()) {
    if (!h.clientCertPem.empty() && !plugin::isCertificatePem(h.clientCertPem)) __builtin_trap();
    if (!plugin::hostOffersOurProtocol(values[1])) __builtin_trap();
    if (h.socketBase.empty()) __builtin_trap();
  }
  return 0;
}

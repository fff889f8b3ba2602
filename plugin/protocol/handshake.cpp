/*
 * Turns the launcher's environment into a HandshakeEnv, reading each variable through the caller's
 * lookup function. The cookie, the protocol versions and the client certificate are checked in
 * that order, and the first failure returns early with the later fields at their defaults. A wrong
 * cookie leaves error empty, so callers must test startedByHost before error.
 */
#include "plugin/protocol/handshake.h"

#include <cstdlib>
#include <set>
#include <string_view>

#include "plugin/protocol/tls.h"

namespace plugin {
namespace {

constexpr const char* kCookieValue = "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";
constexpr int kProtocolVersion = 5;

}  // namespace

bool hostOffersOurProtocol(const std::string& list) {
  if (list.empty()) return true;
  std::set<long> offered;
  size_t start = 0;
  // For "4,5" (size 3) the items start at 0 and 2; start then becomes 4 and the loop ends.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    char* rest = nullptr;
    long version = std::strtol(item.c_str(), &rest, 10);
    // A number must be read and only blanks may follow it: "5 " counts, "5x" and "" do not.
    if (rest != item.c_str() && std::string_view(rest).find_first_not_of(" \t") == std::string_view::npos)
      offered.insert(version);
    start = end + 1;
  }
  return offered.count(kProtocolVersion) > 0;
}

HandshakeEnv readHandshake(const std::function<std::string(const char*)>& lookup) {
  HandshakeEnv h;
  h.startedByHost = lookup("TF_PLUGIN_MAGIC_COOKIE") == kCookieValue;
  if (!h.startedByHost) return h;
  const std::string versions = lookup("PLUGIN_PROTOCOL_VERSIONS");
  if (!hostOffersOurProtocol(versions)) {
    h.error = "this provider speaks plug-in protocol 5 only, but the host offers \"" + versions +
              "\"; use a host that supports protocol 5";
    return h;
  }
  h.clientCertPem = lookup("PLUGIN_CLIENT_CERT");
  if (!h.clientCertPem.empty() && !isCertificatePem(h.clientCertPem)) {
    h.error = "PLUGIN_CLIENT_CERT does not hold a PEM certificate";
    return h;
  }
  h.socketBase = lookup("PLUGIN_UNIX_SOCKET_DIR");
  if (h.socketBase.empty()) h.socketBase = lookup("TMPDIR");
  if (h.socketBase.empty()) h.socketBase = "/tmp";
  return h;
}

}  // namespace plugin

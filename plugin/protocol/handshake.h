// What the host's launcher passes in the environment, read and checked before anything is served:
// the magic cookie, the protocol versions it offers, its client certificate and the socket folder.
#pragma once

#include <functional>
#include <string>

namespace plugin {

struct HandshakeEnv {
  bool startedByHost = false;  // the cookie matches
  std::string clientCertPem;   // empty: the host wants plain connections
  std::string socketBase;      // the folder that receives our private socket folder
  std::string error;           // why serving must not start; empty when it may
};

// `lookup` returns a variable's value, or "" when it is not set.
HandshakeEnv readHandshake(const std::function<std::string(const char*)>& lookup);

// True when the comma-separated list names protocol 5 (entries that are not numbers are ignored;
// an empty list means a host that predates negotiation and speaks ours).
bool hostOffersOurProtocol(const std::string& list);

}  // namespace plugin

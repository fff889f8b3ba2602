// RenewEphemeralResource: the resource's renew extends the session the host holds; a resource
// without renew hands it back as it came.
#include "plugin/framework/ephemeral.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/server/helpers.h"

namespace plugin {

ProviderServer::EphemeralResult ProviderServer::renewEphemeralResource(const std::string& type,
                                                                       const std::string& privateData) const {
  EphemeralResult res;
  const EphemeralResource* r = ephemeral(type, res.diags);
  if (!r) return res;
  EphemeralSession session{privateData, std::nullopt};
  if (r->renew) {
    auto m = configuredMeta("RenewEphemeralResource", res.diags);
    if (!m) return res;
    if (auto err = server::guarded("renew", [&] { return r->renew(session, *m); })) {
      res.diags.push_back(errorDiag(*err));
      return res;
    }
  }
  res.privateData = std::move(session.privateData);
  res.renewAt = session.renewAt;
  return res;
}

}  // namespace plugin

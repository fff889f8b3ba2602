// CloseEphemeralResource: the resource's close ends the session the host holds, if it has one.
#include "plugin/framework/ephemeral.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/server/helpers.h"

namespace plugin {

Diagnostics ProviderServer::closeEphemeralResource(const std::string& type, const std::string& privateData) const {
  Diagnostics diags;
  const EphemeralResource* r = ephemeral(type, diags);
  if (!r || !r->close) return diags;
  auto m = configuredMeta("CloseEphemeralResource", diags);
  if (!m) return diags;
  if (auto err = server::guarded("close", [&] { return r->close(privateData, *m); })) diags.push_back(errorDiag(*err));
  return diags;
}

}  // namespace plugin

// ValidateEphemeralResourceConfig: an ephemeral resource's configuration against its schema.
#include "plugin/framework/ephemeral.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/validate.h"

namespace plugin {

// The order in the condition matters: ephemeralTypes_.at throws for a missing key, so it is
// evaluated only once ephemeral() has found the type.
Diagnostics ProviderServer::validateEphemeralResourceConfig(const std::string& type, const DynamicValue& config) const {
  Diagnostics diags;
  const EphemeralResource* r = ephemeral(type, diags);
  Value v;
  if (!r || !server::decode(config, ephemeralTypes_.at(type), "configuration", v, diags)) return diags;
  return validateConfig(r->schema, v);
}

}  // namespace plugin

// PrepareProviderConfig: the provider block checked against the provider's schema, before configure.
#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/validate.h"

namespace plugin {

Diagnostics ProviderServer::prepareProviderConfig(const DynamicValue& config) const {
  Diagnostics diags;
  Value v;
  if (!server::decode(config, impliedType(providerSchema_), "provider configuration", v, diags)) return diags;
  return validateConfig(providerSchema_, v);
}

}  // namespace plugin

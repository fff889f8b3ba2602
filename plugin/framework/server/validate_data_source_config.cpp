// ValidateDataResourceConfig: a data source's configuration against its schema.
#include "plugin/framework/provider_server.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/validate.h"

namespace plugin {

Diagnostics ProviderServer::validateDataSourceConfig(const std::string& type, const DynamicValue& config) const {
  Diagnostics diags;
  auto t = dataSource(type, diags);
  Value v;
  if (!t || !server::decode(config, t->type, "configuration", v, diags)) return diags;
  return validateConfig(*t->schema, v);
}

}  // namespace plugin

// What the server derives once from the declarations. Each request is handled in its own file under
// server/, with the steps the handlers share in server/helpers.
#include "plugin/framework/provider_server.h"

#include "plugin/framework/host_schema.h"
#include "plugin/framework/identity.h"
#include "plugin/framework/write_only.h"

namespace plugin {

ProviderServer::ProviderServer(Provider provider) : provider_(std::move(provider)) {
  providerSchema_ = provider_.schema;
  for (const auto& [name, r] : provider_.resourcesMap) {
    resourceSchemas_[name] = withImplicitId(r.schema);
    resourceTypes_[name] = impliedType(resourceSchemas_[name]);
  }
  for (const auto& [name, r] : provider_.dataSourcesMap) {
    dataSourceSchemas_[name] = withImplicitId(r.schema);
    dataSourceTypes_[name] = impliedType(dataSourceSchemas_[name]);
  }
  for (const auto& [name, r] : provider_.ephemeralResourcesMap) {
    ephemeralTypes_[name] = impliedType(r.schema);
    ephemeralDataSchemas_[name] = withImplicitId(r.schema);
  }
  declarationErrors_ = writeOnlyDeclarationErrors(provider_);
  for (auto& e : identityDeclarationErrors(provider_)) declarationErrors_.push_back(std::move(e));
  for (const auto& [name, r] : provider_.resourcesMap)
    if (r.identity.declared()) identities_[name] = r.identity;
}

}  // namespace plugin

// StopProvider: the provider's stop hook gets the configured session, so it can end what it runs.
#include "plugin/framework/provider_server.h"

namespace plugin {

void ProviderServer::stop() const {
  if (provider_.stopFunc) provider_.stopFunc(meta());
}

}  // namespace plugin

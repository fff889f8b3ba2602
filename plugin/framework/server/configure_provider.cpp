// ConfigureProvider: the provider's configure hook makes the session every later call gets.
#include "plugin/framework/host_schema.h"
#include "plugin/framework/plan.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/server/helpers.h"

namespace plugin {

namespace {

// Runs the hook over the configuration with its defaults: the session it made, none when it failed.
std::optional<Meta> sessionFrom(const ConfigureFunc& configure, const SchemaMap& schema, const Value& config,
                                Diagnostics& diags) {
  ResourceData d(&schema, Value::null(), applyDefaults(schema, config));
  Meta m;
  if (server::failedCall(
          "configure", d,
          [&]() -> Error {
            auto [made, failed] = configure(d);
            m = std::move(made);
            return failed;
          },
          diags))
    return std::nullopt;
  return m;
}

}  // namespace

Diagnostics ProviderServer::configure(const DynamicValue& config) {
  Diagnostics diags;
  Value v;
  if (!server::decode(config, impliedType(providerSchema_), "provider configuration", v, diags) ||
      !server::conform(providerSchema_, v, "provider configuration", diags))
    return diags;
  if (!provider_.configureFunc) return diags;
  std::optional<Meta> m = sessionFrom(provider_.configureFunc, providerSchema_, v, diags);
  if (!m) return diags;
  qvsync::WriterLock lock(metaMutex_);
  meta_ = std::move(*m);
  configured_ = true;
  return diags;
}

}  // namespace plugin

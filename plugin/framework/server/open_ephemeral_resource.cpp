// OpenEphemeralResource: the resource's open fills in the object like a data source's read and
// leaves the session (private data, when to renew) the host hands back to renew and close.
#include "plugin/framework/codec.h"
#include "plugin/framework/ephemeral.h"
#include "plugin/framework/plan.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/server/helpers.h"

namespace plugin {

namespace {

// Runs open over the configuration with its defaults (`start`): the object it filled in, none
// when it failed.
std::optional<Value> opened(const EphemeralResource& r, const SchemaMap& dataSchema, const Value& start, const Meta& m,
                            EphemeralSession& session, Diagnostics& diags) {
  ResourceData d(&dataSchema, Value::null(), start);
  d.setId("-");
  if (r.open && server::failedCall(
                    "open", d, [&] { return r.open(d, m, session); }, diags))
    return std::nullopt;
  Value out = d.state();
  if (out.isNull()) out = start;
  if (!r.schema.count("id")) out.mutableFields().erase("id");
  return out;
}

}  // namespace

ProviderServer::EphemeralResult ProviderServer::openEphemeralResource(const std::string& type,
                                                                      const DynamicValue& config) const {
  EphemeralResult res;
  const EphemeralResource* r = ephemeral(type, res.diags);
  if (!r) return res;
  const Type& hostType = ephemeralTypes_.at(type);
  const SchemaMap& dataSchema = ephemeralDataSchemas_.at(type);
  Value c;
  if (!server::decode(config, hostType, "configuration", c, res.diags) ||
      !server::conform(r->schema, c, "configuration", res.diags))
    return res;
  Value start = applyDefaults(dataSchema, c);
  // A configuration not yet known opens nothing: the computed values stay unknown until apply.
  if (c.containsUnknown()) {
    start.mutableFields().erase("id");
    res.result = encodeMsgpack(start, hostType);
    return res;
  }
  auto m = configuredMeta("OpenEphemeralResource", res.diags);
  if (!m) return res;
  EphemeralSession session;
  std::optional<Value> out = opened(*r, dataSchema, start, *m, session, res.diags);
  if (!out) return res;
  res.result = encodeMsgpack(*out, hostType);
  res.privateData = std::move(session.privateData);
  res.renewAt = session.renewAt;
  return res;
}

}  // namespace plugin

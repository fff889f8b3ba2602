// ApplyResourceChange: create, update or delete. The new state is what the function left; a failed
// call keeps what the service holds, so nothing it made is orphaned.
#include "plugin/framework/codec.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/write_only.h"

namespace plugin {

namespace {

// The state after a delete: null, or the prior one when the delete failed (the object is still there).
Value afterDelete(const Resource& r, const SchemaMap& schema, const Value& prior, const Meta& m, Diagnostics& diags) {
  ResourceData d(&schema, prior, prior);
  if (r.del && server::failedCall(
                   "delete", d, [&] { return r.del(d, m); }, diags))
    return prior;
  return Value::null();
}

// Runs the create or the update over `d`; true when it failed.
bool failedWrite(const Resource& r, bool creating, ResourceData& d, const Meta& m, Diagnostics& diags) {
  if (creating) {
    d.setId("");
    return r.create && server::failedCall(
                           "create", d, [&] { return r.create(d, m); }, diags);
  }
  return r.update && server::failedCall(
                         "update", d, [&] { return r.update(d, m); }, diags);
}

}  // namespace

ProviderServer::StateResult ProviderServer::applyResourceChange(const std::string& type, const DynamicValue& prior,
                                                                const DynamicValue& planned, const DynamicValue& config,
                                                                const DynamicValue& plannedIdentity) const {
  StateResult res;
  auto t = resource(type, res.diags);
  Value p, n, c;
  if (!t || !server::decode(prior, t->type, "prior state", p, res.diags) ||
      !server::decode(planned, t->type, "planned state", n, res.diags) ||
      !server::decode(config, t->type, "configuration", c, res.diags))
    return res;
  if (!server::conform(*t->schema, p, "prior state", res.diags) ||
      !server::conform(*t->schema, n, "planned state", res.diags))
    return res;
  if (!c.isNull() && !server::conform(*t->schema, c, "configuration", res.diags)) return res;
  auto m = configuredMeta("ApplyResourceChange", res.diags);
  if (!m) return res;
  if (n.isNull()) {
    res.state = encodeMsgpack(afterDelete(*t->resource, *t->schema, p, *m, res.diags), t->type);
    return res;
  }
  const bool creating = p.isNull();
  ResourceData d(t->schema, p, n);
  d.setConfig(c);
  const bool failed = failedWrite(*t->resource, creating, d, *m, res.diags);
  // A failed create keeps what it left when it set an ID (the object exists). A failed update
  // did not apply the plan: the prior state plus only what the function set.
  const Value applied = failed && !creating ? d.stateFromPrior() : d.state();
  res.state = encodeMsgpack(withoutWriteOnly(*t->schema, applied), t->type);
  // The planned identity of a create is unknown: only an update's names the object it had.
  res.identity = identityReply(type, *t, creating ? DynamicValue{} : plannedIdentity, p, applied, res.diags);
  return res;
}

}  // namespace plugin

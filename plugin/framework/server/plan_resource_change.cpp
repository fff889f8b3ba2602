// PlanResourceChange: the planned state the host shows and applies, the paths that force a
// replacement, the planned identity, and the resource's own look at the change.
#include "plugin/framework/codec.h"
#include "plugin/framework/plan.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/write_only.h"

namespace plugin {

ProviderServer::PlanResult ProviderServer::planResourceChange(const std::string& type, const DynamicValue& prior,
                                                              const DynamicValue& proposed, const DynamicValue& config,
                                                              const DynamicValue& priorIdentity) const {
  PlanResult res;
  auto t = resource(type, res.diags);
  Value p, prop, c;
  if (!t || !server::decode(prior, t->type, "prior state", p, res.diags) ||
      !server::decode(proposed, t->type, "proposed state", prop, res.diags) ||
      !server::decode(config, t->type, "configuration", c, res.diags))
    return res;
  if (!server::conform(*t->schema, p, "prior state", res.diags) ||
      !server::conform(*t->schema, c, "configuration", res.diags))
    return res;
  const Resource& r = *t->resource;
  if (prop.isNull()) {
    res.planned = encodeMsgpack(Value::null(), t->type);
    if (!p.isNull() && r.destroyCheck) planCheck(r.destroyCheck, p, Value::null(), res.diags);
    return res;
  }
  // Write-only values are nulled before planning, so computed attributes and the no-op check
  // never see them.
  const Value configured = withoutWriteOnly(*t->schema, c);
  Plan plan = plugin::planResourceChange(*t->schema, p, configured);
  res.planned = encodeMsgpack(plan.planned, t->type);
  // A new object's identity is not known yet; OpenTofu keeps the planned one in the plan, which
  // cannot hold unknown values, so such a plan carries none.
  if (!plan.planned.get("id").isUnknown())
    res.identity = identityReply(type, *t, priorIdentity, p, plan.planned, res.diags);
  res.requiresReplace = std::move(plan.requiresReplace);
  // A plan that changes nothing sends nothing, so there is nothing to check (and no reason to ask
  // the service).
  if (r.planCheck && plan.planned != p)
    planCheck(r.planCheck, p, leftOutAsNull(*t->schema, configured, plan.planned), res.diags);
  return res;
}

void ProviderServer::planCheck(const PlanCheckFunc& check, const Value& prior, const Value& planned,
                               Diagnostics& diags) const {
  Meta m;
  {
    // The host configures before it plans; without a session there is nothing to check against.
    qvsync::ReaderLock lock(metaMutex_);
    if (!configured_ && provider_.configureFunc) return;
    m = meta_;
  }
  Diagnostics found;
  if (auto err = server::guarded("plan check", [&]() -> Error {
        found = check(prior, planned, m);
        return std::nullopt;
      })) {
    diags.push_back(errorDiag(*err));
    return;
  }
  server::append(diags, found);
}

}  // namespace plugin

// UpgradeResourceState: a stored state, at the current schema version or an older one the type's
// upgraders carry forward one version at a time, in the state's current form.
#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/write_only.h"

namespace plugin {

namespace {

// Why a stored state cannot be read or upgraded, as the end of "Stored state of <type> ...".
using Why = std::optional<std::string>;

const StateUpgrader* upgraderFor(const Resource& r, int64_t version) {
  for (const auto& u : r.stateUpgraders)
    if (u.version == version) return &u;
  return nullptr;
}

// Attributes an upgrader left behind that the current schema no longer has are dropped, as
// decoding a stored state drops them.
Value withoutUnknownAttributes(const SchemaMap& schema, const Value& v) {
  if (v.kind() != Value::Kind::Object) return v;
  Value out = v;
  for (const auto& [name, e] : v.asMap())
    if (!schema.count(name)) out.mutableFields().erase(name);
  return out;
}

// One upgrader's step from schema version `from` to the next.
Why upgradeStep(const Resource& r, int64_t from, const Meta& m, Value& v) {
  const StateUpgrader* u = upgraderFor(r, from);
  if (!u || !u->upgrade) return "cannot be upgraded from schema version " + std::to_string(from);
  Value next;
  Error err = server::guarded("state upgrade", [&]() -> Error {
    auto [upgraded, e] = u->upgrade(v, m);
    next = std::move(upgraded);
    return e;
  });
  if (err) return "cannot be upgraded from schema version " + std::to_string(from) + ": " + *err;
  v = std::move(next);
  return std::nullopt;
}

// Reads a state stored at an older `version` with that version's schema, then upgrades it.
// Upgrades may run before configure: the session `m` may be empty.
Why upgradedFrom(const Resource& r, const SchemaMap& schema, int64_t version, const std::string& json, const Meta& m,
                 Value& v) {
  const StateUpgrader* first = upgraderFor(r, version);
  if (!first) return "is at schema version " + std::to_string(version) + ", which this provider cannot upgrade";
  if (auto err = decodeJson(json, impliedType(withImplicitId(first->schema)), v))
    return "cannot be read at schema version " + std::to_string(version) + ": " + *err;
  for (int64_t from = version; from < r.schemaVersion; ++from)
    if (Why why = upgradeStep(r, from, m, v)) return why;
  v = withoutUnknownAttributes(schema, v);
  return std::nullopt;
}

}  // namespace

ProviderServer::StateResult ProviderServer::upgradeResourceState(const std::string& type, int64_t version,
                                                                 const std::string& json) const {
  StateResult res;
  auto t = resource(type, res.diags);
  if (!t) return res;
  const Resource& r = *t->resource;
  auto fail = [&](const std::string& why) {
    res.diags.push_back(errorDiag("Stored state of " + type + " " + why));
    return res;
  };
  if (json.empty()) return fail("is in a format this provider cannot read (no JSON)");
  if (version > r.schemaVersion)
    return fail("is at schema version " + std::to_string(version) + ", newer than this provider's " +
                std::to_string(r.schemaVersion) + "; use a newer provider");
  Value v;
  if (version == r.schemaVersion) {
    if (auto err = decodeJson(json, t->type, v)) return fail("cannot be read: " + *err);
  } else if (Why why = upgradedFrom(r, *t->schema, version, json, meta(), v)) {
    return fail(*why);
  }
  if (!server::conform(*t->schema, v, "stored state", res.diags)) return res;
  // Earlier releases kept null where the service holds an optional attribute's zero value; in the
  // state's own form the stored object reads as apply and read write it, so no drift shows once.
  v = normalizedObject(Form::State, *t->schema, v);
  res.state = encodeMsgpack(withoutWriteOnly(*t->schema, v), t->type);
  return res;
}

}  // namespace plugin

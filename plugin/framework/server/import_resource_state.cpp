// ImportResourceState: an existing object taken into the state, by its import ID or by the
// identity that names that ID; the importer's result must name an object.
#include "plugin/framework/codec.h"
#include "plugin/framework/identity.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/write_only.h"

namespace plugin {

namespace {

// The import ID an identity names, which then meets the importer's own checks; none when refused.
std::optional<std::string> importIdNamedBy(const std::string& type, const Resource& r, const SchemaMap& schema,
                                           const DynamicValue& identity, Diagnostics& diags) {
  if (!r.identity.declared()) {
    diags.push_back(errorDiag("resource " + type + " cannot be imported by identity: it has none; use its ID"));
    return std::nullopt;
  }
  Value given;
  if (!server::decode(identity, identityType(r.identity), "identity", given, diags)) return std::nullopt;
  auto [named, refused] = importIdOf(r.identity, schema, given);
  server::append(diags, refused);
  if (hasError(refused)) return std::nullopt;
  return std::move(named);
}

}  // namespace

ProviderServer::ImportResult ProviderServer::importResourceState(const std::string& type, const std::string& importId,
                                                                 const DynamicValue& identity) const {
  ImportResult res;
  auto t = resource(type, res.diags);
  if (!t) return res;
  const Resource& r = *t->resource;
  if (!r.importer) {
    res.diags.push_back(errorDiag("resource " + type + " doesn't support import"));
    return res;
  }
  const bool byIdentity = importId.empty() && server::present(identity);
  const std::optional<std::string> id =
      byIdentity ? importIdNamedBy(type, r, *t->schema, identity, res.diags) : importId;
  if (!id) return res;
  auto m = configuredMeta("ImportResourceState", res.diags);
  if (!m) return res;
  ResourceData d(t->schema, Value::null(), Value::null());
  d.setId(*id);
  if (server::failedCall(
          "import", d, [&] { return r.importer(d, *m); }, res.diags))
    return res;
  Value state = withoutWriteOnly(*t->schema, d.state());
  if (state.isNull()) {
    res.diags.push_back(errorDiag("import of " + type + " produced no object for ID " + quote(*id)));
    return res;
  }
  res.states.push_back(encodeMsgpack(state, t->type));
  const std::string given =
      identityReply(type, *t, byIdentity ? identity : DynamicValue{}, Value::null(), state, res.diags);
  if (!given.empty()) res.identities.push_back(given);
  if (hasError(res.diags)) {  // an identity in error (a provider bug) imports nothing
    res.states.clear();
    res.identities.clear();
  }
  return res;
}

}  // namespace plugin

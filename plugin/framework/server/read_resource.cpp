// ReadResource: the refresh of a managed object. The resource's exists, then its read, tell what the
// service holds; an object found gone leaves the state with a warning that says why.
#include <cstdio>

#include "plugin/framework/codec.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/server/helpers.h"
#include "plugin/framework/write_only.h"

namespace plugin {

namespace {

enum class Presence { Found, Gone, Failed };

// The resource's exists, when it has one. The read reuses what it fetched
// (ResourceData::keepFetched), so a refresh sends one GET.
Presence presence(const Resource& r, ResourceData& d, const Meta& m, Diagnostics& diags) {
  if (!r.exists) return Presence::Found;
  bool exists = true;
  if (server::failedCall(
          "exists", d,
          [&]() -> Error {
            auto [found, e] = r.exists(d, m);
            exists = found && e.kind() != ErrorKind::NotFound;  // not found is gone, not a failure
            return e.kind() == ErrorKind::NotFound ? Error() : e;
          },
          diags))
    return Presence::Failed;
  return exists ? Presence::Found : Presence::Gone;
}

void reportGone(const std::string& type, const std::string& id, const ResourceData& d, Diagnostics& diags) {
  std::fprintf(stderr, "[WARN] %s %s no longer exists on the service; removing it from the state\n", type.c_str(),
               quote(id).c_str());
  std::fflush(stderr);
  // A resource that warned of its own why (e.g. a create that never landed) needs no guess.
  if (d.diagnostics().empty()) diags.push_back(server::goneWarning(type, id));
}

}  // namespace

ProviderServer::StateResult ProviderServer::readResource(const std::string& type, const DynamicValue& current,
                                                         const DynamicValue& identity) const {
  StateResult res;
  auto t = resource(type, res.diags);
  Value cur;
  if (!t || !server::decode(current, t->type, "current state", cur, res.diags) ||
      !server::conform(*t->schema, cur, "current state", res.diags))
    return res;
  res.state = encodeMsgpack(cur, t->type);
  if (cur.isNull()) return res;
  auto m = configuredMeta("ReadResource", res.diags);
  if (!m) return res;
  const Resource& r = *t->resource;
  ResourceData d(t->schema, cur, cur);
  const std::string id = d.id();
  switch (presence(r, d, *m, res.diags)) {
    case Presence::Failed:
      return res;
    case Presence::Gone:
      reportGone(type, id, d, res.diags);
      res.state = encodeMsgpack(Value::null(), t->type);
      return res;
    case Presence::Found:
      break;
  }
  if (r.read && server::failedCall(
                    "read", d, [&] { return goneWhenNotFound(d, r.read(d, *m)); }, res.diags))
    return res;
  // A read that found the object gone cleared the ID (its own log line says so).
  if (d.id().empty() && d.diagnostics().empty()) res.diags.push_back(server::goneWarning(type, id));
  const Value read = withoutWriteOnly(*t->schema, d.state());
  res.state = encodeMsgpack(read, t->type);
  res.identity = identityReply(type, *t, identity, cur, read, res.diags);
  return res;
}

}  // namespace plugin

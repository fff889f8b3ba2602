// ReadDataSource: the data source's read over its configuration with its defaults, with ID "-"
// when the read leaves it empty.
#include "plugin/framework/codec.h"
#include "plugin/framework/plan.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/server/helpers.h"

namespace plugin {

ProviderServer::StateResult ProviderServer::readDataSource(const std::string& type, const DynamicValue& config) const {
  StateResult res;
  auto t = dataSource(type, res.diags);
  Value c;
  if (!t || !server::decode(config, t->type, "configuration", c, res.diags) ||
      !server::conform(*t->schema, c, "configuration", res.diags))
    return res;
  auto m = configuredMeta("ReadDataSource", res.diags);
  if (!m) return res;
  const Resource& r = *t->resource;
  ResourceData d(t->schema, Value::null(), applyDefaults(*t->schema, c));
  d.setId("");
  if (r.read && server::failedCall(
                    "read", d, [&] { return r.read(d, *m); }, res.diags))
    return res;
  if (d.id().empty()) d.setId("-");
  res.state = encodeMsgpack(d.state(), t->type);
  return res;
}

}  // namespace plugin

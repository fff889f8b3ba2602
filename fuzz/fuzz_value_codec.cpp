// Bytes from the host, decoded as msgpack or JSON against the provider's real schemas (provider
// configuration, every resource and data source). Whatever decodes must re-encode to msgpack and
// decode to the same value, and its JSON text must read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider.h"
#include "plugin/framework/value.h"
#include "quorvel/provider.h"

namespace {

std::vector<plugin::Type> providerTypes() {
  const plugin::Provider p = quorvel::Provider();
  std::vector<plugin::Type> types = {plugin::impliedType(p.schema)};
  for (const auto* registry : {&p.resourcesMap, &p.dataSourcesMap}) {
    for (const auto& [name, r] : *registry) types.push_back(plugin::impliedType(plugin::withImplicitId(r.schema)));
  }
  types.push_back(plugin::Type::dynamic());
  return types;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

// First byte: the schema (modulo the count) and, in its top bit, JSON instead of msgpack.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<plugin::Type> types = providerTypes();
  if (size < 1) return 0;
  const plugin::Type& t = types[(data[0] & 0x7f) % types.size()];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  plugin::Value v;
  const bool json = (data[0] & 0x80) != 0;
  if ((json ? plugin::decodeJson(bytes, t, v) : plugin::decodeMsgpack(bytes, t, v))) return 0;

  plugin::Value again;
  check(!plugin::decodeMsgpack(plugin::encodeMsgpack(v, t), t, again));
  check(again == v);
  if (v.containsUnknown()) return 0;  // JSON has no unknowns
  // JSON may mend what msgpack carried (invalid UTF-8), so the JSON text must be stable instead.
  const std::string once = plugin::encodeJson(v, t);
  plugin::Value fromJson;
  check(!plugin::decodeJson(once, t, fromJson));
  check(plugin::encodeJson(fromJson, t) == once);
  return 0;
}

// Host requests for every resource type, through the provider server as the gRPC layer calls
// it: validate a configuration, plan a change, upgrade a stored state, with values the host
// could send as msgpack or JSON; plan with a prior identity and upgrade a stored identity. Nothing
// may crash or throw; the same request twice gives the same bytes and diagnostics; a planned or
// upgraded state (or identity) decodes against the type.
//
// Input: the resource type (a byte, modulo the count), the request and value encodings (a byte),
// then each value as a two-byte little-endian length and its bytes (the last one may run to the
// end); an upgrade takes the stored version (a byte, 0 meaning -1) and the stored JSON to the end.
// Request 3 plans as request 1 does with a fourth value, the prior identity, then upgrades the
// rest of the input as a stored identity of version 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider_server.h"
#include "quorvel/provider.h"

namespace {

struct Target {
  std::string name;
  plugin::Type type;
  plugin::Type identity;
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string describe(const plugin::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) {
    out += std::to_string(static_cast<int>(d.severity)) + "|" + d.summary + "|" + d.detail + "|";
    if (d.attribute)
      for (const auto& s : *d.attribute) out += s.name + "#" + std::to_string(s.index) + "/";
    out += "\n";
  }
  return out;
}

std::string describe(const std::vector<plugin::AttributePath>& paths) {
  std::string out;
  for (const auto& p : paths) {
    for (const auto& s : p)
      out += std::to_string(static_cast<int>(s.kind)) + s.name + "#" + std::to_string(s.index) + "/";
    out += "\n";
  }
  return out;
}

// A reply state: empty only beside an error; otherwise msgpack of the type.
void checkState(const std::string& msgpack, const plugin::Diagnostics& diags, const plugin::Type& t) {
  if (msgpack.empty()) {
    check(plugin::hasError(diags));
    return;
  }
  plugin::Value v;
  check(!plugin::decodeMsgpack(msgpack, t, v));
}

struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string bytes(size_t n) {
    n = std::min(n, size);
    std::string out(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return out;
  }
  std::string rest() { return bytes(size); }
  plugin::DynamicValue value(bool json) {
    const size_t n = byte() | static_cast<size_t>(byte()) << 8;
    std::string b = bytes(n);
    return json ? plugin::DynamicValue{"", std::move(b)} : plugin::DynamicValue{std::move(b), ""};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const plugin::ProviderServer* server = new plugin::ProviderServer(quorvel::Provider());
  static const std::vector<Target> targets = [] {
    std::vector<Target> out;
    for (const auto& [name, schema] : server->resourceSchemas())
      out.push_back(
          {name, plugin::impliedType(schema), plugin::identityType(server->provider().resourcesMap.at(name).identity)});
    return out;
  }();
  if (size < 2) return 0;
  Reader in{data, size};
  const Target& t = targets[in.byte() % targets.size()];
  const uint8_t mode = in.byte();
  // Low two bits: the request; the next four: JSON instead of msgpack for each value.
  const auto json = [mode](int i) { return (mode >> (2 + i) & 1) != 0; };

  switch (mode & 3) {
    case 0: {
      const plugin::DynamicValue config = in.value(json(0));
      const auto first = server->validateResourceConfig(t.name, config);
      check(describe(first) == describe(server->validateResourceConfig(t.name, config)));
      break;
    }
    case 1:
    case 3: {
      const plugin::DynamicValue prior = in.value(json(0));
      const plugin::DynamicValue proposed = in.value(json(1));
      const plugin::DynamicValue config = in.value(json(2));
      const plugin::DynamicValue identity = (mode & 3) == 3 ? in.value(json(3)) : plugin::DynamicValue{};
      const auto first = server->planResourceChange(t.name, prior, proposed, config, identity);
      const auto again = server->planResourceChange(t.name, prior, proposed, config, identity);
      check(first.planned == again.planned);
      check(first.identity == again.identity);
      check(describe(first.requiresReplace) == describe(again.requiresReplace));
      check(describe(first.diags) == describe(again.diags));
      checkState(first.planned, first.diags, t.type);
      if (!first.identity.empty()) checkState(first.identity, first.diags, t.identity);
      if ((mode & 3) == 3) {
        const std::string stored = in.rest();
        const auto upgraded = server->upgradeResourceIdentity(t.name, 0, stored);
        check(upgraded.identity == server->upgradeResourceIdentity(t.name, 0, stored).identity);
        checkState(upgraded.identity, upgraded.diags, t.identity);
      }
      break;
    }
    case 2: {
      const int64_t version = static_cast<int64_t>(in.byte()) - 1;
      const std::string stored = in.rest();
      const auto first = server->upgradeResourceState(t.name, version, stored);
      const auto again = server->upgradeResourceState(t.name, version, stored);
      check(first.state == again.state);
      check(describe(first.diags) == describe(again.diags));
      checkState(first.state, first.diags, t.type);
      break;
    }
  }
  return 0;
}

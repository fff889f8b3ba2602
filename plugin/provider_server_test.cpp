/*
 * Calls a ProviderServer directly and pins the state it returns when an update function fails.
 * Values travel as MessagePack in both directions, encoded and decoded with the type implied by
 * the resource's schema.
 */
#include "plugin/provider_server.h"

#include <gtest/gtest.h>

#include "plugin/codec.h"
#include "plugin/host_schema.h"
#include "plugin/resource_data.h"

namespace plugin {
namespace {

// A resource whose update writes `name`, then fails; `label` is never read back.
Provider failingProvider() {
  Provider p;
  Resource r;
  r.schema["name"] = Schema{.type = ValueType::String, .optional = true};
  r.schema["label"] = Schema{.type = ValueType::String, .optional = true};
  r.create = [](ResourceData& d, const Meta&) -> Error {
    d.setId("x");
    return std::nullopt;
  };
  r.update = [](ResourceData& d, const Meta&) -> Error {
    d.set("name", d.getString("name"));
    return "update failed";
  };
  p.resourcesMap["t"] = r;
  return p;
}

struct Server {
  ProviderServer server;
  Type type;
  // type is computed from server, so server has to stay declared first: members are initialized in
  // declaration order.
  explicit Server(Provider p, const std::string& name = "t")
      : server(std::move(p)), type(impliedType(server.resourceSchemas().at(name))) {}
  DynamicValue wire(const Value& v) const { return {encodeMsgpack(v, type), ""}; }
  Value value(const std::string& msgpack) const {
    Value out;
    // A decoding error marks the test as failed but does not stop it.
    EXPECT_FALSE(decodeMsgpack(msgpack, type, out));
    return out;
  }
};

Value thing(const char* name, const char* label) {
  return Value::object({{"id", Value::string("x")}, {"name", Value::string(name)}, {"label", Value::string(label)}});
}

TEST(ProviderServerApply, FailedUpdateReturnsPriorPlusWhatTheFunctionSet) {
  Server s(failingProvider());
  Value prior = thing("old", "first");
  Value planned = thing("new", "second");
  auto res = s.server.applyResourceChange("t", s.wire(prior), s.wire(planned), s.wire(planned));
  // ASSERT, because the next line would index an empty list.
  ASSERT_EQ(res.diags.size(), 1u);
  EXPECT_EQ(res.diags[0].summary, "update failed");
  // The update set name before failing, so the planned "new" is kept; it never set label, which
  // stays at the prior "first" although "second" was planned.
  Value state = s.value(res.state);
  EXPECT_EQ(state.get("name").asString(), "new");
  EXPECT_EQ(state.get("label").asString(), "first");
}

}  // namespace
}  // namespace plugin

/*
 * Runs a provider server in the test process and checks that write-only values reach the
 * provider's create and update but stay out of the plan and the state. Server encodes each value
 * to msgpack, hands it to the validate, plan or apply call and decodes the answer, while the
 * provider's shared Recorded log shows what create and update received. The create, plan and
 * update steps build on each other: the state from one apply is the prior state of the next plan.
 * The last two tests call the declaration and conflict checks directly, with schemas of their own.
 */
#include "plugin/framework/write_only.h"

#include <gtest/gtest.h>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource_data.h"
#include "plugin/framework/validate.h"

namespace plugin {
namespace {

// A resource with a write-only `secret`, its `version`, a computed `made` and a list block whose
// elements hold a write-only `token`. Create and update record the write-only values they were given.
struct Recorded {
  // One entry is added for each create or update, in call order, so the last one belongs to the
  // latest apply.
  std::vector<std::string> secrets;
  std::vector<std::string> tokens;
};

// The function stored in the resource holds its own reference to `seen`, so the test can read the
// log after the provider has been handed to the server.
Provider writeOnlyProvider(std::shared_ptr<Recorded> seen) {
  Provider p;
  Resource r;
  r.schema["name"] = Schema{.type = ValueType::String, .optional = true};
  r.schema["secret"] = Schema{.type = ValueType::String, .optional = true, .sensitive = true, .writeOnly = true};
  r.schema["version"] = Schema{.type = ValueType::Int, .optional = true};
  r.schema["made"] = Schema{.type = ValueType::String, .computed = true};
  Schema items{.type = ValueType::List, .optional = true};
  items.elemResource = blockOf({{"label", Schema{.type = ValueType::String, .optional = true}},
                                {"token", Schema{.type = ValueType::String, .optional = true, .writeOnly = true}}});
  r.schema["item"] = items;
  auto record = [seen](ResourceData& d, const Meta&) -> Error {
    // A null secret is logged as "<null>", which keeps it apart from a secret that is set but
    // empty.
    seen->secrets.push_back(d.getWriteOnly("secret").isNull() ? "<null>" : d.getWriteOnly("secret").asString());
    // The path goes through the list by index: `item`, its element 0, then that element's `token`.
    seen->tokens.push_back(d.getWriteOnly("item.0.token").asString());
    // Provider code that writes the value back must not get it into the state.
    d.set("secret", d.getWriteOnly("secret"));
    // An id already present is kept, so an update does not give the resource a new one.
    if (d.id().empty()) d.setId("x");
    // The plan leaves this computed attribute unknown on create, and apply has to settle it.
    d.set("made", "yes");
    return std::nullopt;
  };
  r.create = record;
  r.update = record;
  p.resourcesMap["t"] = r;
  return p;
}

// The order of the fields matters, because members are initialized as declared: `server` is built
// from `seen`, and `type` is read from `server`.
struct Server {
  std::shared_ptr<Recorded> seen = std::make_shared<Recorded>();
  ProviderServer server{writeOnlyProvider(seen)};
  Type type = impliedType(server.resourceSchemas().at("t"));
  DynamicValue wire(const Value& v) const { return {encodeMsgpack(v, type), ""}; }
  Value value(const std::string& msgpack) const {
    Value out;
    // A decoding error fails the test but does not stop it; the caller then goes on with whatever
    // `out` holds.
    EXPECT_FALSE(decodeMsgpack(msgpack, type, out));
    return out;
  }
};

// A null `secret` pointer gives a null attribute. The computed `made` is left out, as a
// configuration does not set it.
Value config(const char* secret, int64_t version, const char* token = "tk-9a1") {
  return Value::object(
      {{"name", Value::string("n")},
       {"secret", secret ? Value::string(secret) : Value::null()},
       {"version", Value::integer(version)},
       {"item", Value::list({Value::object({{"label", Value::string("l")}, {"token", Value::string(token)}})})}});
}

TEST(WriteOnly, PlanAndStateNeverHoldTheValueAndTheNextPlanIsQuiet) {
  Server s;
  Value c = config("s3cret", 1);
  // The null prior state makes this a create.
  auto plan = s.server.planResourceChange("t", s.wire(Value::null()), s.wire(c), s.wire(c));
  ASSERT_TRUE(plan.diags.empty());
  Value planned = s.value(plan.planned);
  EXPECT_TRUE(planned.get("secret").isNull());
  EXPECT_TRUE(planned.get("item").asList()[0].get("token").isNull());
  EXPECT_EQ(planned.get("item").asList()[0].get("label").asString(), "l");
  EXPECT_TRUE(planned.get("made").isUnknown());

  // The planned value has already lost both secrets, so the configuration is passed along with it;
  // that is where create gets "s3cret" and "tk-9a1" from.
  auto applied = s.server.applyResourceChange("t", s.wire(Value::null()), s.wire(planned), s.wire(c));
  ASSERT_TRUE(applied.diags.empty());
  EXPECT_EQ(s.seen->secrets, std::vector<std::string>{"s3cret"});
  EXPECT_EQ(s.seen->tokens, std::vector<std::string>{"tk-9a1"});
  Value state = s.value(applied.state);
  EXPECT_TRUE(state.get("secret").isNull());
  EXPECT_TRUE(state.get("item").asList()[0].get("token").isNull());
  // The encoded bytes are searched too, so a secret would be found wherever in the encoding it
  // sat, not just in the attribute it belongs to.
  EXPECT_EQ(applied.state.find("s3cret"), std::string::npos);
  EXPECT_EQ(applied.state.find("tk-9a1"), std::string::npos);

  // Same configuration, even with another secret: the plan is the prior state itself.
  Value again = config("changed", 1, "other");
  auto next = s.server.planResourceChange("t", s.wire(state), s.wire(again), s.wire(again));
  EXPECT_EQ(s.value(next.planned), state);
  EXPECT_TRUE(next.requiresReplace.empty());

  // A new version is a change, and the update gets the new value.
  Value bumped = config("rotated", 2);
  // With secrets left out of the comparison, a changed secret alone goes unnoticed. Going from
  // version 1 to 2 is what makes this plan differ from the state.
  auto rot = s.server.planResourceChange("t", s.wire(state), s.wire(bumped), s.wire(bumped));
  Value rotPlanned = s.value(rot.planned);
  EXPECT_NE(rotPlanned, state);
  EXPECT_TRUE(rotPlanned.get("secret").isNull());
  auto updated = s.server.applyResourceChange("t", s.wire(state), s.wire(rotPlanned), s.wire(bumped));
  ASSERT_TRUE(updated.diags.empty());
  // The log now holds "s3cret" from the create and "rotated" from the update. The quiet plan in
  // between was not applied and added nothing.
  EXPECT_EQ(s.seen->secrets.back(), "rotated");
  EXPECT_TRUE(s.value(updated.state).get("secret").isNull());
}

TEST(WriteOnly, RefusedByAHostThatWouldStoreIt) {
  Server s;
  struct Case {
    const char* name;
    Value config;
    // Passed to the server as the host's consent; when true, the set write-only attributes give no
    // errors.
    bool allowed;
    std::vector<std::string> paths;  // attribute paths of the errors, dotted
  } cases[] = {
      {"allowed", config("s", 1), true, {}},
      {"not allowed, both set", config("s", 1), false, {"item.0.token", "secret"}},
      {"not allowed, none set",
       Value::object({{"name", Value::string("n")}, {"item", Value::list({Value::object({})})}}),
       false,
       {}},
      {"not allowed, unknown counts as set", Value::object({{"secret", Value::unknown()}}), false, {"secret"}},
  };
  for (const auto& c : cases) {
    auto diags = s.server.validateResourceConfig("t", s.wire(c.config), c.allowed);
    std::vector<std::string> paths;
    for (const auto& d : diags) {
      EXPECT_EQ(d.severity, Diagnostic::Severity::Error) << c.name;
      std::string p;
      // Joins the steps with dots and writes a list index as a number: attribute `item`, index 0
      // and attribute `token` become "item.0.token".
      for (const auto& step : *d.attribute)
        p += (p.empty() ? "" : ".") + (step.kind == PathStep::Kind::KeyInt ? std::to_string(step.index) : step.name);
      paths.push_back(p);
      // The message has to quote the same path, so that a user can find the attribute from the
      // text alone.
      EXPECT_NE(d.detail.find("\"" + (p == "secret" ? std::string("secret") : "item.0.token") + "\""),
                std::string::npos)
          << c.name << ": " << d.detail;
    }
    // Compared as a whole, so the order of the errors counts and an extra or missing one fails the
    // case.
    EXPECT_EQ(paths, c.paths) << c.name;
  }
}

// One valid attribute, `ok`, stands beside one breach of each rule, so the exact list also proves
// that `ok` is not reported.
TEST(WriteOnly, DeclarationRules) {
  Provider p;
  Resource managed;
  managed.schema["ok"] = Schema{.type = ValueType::String, .optional = true, .writeOnly = true};
  managed.schema["computed"] = Schema{.type = ValueType::String, .optional = true, .computed = true, .writeOnly = true};
  Schema set{.type = ValueType::Set, .optional = true};
  // A declaration has no elements yet, so the expected path is "r.members.inner", with no index in
  // it.
  set.elemResource = blockOf({{"inner", Schema{.type = ValueType::String, .optional = true, .writeOnly = true}}});
  managed.schema["members"] = set;
  p.resourcesMap["r"] = managed;
  Resource lookup;
  lookup.schema["key"] = Schema{.type = ValueType::String, .required = true, .writeOnly = true};
  p.dataSourcesMap["d"] = lookup;
  EXPECT_EQ(writeOnlyDeclarationErrors(p),
            (std::vector<std::string>{"r.computed: a write-only attribute cannot be computed",
                                      "r.members.inner: a write-only attribute cannot be inside a set",
                                      "d.key: only managed resources may have write-only attributes"}));
  // The server can still be built from such a provider and reports the errors when asked.
  EXPECT_EQ(ProviderServer(p).declarationErrors().size(), 3u);
}

// Each attribute names the other, so setting both gives two errors, one from each side. An unknown
// on either side must not count as a conflict yet.
TEST(Validate, ConflictingAttributes) {
  SchemaMap schema = {
      {"secret", Schema{.type = ValueType::String, .optional = true, .conflictsWith = {"secret_wo"}}},
      {"secret_wo",
       Schema{.type = ValueType::String, .optional = true, .writeOnly = true, .conflictsWith = {"secret"}}},
  };
  struct Case {
    const char* name;
    Value secret, secretWo;
    std::vector<std::string> want;
  } cases[] = {
      {"both",
       Value::string("a"),
       Value::string("b"),
       {"\"secret\": conflicts with secret_wo", "\"secret_wo\": conflicts with secret"}},
      {"one", Value::string("a"), Value::null(), {}},
      {"other", Value::null(), Value::string("b"), {}},
      {"an unknown may still be null", Value::unknown(), Value::string("b"), {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& d : validateConfig(schema, Value::object({{"secret", c.secret}, {"secret_wo", c.secretWo}})))
      got.push_back(d.summary);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace plugin

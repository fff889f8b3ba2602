/*
 * Checks resource identities at two levels. The Identity tests call the functions directly:
 * splitting an ID into parts, joining values into an import ID, comparing a state with its ID, and
 * finding faulty declarations. The IdentityServer tests send encoded states through a
 * ProviderServer and check the identity bytes that come back from read, plan, apply, import and
 * upgrade. There Fixture supplies the provider and records what its importer was given, while Wire
 * holds the types used to encode and decode.
 */
#include "plugin/framework/identity.h"

#include <gtest/gtest.h>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource_data.h"

namespace plugin {
namespace {

// The order matches an ID such as "shop/prod/beta". None of the three is optional for import or
// has a rule of its own, so refusals in the tests below come from the general checks or from a
// schema.
const Identity kSegment{.attributes = {{"project_key", "project"}, {"env_key", "environment"}, {"key", "segment"}}};

Value ident(std::map<std::string, Value> fields) { return Value::object(std::move(fields)); }
Value str(const char* s) { return Value::string(s); }

TEST(Identity, FollowsFromTheIdParts) {
  struct Case {
    const char* what;
    Value id;
    Value want;
  };
  // A default-constructed Value is null, the same as what identityOf gives for a part it cannot
  // fill.
  const Value nulls = ident({{"project_key", Value()}, {"env_key", Value()}, {"key", Value()}});
  const Case cases[] = {
      {"every part", str("shop/prod/beta"),
       ident({{"project_key", str("shop")}, {"env_key", str("prod")}, {"key", str("beta")}})},
      {"an ID not known yet", Value::unknown(),
       ident({{"project_key", Value::unknown()}, {"env_key", Value::unknown()}, {"key", Value::unknown()}})},
      {"no ID yet", str(""), nulls},
      {"too few parts", str("shop/prod"), nulls},
      {"too many parts", str("shop/prod/beta/x"), nulls},
      {"an empty part", str("shop//beta"),
       ident({{"project_key", str("shop")}, {"env_key", Value()}, {"key", str("beta")}})},
  };
  for (const auto& c : cases) {
    // The state needs no more than `id`, since identityOf reads nothing else from it.
    Value got = identityOf(kSegment, Value::object({{"id", c.id}}));
    EXPECT_EQ(got, c.want) << c.what << ": " << got.debugString();
    // Converted to std::string so that the text is compared, not the pointer. One row is complete:
    // a null or unknown part anywhere, as in "shop//beta", makes the identity incomplete.
    EXPECT_EQ(identityComplete(got), c.what == std::string("every part")) << c.what;
  }
  // A null state gives a null identity, not an object of nulls.
  EXPECT_TRUE(identityOf(kSegment, Value::null()).isNull());
}

// A create not yet confirmed holds a placeholder ID; it names nothing, so its identity is not known
// yet (and the next refresh that finds the object gives one without an identity change).
TEST(Identity, AnIdPartOfAnotherFormIsNoIdentityYet) {
  // The rule has to sit on the attribute itself, because a state attribute called `id` is never
  // used as the mirror of an identity attribute. It accepts "a1b2", which has 4 characters, and
  // refuses the longer placeholder.
  const Identity hook{.attributes = {{"id", "the webhook", false, [](const Value& v, const std::string&) {
                                        ValidateResult r;
                                        if (v.asString().size() != 4) r.errors.push_back("must be 4 characters");
                                        return r;
                                      }}}};
  EXPECT_EQ(identityOf(hook, Value::object({{"id", str("unconfirmed-create")}})), ident({{"id", Value()}}));
  EXPECT_EQ(identityOf(hook, Value::object({{"id", str("a1b2")}})), ident({{"id", str("a1b2")}}));
  // The same rule acts differently in the two directions: identityOf quietly gives null, while an
  // import reports the error. The empty schema is enough because the attribute brings its own
  // rule.
  auto [id, diags] = importIdOf(hook, {}, ident({{"id", str("unconfirmed-create")}}));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].summary, "Invalid identity: attribute \"id\" \"unconfirmed-create\": must be 4 characters");
}

TEST(Identity, AStateThatDisagreesShowsAWrongDeclaration) {
  // Default schemas will do: the comparison asks only whether an attribute of that name exists.
  SchemaMap schema{{"project_key", Schema{}}, {"env_key", Schema{}}, {"key", Schema{}}};
  const Value state = Value::object(
      {{"id", str("shop/prod/beta")}, {"project_key", str("shop")}, {"env_key", str("prod")}, {"key", str("beta")}});
  EXPECT_TRUE(identityDisagreements(kSegment, schema, state).empty());
  // With the first two names swapped, "shop" lands on `env_key`, where the state holds "prod", and
  // the other way round. `key` is last in both orders and agrees, so two texts are expected, in
  // declaration order.
  const Identity swapped{.attributes = {{"env_key", "e"}, {"project_key", "p"}, {"key", "k"}}};
  EXPECT_EQ(identityDisagreements(swapped, schema, state),
            (std::vector<std::string>{
                "identity attribute \"env_key\" is \"shop\" by the resource ID, but the state holds \"prod\"",
                "identity attribute \"project_key\" is \"prod\" by the resource ID, but the state holds \"shop\""}));
}

TEST(Identity, ImportIdJoinsCheckedValues) {
  SchemaMap schema;
  // `key` alone has a rule; the other two attributes are not in this schema and pass with any
  // non-empty text that has no slash. Calling front() is fine here because importIdOf turns away
  // empty values before it runs a rule.
  schema["key"] =
      Schema{.type = ValueType::String, .required = true, .validateFunc = [](const Value& v, const std::string&) {
               ValidateResult r;
               if (v.asString().front() == '.') r.errors.push_back("must start with a letter or digit");
               return r;
             }};
  // `wantId` is compared only in rows without an error; after a failure the ID is incomplete and
  // is not looked at.
  struct Case {
    const char* what;
    Value given;
    std::string wantId;
    std::string wantError;  // empty: none
  };
  const Case cases[] = {
      {"complete", ident({{"project_key", str("shop")}, {"env_key", str("prod")}, {"key", str("beta")}}),
       "shop/prod/beta", ""},
      {"a required attribute missing", ident({{"project_key", str("shop")}, {"env_key", Value()}, {"key", str("b")}}),
       "", "Invalid identity: attribute \"env_key\" is required to import by identity"},
      {"an empty value", ident({{"project_key", str("")}, {"env_key", str("prod")}, {"key", str("b")}}), "",
       "Invalid identity: attribute \"project_key\" is required to import by identity"},
      {"a value that would add a path part",
       ident({{"project_key", str("shop/prod")}, {"env_key", str("x")}, {"key", str("b")}}), "",
       "Invalid identity: attribute \"project_key\" may not contain \"/\", got \"shop/prod\""},
      {"a value the state attribute's rule refuses",
       ident({{"project_key", str("shop")}, {"env_key", str("prod")}, {"key", str("..")}}), "",
       "Invalid identity: attribute \"key\" \"..\": must start with a letter or digit"},
      {"an unknown value", ident({{"project_key", str("shop")}, {"env_key", str("prod")}, {"key", Value::unknown()}}),
       "", "Invalid identity: attribute \"key\" is not known yet"},
  };
  for (const auto& c : cases) {
    auto [id, diags] = importIdOf(kSegment, schema, c.given);
    if (c.wantError.empty()) {
      // diags.front() is evaluated only if the check fails, and then the list has an entry.
      EXPECT_TRUE(diags.empty()) << c.what << ": " << diags.front().summary;
      EXPECT_EQ(id, c.wantId) << c.what;
    } else {
      // Exactly one diagnostic, since each failing row breaks a single attribute and the others
      // pass.
      ASSERT_EQ(diags.size(), 1u) << c.what;
      EXPECT_EQ(diags[0].summary, c.wantError) << c.what;
    }
  }
}

TEST(Identity, DeclarationErrors) {
  Provider p;
  Resource ok;
  ok.schema["key"] = Schema{.type = ValueType::String, .required = true};
  ok.identity = {.attributes = {{"key", "the key"}}};
  p.resourcesMap["ok"] = ok;
  Resource bad;
  bad.schema["size"] = Schema{.type = ValueType::Int, .optional = true};
  bad.schema["token"] = Schema{.type = ValueType::String, .optional = true, .sensitive = true};
  // `size` appears twice to trigger the duplicate check. `Key` and `x` have no state attribute, so
  // only their name and description are examined.
  bad.identity = {.attributes = {{"size", "d"}, {"token", "d"}, {"Key", "d"}, {"x", ""}, {"size", "d"}}};
  p.resourcesMap["bad"] = bad;
  Resource lookup;
  lookup.identity = {.attributes = {{"key", "the key"}}};
  p.dataSourcesMap["lookup"] = lookup;
  // Errors follow the order of the attributes within a type, and data sources come after
  // resources. The type "ok" adds nothing, and the second `size` is reported both as a duplicate
  // and again for its type.
  std::vector<std::string> want = {
      "bad identity.size: the state attribute is not a string",
      "bad identity.token: the state attribute is write-only or sensitive; an identity is kept in the clear",
      "bad identity.Key: not a valid attribute name",
      "bad identity.x: has no description",
      "bad identity.size: declared twice",
      "bad identity.size: the state attribute is not a string",
      "lookup: only managed resources have an identity",
  };
  EXPECT_EQ(identityDeclarationErrors(p), want);
}

// A type named by "<project_key>/<key>". Its update may rename the object (the ID follows
// `key`), which the identity must not let pass; its importer records the ID it was given.
struct Fixture {
  // The importer writes here through a captured `this`, so the fixture must stay in place for as
  // long as a server built from it is used.
  std::vector<std::string> imported;
  Provider provider() {
    Provider p;
    Resource r;
    r.schema["project_key"] = Schema{.type = ValueType::String, .required = true, .forceNew = true};
    r.schema["key"] = Schema{.type = ValueType::String, .required = true};
    r.identity = {.attributes = {{"project_key", "project"}, {"key", "key"}}};
    // Used for create and update alike. Because the ID is rebuilt from the attributes, an update
    // that changes `key` from "prod" to "live" moves the ID from "shop/prod" to "shop/live".
    auto named = [](ResourceData& d, const Meta&) -> Error {
      d.setId(d.getString("project_key") + "/" + d.getString("key"));
      return std::nullopt;
    };
    r.create = named;
    r.update = named;
    // Leaves the data untouched, so the state keeps its ID and a read yields the identity that ID
    // gives.
    r.read = [](ResourceData&, const Meta&) -> Error { return std::nullopt; };
    r.importer = [this](ResourceData& d, const Meta&) -> Error {
      // Recorded before the format check, so even an ID the importer then refuses would show up in
      // the list.
      imported.push_back(d.id());
      auto slash = d.id().find('/');
      if (slash == std::string::npos) return "expected project_key/key";
      d.set("project_key", d.id().substr(0, slash));
      d.set("key", d.id().substr(slash + 1));
      return std::nullopt;
    };
    p.resourcesMap["t"] = r;
    // The same type without the identity, so a difference in the server's replies can come from
    // nothing else.
    Resource plain = r;
    plain.identity = {};
    p.resourcesMap["plain"] = plain;
    return p;
  }
};

struct Wire {
  Type state;
  // Descriptions are left empty because identityType uses the names alone. These must match the
  // ones Fixture declares.
  Type identity = identityType(Identity{.attributes = {{"project_key", ""}, {"key", ""}}});
  DynamicValue of(const Value& v) const { return {encodeMsgpack(v, state), ""}; }
  DynamicValue ofIdentity(const Value& v) const { return {encodeMsgpack(v, identity), ""}; }
  Value identityIn(const std::string& msgpack) const {
    Value out;
    EXPECT_FALSE(decodeMsgpack(msgpack, identity, out));
    return out;
  }
};

// A null pointer for `id` stands for an unknown ID, as in the plan for an object that does not
// exist yet.
Value object(const char* id, const char* project, const char* key) {
  return Value::object({{"id", id ? str(id) : Value::unknown()}, {"project_key", str(project)}, {"key", str(key)}});
}
Value named(const char* project, const char* key) { return ident({{"project_key", str(project)}, {"key", str(key)}}); }

TEST(IdentityServer, EveryReplyCarriesTheIdentityItsStateGives) {
  Fixture f;
  ProviderServer s(f.provider());
  // The type comes from the server's own schemas, because object() carries an `id` that the
  // fixture's schema does not declare.
  Wire w{impliedType(s.resourceSchemas().at("t"))};
  const Value prior = object("shop/prod", "shop", "prod");

  // A state from before identities: the host holds none, the read gives it.
  auto read = s.readResource("t", w.of(prior));
  EXPECT_TRUE(read.diags.empty());
  EXPECT_EQ(w.identityIn(read.identity), named("shop", "prod"));

  // A new object's plan carries none (its ID is not known); its apply does.
  auto plan = s.planResourceChange("t", w.of(Value()), w.of(object(nullptr, "shop", "qa")),
                                   w.of(object(nullptr, "shop", "qa")));
  // No bytes at all, not an encoded object of unknowns such as identityOf gives for an unknown ID.
  EXPECT_TRUE(plan.identity.empty());
  auto created = s.applyResourceChange("t", w.of(Value()), w.of(object(nullptr, "shop", "qa")),
                                       w.of(object(nullptr, "shop", "qa")));
  EXPECT_TRUE(created.diags.empty());
  // create has set the ID to "shop/qa" by now, so the identity can be split from it.
  EXPECT_EQ(w.identityIn(created.identity), named("shop", "qa"));

  // An update keeps the identity; one that renamed the object is a provider bug, reported.
  auto update = s.planResourceChange("t", w.of(prior), w.of(prior), w.of(prior), w.ofIdentity(named("shop", "prod")));
  EXPECT_EQ(w.identityIn(update.identity), named("shop", "prod"));
  // The planned state still holds the old ID while `key` is already "live"; the ID changes only
  // when update runs. The identity passed last is the one the result is compared with.
  auto renamed = s.applyResourceChange("t", w.of(prior), w.of(object("shop/prod", "shop", "live")),
                                       w.of(object("shop/prod", "shop", "live")), w.ofIdentity(named("shop", "prod")));
  ASSERT_EQ(renamed.diags.size(), 1u);
  EXPECT_EQ(renamed.diags[0].summary,
            "t: the object's identity changed from {key: \"prod\", project_key: \"shop\"} to {key: \"live\", "
            "project_key: \"shop\"}");

  // A destroy and a type without identity carry none.
  EXPECT_TRUE(s.planResourceChange("t", w.of(prior), w.of(Value()), w.of(Value())).identity.empty());
  // The prior state can be sent under the same type, since both resources share one schema.
  EXPECT_TRUE(s.readResource("plain", w.of(prior)).identity.empty());
}

TEST(IdentityServer, ImportByIdentityIsAnImportById) {
  Fixture f;
  ProviderServer s(f.provider());
  Wire w{impliedType(s.resourceSchemas().at("t"))};

  // The plain import by ID comes first and serves as the yardstick for the import by identity
  // below.
  auto byId = s.importResourceState("t", "shop/prod");
  ASSERT_EQ(byId.identities.size(), 1u);
  EXPECT_EQ(w.identityIn(byId.identities[0]), named("shop", "prod"));

  // The ID is empty and the identity takes its place; joined in declared order it becomes
  // "shop/prod".
  auto byIdentity = s.importResourceState("t", "", w.ofIdentity(named("shop", "prod")));
  EXPECT_TRUE(byIdentity.diags.empty());
  ASSERT_EQ(byIdentity.states.size(), 1u);
  EXPECT_EQ(byIdentity.states, byId.states);
  EXPECT_EQ(byIdentity.identities, byId.identities);
  // Two equal entries: the importer received the same ID both times and cannot tell which way the
  // import was asked for.
  EXPECT_EQ(f.imported, (std::vector<std::string>{"shop/prod", "shop/prod"}));

  // Refused before the importer runs: nothing reaches a request path.
  auto bad = s.importResourceState("t", "", w.ofIdentity(named("shop/prod", "x")));
  EXPECT_TRUE(bad.states.empty());
  ASSERT_EQ(bad.diags.size(), 1u);
  EXPECT_EQ(bad.diags[0].summary,
            "Invalid identity: attribute \"project_key\" may not contain \"/\", got \"shop/prod\"");
  // Still two entries, so the refused identity did not reach the importer.
  EXPECT_EQ(f.imported.size(), 2u);

  // Without a declared identity there is no order in which to join the values, so the request is
  // refused and the message points to the ID.
  auto plain = s.importResourceState("plain", "", w.ofIdentity(named("shop", "prod")));
  ASSERT_EQ(plain.diags.size(), 1u);
  EXPECT_EQ(plain.diags[0].summary, "resource plain cannot be imported by identity: it has none; use its ID");
}

TEST(IdentityServer, UpgradeReadsTheStoredVersionOnly) {
  Fixture f;
  ProviderServer s(f.provider());
  Wire w{impliedType(s.resourceSchemas().at("t"))};
  // Version 0 is the declared default, so the stored values are read as they are; `gone`, which
  // the type does not declare, is dropped without an error.
  auto same = s.upgradeResourceIdentity("t", 0, R"({"project_key":"shop","key":"prod","gone":"x"})");
  EXPECT_TRUE(same.diags.empty());
  EXPECT_EQ(w.identityIn(same.identity), named("shop", "prod"));
  // The content would be readable, but a stored version above the provider's is refused on the
  // number alone.
  auto newer = s.upgradeResourceIdentity("t", 1, R"({"project_key":"shop","key":"prod"})");
  ASSERT_EQ(newer.diags.size(), 1u);
  EXPECT_EQ(newer.diags[0].summary,
            "Stored identity of t is at version 1, this provider's is 0; it cannot be upgraded");
  // A type without an identity gives an error even for an empty object at version 0.
  EXPECT_FALSE(s.upgradeResourceIdentity("plain", 0, "{}").diags.empty());
}

}  // namespace
}  // namespace plugin

/*
 * Tests planning, default filling, resource data and configuration validation on small schemas
 * built in memory, with neither a host nor a service behind them. Where a test needs a prior
 * state, it plans a create against null, wraps that plan in a ResourceData, sets an ID and the
 * values a service would answer with, and takes the resulting state. That state is then the prior
 * of a second plan, whose planned value and replacement paths are compared with what the host
 * should see. The fixture schema and the state helper are shared, so a changed attribute there
 * touches several tests at once.
 */
#include "plugin/framework/plan.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/resource_data.h"
#include "plugin/framework/validate.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace plugin {
namespace {

// A small resource: a forced-new key, a defaulted colour, an optional+computed note, a computed
// secret, a converted name, tags and a nested block with a forced-new member.
SchemaMap fixtureSchema() {
  SchemaMap m;
  m["key"] = Schema{.type = ValueType::String, .required = true, .forceNew = true};
  m["name"] = Schema{.type = ValueType::String, .optional = true};
  // Planning runs this conversion on the configured value, so "MiXed" is planned as "mixed". State
  // and plan then hold the same converted form, and a second plan with the same configuration
  // shows no change.
  m["name"].stateFunc = [](const Value& v) {
    std::string s = v.asString();
    // std::tolower is undefined for negative values, hence the cast to unsigned char first.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  m["color"] = Schema{.type = ValueType::String, .optional = true, .defaultValue = Value::string("blue")};
  // Optional and computed together: left out on create it plans as unknown, and on a later
  // in-place change it keeps what the state holds.
  m["note"] = Schema{.type = ValueType::String, .optional = true, .computed = true};
  m["secret"] = Schema{.type = ValueType::String, .computed = true, .sensitive = true};
  m["ttl"] = Schema{.type = ValueType::Int, .optional = true};
  m["on"] = Schema{.type = ValueType::Bool, .optional = true};
  Schema tags{.type = ValueType::Set, .optional = true};
  tags.elem = elemOf(Schema{.type = ValueType::String});
  m["tags"] = tags;
  Schema items{.type = ValueType::List, .optional = true, .maxItems = 2};
  // The forced-new member sits inside a list element, so its replacement path has to carry the
  // index as well: items, 0, k.
  items.elemResource = blockOf({{"k", Schema{.type = ValueType::String, .required = true, .forceNew = true}},
                                {"v", Schema{.type = ValueType::String, .optional = true}},
                                {"gen", Schema{.type = ValueType::String, .computed = true}}});
  m["items"] = items;
  return withImplicitId(m);
}

// Starts from an empty items list and lets the given fields overwrite it, so a test that doesn't
// mention the block plans with an empty list instead of a missing attribute.
Value config(Value::Fields f) {
  Value::Fields all = {{"items", Value::list({})}};
  for (auto& [k, v] : f) all[k] = v;
  return Value::object(all);
}

// Plays the part of a successful apply: plan from nothing, then fill in what the service would
// return. The ID must be set, because state() is null while the ID is empty. `set` returns an
// optional error, so EXPECT_FALSE means that the value was accepted.
Value stateAfterCreate(const SchemaMap& s, const Value& cfg) {
  Plan p = planResourceChange(s, Value::null(), cfg);
  ResourceData d(&s, Value::null(), p.planned);
  d.setId("obj1");
  EXPECT_FALSE(d.set("secret", "s3cr3t"));
  EXPECT_FALSE(d.set("note", "from service"));
  return d.state();
}

TEST(Plan, CreateFillsDefaultsAndLeavesComputedUnknown) {
  auto s = fixtureSchema();
  Plan p =
      planResourceChange(s, Value::null(), config({{"key", Value::string("k1")}, {"name", Value::string("MiXed")}}));
  EXPECT_TRUE(p.requiresReplace.empty());
  EXPECT_TRUE(p.planned.get("id").isUnknown());
  EXPECT_TRUE(p.planned.get("secret").isUnknown());
  EXPECT_TRUE(p.planned.get("note").isUnknown());
  EXPECT_EQ(p.planned.get("color").asString(), "blue");
  EXPECT_EQ(p.planned.get("name").asString(), "mixed");
  EXPECT_EQ(p.planned.get("ttl"), Value::integer(0));  // what apply will write for it
}

TEST(Plan, SecondPlanAfterApplyReturnsPriorUnchanged) {
  auto s = fixtureSchema();
  // The inputs differ from their stored form on purpose: "Name" is stored in lower case and the
  // tags are given as b, a although a set has no order. The second plan must bring both to the
  // stored form before it compares.
  auto cfg = config({{"key", Value::string("k1")},
                     {"name", Value::string("Name")},
                     {"tags", Value::strings({"b", "a"})},
                     {"items", Value::list({Value::object({{"k", Value::string("x")}})})}});
  Value state = stateAfterCreate(s, cfg);
  // The service wrote zero values for attributes left out of the configuration.
  ResourceData d(&s, state, state);
  ASSERT_FALSE(d.set("ttl", 0));
  ASSERT_FALSE(d.set("on", false));
  state = d.state();
  Plan p = planResourceChange(s, state, cfg);
  // Compares the whole object, computed values included: one attribute left unknown or unconverted
  // would show up as a change on a configuration that is already applied.
  EXPECT_EQ(p.planned, state);
  EXPECT_TRUE(p.requiresReplace.empty());
}

TEST(Plan, ChangesPlanInPlaceOrAsReplacement) {
  auto s = fixtureSchema();
  auto base =
      Value::Fields{{"key", Value::string("k1")}, {"items", Value::list({Value::object({{"k", Value::string("x")}})})}};
  Value state = stateAfterCreate(s, config(base));
  // Each case overwrites one attribute of `base`. An empty `replace` means the change is made in
  // place; otherwise it lists the exact paths that force a new object. The unknown key counts as a
  // change because its final value may differ from "k1".
  struct Case {
    const char* name;
    std::string attr;
    Value value;
    std::vector<AttributePath> replace;
  } cases[] = {
      {"in place", "name", Value::string("new"), {}},
      {"forced new", "key", Value::string("k2"), {{PathStep::attr("key")}}},
      {"nested forced new",
       "items",
       Value::list({Value::object({{"k", Value::string("y")}})}),
       {{PathStep::attr("items"), PathStep::at(0), PathStep::attr("k")}}},
      {"unknown forced new", "key", Value::unknown(), {{PathStep::attr("key")}}},
  };
  for (const auto& c : cases) {
    auto f = base;
    f[c.attr] = c.value;
    Plan p = planResourceChange(s, state, config(f));
    EXPECT_EQ(p.requiresReplace, c.replace) << c.name;
    if (c.replace.empty()) {
      // An in-place change keeps the same object, so the computed values from the state carry over
      // into the plan.
      EXPECT_EQ(p.planned.get("secret").asString(), "s3cr3t") << c.name;
      EXPECT_EQ(p.planned.get("note").asString(), "from service") << c.name;
      EXPECT_EQ(p.planned.get("items").asList()[0].get("gen"), state.get("items").asList()[0].get("gen"));
    } else {
      // A replacement is a new object, so the ID and secret of the old one can't be promised and
      // go back to unknown.
      EXPECT_TRUE(p.planned.get("secret").isUnknown()) << c.name;
      EXPECT_TRUE(p.planned.get("id").isUnknown()) << c.name;
    }
  }
}

// Elements of a set have no stable index, so planning has to pair configured elements with stored
// ones by content to keep their computed `rid`. Here the stored side has another order, "" where
// the configuration has null, and a 0 for `n`, which the configuration doesn't mention.
TEST(Plan, SetOfBlocksWithRequiredOptionalAndComputedMembersPlansQuietly) {
  SchemaMap m;
  Schema rules{.type = ValueType::Set, .optional = true};
  rules.elemResource = blockOf({{"name", Schema{.type = ValueType::String, .required = true}},
                                {"note", Schema{.type = ValueType::String, .optional = true}},
                                {"n", Schema{.type = ValueType::Int, .optional = true}},
                                {"rid", Schema{.type = ValueType::String, .computed = true}}});
  m["rules"] = rules;
  auto s = withImplicitId(m);
  auto rule = [](const char* name, Value note) {
    return Value::object({{"name", Value::string(name)}, {"note", std::move(note)}});
  };
  // r2 comes first here, while the stored answer below lists r1 first. For r1 the configured null
  // note must pair with the stored "", which lets it keep id-1.
  Value cfg = Value::object({{"rules", Value::list({rule("r2", Value::string("x")), rule("r1", Value::null())})}});
  Plan create = planResourceChange(s, Value::null(), cfg);
  // The service answers with every member, zero values included, in its own order.
  ResourceData d(&s, Value::null(), create.planned);
  d.setId("obj");
  auto stored = [](const char* name, const char* note, const char* rid) {
    return Value::object({{"name", Value::string(name)},
                          {"note", Value::string(note)},
                          {"n", Value::integer(0)},
                          {"rid", Value::string(rid)}});
  };
  ASSERT_FALSE(d.set("rules", Value::list({stored("r1", "", "id-1"), stored("r2", "x", "id-2")})));
  Value state = d.state();
  Plan again = planResourceChange(s, state, cfg);
  EXPECT_EQ(again.planned, state);
  EXPECT_TRUE(sameState(s, again.planned, state));
  // A changed member plans that element anew, and only that one keeps no computed value.
  Value changed = Value::object({{"rules", Value::list({rule("r2", Value::string("y")), rule("r1", Value::null())})}});
  Value planned = planResourceChange(s, state, changed).planned;
  int unknownIds = 0;
  // Adds each bool as 0 or 1. With r2's note changed from "x" to "y" no stored element matches it,
  // so its rid is unknown, while r1 still matches: the count is 1.
  for (const auto& e : planned.get("rules").asList()) unknownIds += e.get("rid").isUnknown();
  EXPECT_EQ(unknownIds, 1);
}

TEST(Plan, UnknownConfigStaysUnknown) {
  auto s = fixtureSchema();
  Plan p = planResourceChange(s, Value::null(),
                              config({{"key", Value::string("k")},
                                      {"name", Value::unknown()},
                                      {"tags", Value::list({Value::string("a"), Value::unknown()})}}));
  EXPECT_TRUE(p.planned.get("name").isUnknown());
  // One unknown element makes the whole set unknown: it might turn out equal to "a", so not even
  // the number of elements is certain.
  EXPECT_TRUE(p.planned.get("tags").isUnknown());
}

// Left out, an optional attribute plans as the zero value the service will hold after apply.
TEST(Plan, RemovedOptionalValuePlansAsItsZeroValue) {
  auto s = fixtureSchema();
  auto f = Value::Fields{{"key", Value::string("k")}, {"ttl", Value::integer(7)}};
  Value state = stateAfterCreate(s, config(f));
  f.erase("ttl");
  Plan p = planResourceChange(s, state, config(f));
  // ttl is optional but not computed, so the prior 7 must not be carried over when the
  // configuration drops it. The plan goes from 7 to 0, a visible change, as the next line checks.
  EXPECT_EQ(p.planned.get("ttl"), Value::integer(0));
  EXPECT_NE(p.planned, state);
}

// Walks the order of precedence: an empty variable falls through to the fallback, a filled one
// beats the fallback, and a configured value beats both. The variable belongs to the whole
// process, so it is unset at the end to keep it from leaking into other tests.
TEST(Plan, EnvironmentDefaultCountsOnlyWhenNotEmpty) {
  SchemaMap m;
  m["host"] = Schema{.type = ValueType::String, .optional = true};
  m["host"].defaultFunc = envDefaultFunc("PLAN_TEST_HOST", Value::string("https://fallback"));
  ::setenv("PLAN_TEST_HOST", "", 1);
  EXPECT_EQ(applyDefaults(m, Value::object({})).get("host").asString(), "https://fallback");
  ::setenv("PLAN_TEST_HOST", "https://env", 1);
  EXPECT_EQ(applyDefaults(m, Value::object({})).get("host").asString(), "https://env");
  EXPECT_EQ(applyDefaults(m, Value::object({{"host", Value::string("https://cfg")}})).get("host").asString(),
            "https://cfg");
  ::unsetenv("PLAN_TEST_HOST");
}

TEST(ResourceData, ReadsZeroValuesAndTracksChanges) {
  auto s = fixtureSchema();
  Value state = stateAfterCreate(s, config({{"key", Value::string("k")}, {"name", Value::string("a")}}));
  Plan p = planResourceChange(s, state,
                              config({{"key", Value::string("k")},
                                      {"name", Value::string("b")},
                                      {"items", Value::list({Value::object({{"k", Value::string("x")}})})}}));
  // Takes the prior state and the planned value as two sides: getChange returns the old one first,
  // and plain getters read the planned one.
  ResourceData d(&s, state, p.planned);
  EXPECT_EQ(d.getInt("ttl"), 0);
  // getOk's flag is false for a zero value, so 0 and false read the same as a value that was left
  // out, although getInt still returns 0.
  EXPECT_FALSE(d.getOk("ttl").second);
  EXPECT_FALSE(d.getOk("on").second);
  EXPECT_TRUE(d.getOk("name").second);
  EXPECT_TRUE(d.hasChange("name"));
  EXPECT_FALSE(d.hasChange("color"));
  EXPECT_EQ(d.getChange("name").first.asString(), "a");
  EXPECT_EQ(d.getString("items.0.k"), "x");
  EXPECT_EQ(d.getString("items.0.v"), "");  // every member of an element is readable
  EXPECT_TRUE(d.get("items").asList()[0].get("v").kind() == Value::Kind::String);
  // An undeclared name and a value of the wrong type both come back as an error from `set`;
  // neither throws.
  EXPECT_TRUE(d.set("nope", "x").has_value());
  EXPECT_TRUE(d.set("ttl", Value::strings({"x"})).has_value());
  ASSERT_FALSE(d.set("tags", Value::strings({"z", "a", "z"})));
  // Three strings go in and two remain, because a set drops the repeated "z".
  EXPECT_EQ(d.get("tags").asList().size(), 2u);
  // Clearing the ID is how a resource function says that the object is gone: the state then
  // becomes null.
  d.setId("");
  EXPECT_TRUE(d.state().isNull());
}

TEST(Validate, ReportsFrameworkMessagesWithPaths) {
  auto s = fixtureSchema();
  s["name"].deprecated = "use key";
  s["color"].validateFunc = [](const Value& v, const std::string& path) {
    ValidateResult r;
    if (v.asString() != "blue") r.errors.push_back("expected " + path + " to be blue");
    return r;
  };
  auto item = Value::object({{"k", Value::string("x")}});
  Value cfg = config({{"name", Value::string("n")},
                      {"color", Value::string("red")},
                      {"items", Value::list({item, item, Value::object({{"k", Value::null()}})})}});
  Diagnostics d = validateConfig(s, cfg);
  std::vector<std::string> summaries;
  for (const auto& x : d) summaries.push_back(x.summary);
  // The order is pinned as well as the text: findings follow the attribute names in sorted order,
  // with the count error of `items` ahead of the error inside its third element. The indexes used
  // below, 2 and 4, refer to this list.
  EXPECT_EQ(summaries, (std::vector<std::string>{
                           "expected color to be blue",
                           "items: attribute supports 2 item maximum, config has 3 declared",
                           "\"items.2.k\": required field is not set",
                           "\"key\": required field is not set",
                           "\"name\": [DEPRECATED] use key",
                       }));
  // Besides the readable "items.2.k" in the summary, the finding carries the path as steps, with a
  // zero-based index.
  EXPECT_EQ(d[2].attribute, (AttributePath{PathStep::attr("items"), PathStep::at(2), PathStep::attr("k")}));
  EXPECT_EQ(d[4].severity, Diagnostic::Severity::Warning);
  // Unknown values are not validated.
  EXPECT_TRUE(validateConfig(s, config({{"key", Value::unknown()}, {"color", Value::unknown()}})).empty());
}

}  // namespace
}  // namespace plugin

#include "plugin/framework/resource_data.h"

#include <gtest/gtest.h>

#include "plugin/framework/host_schema.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/plan.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/set_hash.h"

namespace plugin {
namespace {

// Optional attributes of each kind, a list block and a set of blocks with an optional member.
SchemaMap schema() {
  SchemaMap m;
  m["on"] = Schema{.type = ValueType::Bool, .optional = true};
  m["ttl"] = Schema{.type = ValueType::Int, .optional = true};
  m["name"] = Schema{.type = ValueType::String, .optional = true};
  Schema tags{.type = ValueType::Set, .optional = true};
  tags.elem = elemOf(Schema{});
  m["tags"] = tags;
  auto block = blockOf({{"k", Schema{.type = ValueType::String, .required = true}},
                        {"note", Schema{.type = ValueType::String, .optional = true}},
                        {"rid", Schema{.type = ValueType::String, .computed = true}}});
  m["items"] = Schema{.type = ValueType::List, .optional = true, .elemResource = block};
  m["rules"] = Schema{.type = ValueType::Set, .optional = true, .elemResource = block};
  return withImplicitId(m);
}

Value element(const std::string& k, Value note, Value rid = Value::null()) {
  return Value::object({{"k", Value::string(k)}, {"note", std::move(note)}, {"rid", std::move(rid)}});
}

// What a service-backed read writes: zero values for everything left out.
void writeZeros(ResourceData& d) {
  ASSERT_FALSE(d.set("on", false));
  ASSERT_FALSE(d.set("ttl", 0));
  ASSERT_FALSE(d.set("name", ""));
  ASSERT_FALSE(d.set("tags", Value::strings({})));
  ASSERT_FALSE(d.set("items", Value::list({element("a", Value::string(""), Value::string("i1"))})));
  ASSERT_FALSE(d.set("rules", Value::list({element("r", Value::string(""), Value::string("r1"))})));
}

// A create's plan promises the zero value of every optional attribute left out, apply writes it
// and a refresh reads it again: the same service object gives the same state, so a refresh-only
// plan right after apply finds nothing changed outside.
TEST(ResourceDataState, ApplyAndReadWriteTheSameState) {
  auto s = schema();
  Value config = Value::object(
      {{"items", Value::list({element("a", Value::null())})}, {"rules", Value::list({element("r", Value::null())})}});
  Plan plan = planResourceChange(s, Value::null(), config);
  EXPECT_EQ(plan.planned.get("on"), Value::boolean(false));
  EXPECT_EQ(plan.planned.get("name"), Value::string(""));
  EXPECT_EQ(plan.planned.get("items").asList()[0].get("note"), Value::string(""));
  ResourceData d(&s, Value::null(), plan.planned);
  d.setId("x");
  writeZeros(d);
  Value state = d.state();
  EXPECT_EQ(state.get("on"), Value::boolean(false));
  EXPECT_EQ(state.get("ttl"), Value::integer(0));
  EXPECT_EQ(state.get("name"), Value::string(""));
  EXPECT_EQ(state.get("tags"), Value::set({}));
  EXPECT_EQ(state.get("items").asList()[0].get("note"), Value::string(""));
  EXPECT_EQ(state.get("rules").asList()[0].get("rid").asString(), "r1");
  ResourceData r(&s, state, state);
  writeZeros(r);
  EXPECT_EQ(r.state(), state);
  // The next plan is quiet and returns the state itself.
  EXPECT_EQ(planResourceChange(s, state, config).planned, state);
  // A function that writes nothing for an attribute leaves what the plan promised.
  ResourceData quiet(&s, Value::null(), plan.planned);
  quiet.setId("x");
  EXPECT_EQ(quiet.state().get("name"), Value::string(""));
}

// The read that completes an import starts from a state holding only the ID: false, 0 and ""
// read from the service are what the state keeps, as a refresh keeps them.
TEST(ResourceDataState, ReadAfterImportKeepsZeroValues) {
  auto s = schema();
  Value imported = Value::object({{"id", Value::string("x")}});
  ASSERT_FALSE(conformObject(s, imported, imported));
  ResourceData d(&s, imported, imported);
  writeZeros(d);
  Value state = d.state();
  EXPECT_EQ(state.get("on"), Value::boolean(false));
  EXPECT_EQ(state.get("ttl"), Value::integer(0));
  EXPECT_EQ(state.get("name"), Value::string(""));
  EXPECT_EQ(state.get("items").asList()[0].get("note"), Value::string(""));
  EXPECT_EQ(state.get("rules").asList()[0].get("note"), Value::string(""));
}

// Every attribute the function wrote keeps its value; one it left null is zero only where the
// configuration could leave it out: a computed-only one stays null.
TEST(ResourceDataState, WrittenZeroValuesStay) {
  SchemaMap m;
  m["req"] = Schema{.type = ValueType::Bool, .required = true};
  m["calc"] = Schema{.type = ValueType::Int, .computed = true};
  m["opt"] = Schema{.type = ValueType::Bool, .optional = true};
  m["optcalc"] = Schema{.type = ValueType::String, .optional = true, .computed = true};
  m["unset"] = Schema{.type = ValueType::String, .optional = true};
  m["calcunset"] = Schema{.type = ValueType::String, .computed = true};
  auto s = withImplicitId(m);
  Value planned = Value::object({{"id", Value::string("x")}});
  ASSERT_FALSE(conformObject(s, planned, planned));
  ResourceData d(&s, planned, planned);
  ASSERT_FALSE(d.set("req", false));
  ASSERT_FALSE(d.set("calc", 0));
  ASSERT_FALSE(d.set("opt", false));
  ASSERT_FALSE(d.set("optcalc", ""));
  Value state = d.state();
  EXPECT_EQ(state.get("req"), Value::boolean(false));
  EXPECT_EQ(state.get("calc"), Value::integer(0));
  EXPECT_EQ(state.get("opt"), Value::boolean(false));
  EXPECT_EQ(state.get("optcalc"), Value::string(""));
  EXPECT_EQ(state.get("unset"), Value::string(""));
  EXPECT_TRUE(state.get("calcunset").isNull());
}

TEST(ResourceDataState, ZeroValuesThePlanHeldStay) {
  auto s = schema();
  Value config = Value::object({{"on", Value::boolean(false)}, {"name", Value::string("")}});
  ResourceData d(&s, Value::null(), planResourceChange(s, Value::null(), config).planned);
  d.setId("x");
  writeZeros(d);
  EXPECT_EQ(d.state().get("on"), Value::boolean(false));
  EXPECT_EQ(d.state().get("name"), Value::string(""));
}

TEST(ResourceDataState, FromPriorKeepsOnlyWhatTheFunctionSet) {
  auto s = schema();
  Value prior = Value::object({{"id", Value::string("x")}, {"name", Value::string("old")}, {"ttl", Value::integer(1)}});
  Value planned =
      Value::object({{"id", Value::string("x")}, {"name", Value::string("new")}, {"ttl", Value::integer(2)}});
  ResourceData d(&s, prior, planned);
  EXPECT_EQ(d.getString("name"), "new");  // reads still see the plan
  ASSERT_FALSE(d.set("ttl", 2));
  Value state = d.stateFromPrior();
  EXPECT_EQ(state.get("name").asString(), "old");
  EXPECT_EQ(state.get("ttl").asInt(), 2);
  EXPECT_EQ(d.state().get("name").asString(), "new");
}

TEST(ResourceDataRead, SetBlocksReadInStateOrderWithZeroMembers) {
  auto s = schema();
  Value rules =
      Value::list({element("b", Value::null()), element("a", Value::string("n")), element("b", Value::string(""))});
  ResourceData d(&s, Value::null(), Value::object({{"rules", rules}}));
  auto read = d.get("rules").asList();
  ASSERT_EQ(read.size(), 2u);  // "b" with a null note and with "" are one element
  d.setId("x");
  auto stored = d.state().get("rules").asList();
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].get("k"), stored[i].get("k"));
  EXPECT_EQ(read[0].get("note").kind(), Value::Kind::String);
  // Iterating straight over a read is safe: the temporary hands out a list of its own.
  std::vector<std::string> keys;
  for (const auto& e : d.get("rules").asList()) keys.push_back(e.get("k").asString());
  EXPECT_EQ(keys.size(), 2u);
}

}  // namespace
}  // namespace plugin

namespace plugin {
namespace {

TEST(ResourceDataPath, DottedKeysBecomeAttributePaths) {
  EXPECT_EQ(attributePath("tags"), (AttributePath{PathStep::attr("tags")}));
  EXPECT_EQ(attributePath("environments.2.key"),
            (AttributePath{PathStep::attr("environments"), PathStep::at(2), PathStep::attr("key")}));
}

// String sets without a hash of their own order by the CRC-32 of the text, so states written when
// resources gave that hash themselves keep their order.
TEST(SetHash, StringDefaultIsTheCrcOfTheText) {
  Schema set{.type = ValueType::Set, .optional = true};
  set.elem = elemOf(Schema{.type = ValueType::String});
  for (const auto& [text, crc] : std::vector<std::pair<std::string, int64_t>>{
           {"", 0}, {"a", 3904355907}, {"team-x", hashString("team-x")}, {"é", hashString("é")}})
    EXPECT_EQ(setElementHash(set, Value::string(text)), crc) << text;
}

}  // namespace
}  // namespace plugin

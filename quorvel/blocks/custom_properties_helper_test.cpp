/*
 * Tests the custom_properties conversions, the element hash and the validation rules. The outgoing
 * test takes the path of real data: it conforms a configuration to the schema, wraps it in
 * ResourceData, converts it and compares the encoded JSON. The validation test instead runs
 * validateConfig directly on a set value and compares the error summaries. Both build their
 * elements with the same small helper.
 */
#include "quorvel/blocks/custom_properties_helper.h"

#include <gtest/gtest.h>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/set_hash.h"
#include "plugin/framework/value.h"

#include "plugin/framework/validate.h"

namespace quorvel {
namespace {

using plugin::Value;

// Builds the same object shape as customPropertiesToResourceData, so results can be compared with
// it directly.
Value property(const std::string& key, const std::string& name, const std::vector<std::string>& values) {
  return Value::object({{"key", Value::string(key)}, {"name", Value::string(name)}, {"value", Value::strings(values)}});
}

// encodeJson reports failure through its return value, hence the EXPECT_FALSE. The text it writes
// ends in a newline, which the expected strings include.
std::string wire(const qvapi::Map<qvapi::CustomProperty>& m) {
  std::string out;
  EXPECT_FALSE(qvapi::encodeJson(m, out));
  return out;
}

// The cases cover an empty set, which is sent as {} and not left out, values sorted by byte with
// "B" before "a", and keys given as z, a that come out as a, z.
TEST(CustomProperties, ToWireMapSortedValuesOneEntryPerKey) {
  struct Case {
    Value::List elements;
    std::string sent;
  } cases[] = {
      {{}, "{}\n"},
      {{property("jira", "Jira", {"b", "a", "B"})},
       R"({"jira":{"name":"Jira","value":["B","a","b"]}})"
       "\n"},
      {{property("z", "Z", {"1"}), property("a", "A", {"2"})},
       R"({"a":{"name":"A","value":["2"]},"z":{"name":"Z","value":["1"]}})"
       "\n"},
  };
  // ResourceData receives the address of this schema, so it is declared outside the loop and
  // outlives each d.
  plugin::SchemaMap schema = plugin::withImplicitId({{"custom_properties", customPropertiesSchema()}});
  for (const auto& c : cases) {
    Value config = Value::object({{"custom_properties", Value::list(c.elements)}});
    Value conformed;
    // A failure ends the test here, since the conversion below would have no conformed value to
    // read.
    ASSERT_FALSE(plugin::conformObject(schema, config, conformed));
    plugin::ResourceData d(&schema, Value(), conformed);
    EXPECT_EQ(wire(customPropertiesFromResourceData(d)), c.sent);
  }
}

TEST(CustomProperties, IdentityIsTheKeyAlone) {
  EXPECT_EQ(customPropertyHash(property("k", "A", {"1"})), customPropertyHash(property("k", "B", {"2", "3"})));
  EXPECT_NE(customPropertyHash(property("k", "A", {})), customPropertyHash(property("l", "A", {})));
  // Pins the hash to the plain string hash of the key; mixing in another field or a prefix would
  // pass the first two checks but could not pass this one.
  EXPECT_EQ(customPropertyHash(property("k", "A", {})), plugin::hashString("k"));
}

TEST(CustomProperties, FromServiceKeepsItsValueOrder) {
  qvapi::Map<qvapi::CustomProperty> m;
  // "jira" is inserted first, yet "empty" is expected first in the list: the order comes from the
  // key, not from insertion. The values "b", "a" are unsorted on purpose, to show that reading
  // back leaves them alone.
  m["jira"] = {"Jira", {"b", "a"}};
  m["empty"] = {"Nothing", {}};
  Value list = customPropertiesToResourceData(m);
  ASSERT_EQ(list.asList().size(), 2u);
  EXPECT_EQ(list.asList()[0], property("empty", "Nothing", {}));
  EXPECT_EQ(list.asList()[1], property("jira", "Jira", {"b", "a"}));
  EXPECT_TRUE(customPropertiesToResourceData({}).asList().empty());
}

// Summaries are returned in the order validation reports them, so the comparison in the test
// depends on that order as well as on the text.
std::vector<std::string> errorsOf(const Value::List& elements) {
  plugin::SchemaMap schema = {{"custom_properties", customPropertiesSchema()}};
  std::vector<std::string> errors;
  for (const auto& diag : plugin::validateConfig(schema, Value::object({{"custom_properties", Value::set(elements)}})))
    errors.push_back(diag.summary);
  return errors;
}

// Lengths of 64 pass and 65 or 0 fail, which fixes both ends of the range. In the last case the
// keys are k, l, k, and one error is expected, from the third block.
TEST(CustomProperties, Validation) {
  const std::string k65(65, 'k');
  // Each "v" is valid by itself, so only the item limit can fail.
  std::vector<std::string> many(65, "v");
  struct Case {
    Value::List elements;
    std::vector<std::string> errors;
  } cases[] = {
      {{property("ok", "Ok", {"v"})}, {}},
      {{property(std::string(64, 'k'), "Ok", {std::string(64, 'v')})}, {}},
      {{property(k65, "Ok", {"v"})},
       {"expected length of custom_properties.0.key to be in the range (1 - 64), got " + k65}},
      {{property("k", "", {"v"})}, {"expected length of custom_properties.0.name to be in the range (1 - 64), got "}},
      {{property("k", "N", {"v", ""})},
       {"expected length of custom_properties.0.value.1 to be in the range (1 - 64), got "}},
      {{property("k", "N", many)},
       {"custom_properties.0.value: attribute supports 64 item maximum, config has 65 declared"}},
      // One key twice would become one property on the wire: refused, whatever the names and values.
      {{property("k", "First", {"x"}), property("l", "L", {"x"}), property("k", "Second", {"y"})},
       {"custom_properties: custom property key \"k\" is declared more than once"}},
  };
  for (const auto& c : cases) EXPECT_EQ(errorsOf(c.elements), c.errors);
}

}  // namespace
}  // namespace quorvel

/*
 * Checks how flag variations move between configured text, wire records and stored state, mostly
 * with tables of inputs and expected outputs. Small builders make list elements, wire records and
 * whole flag states, and turn wire values back into JSON so that expectations read as text. The
 * round trips start from a configured text, convert it for sending, wrap it in a reply, decode
 * that and read it back, and the result must equal what was planned. Some do this with direct
 * calls and others through the framework's plan and state. Each test builds its own data, so their
 * order does not matter.
 */
#include "quorvel/blocks/variations_helper.h"

#include <gtest/gtest.h>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/plan.h"
#include "plugin/framework/resource_data.h"
#include "plugin/framework/value.h"

#include "api-client/json_text.h"
#include "api-client/record.h"

namespace quorvel {
namespace {

using plugin::Value;

// The three fields are known strings here, empty when left out. A test that needs an unknown value
// has to build the object by hand.
Value element(const std::string& value, const std::string& name = "", const std::string& description = "") {
  return Value::object(
      {{"name", Value::string(name)}, {"description", Value::string(description)}, {"value", Value::string(value)}});
}

// A failed encoding is recorded as a non-fatal failure, so the caller's comparison still runs on
// whatever text was written.
std::string json(const qvapi::Any& v) {
  std::string out;
  EXPECT_TRUE(qvapi::appendJsonAny(out, v));
  return out;
}

// The table pins where the notation changes. A number beyond 64 bits goes through a double:
// 999999999999999900000 is below 1e21 and keeps plain digits, while 1000000000000000000000 turns
// into 1e+21. At the small end 0.000001 stays plain and 1e-7 takes an exponent. A fraction also
// forces the double, so 9007199254740993.0 rounds to 9007199254740992 although the same digits
// without ".0" survive. Of two equal keys the last one wins, and any negative zero becomes 0.
TEST(JsonNormalisation, CanonicalText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({ "b": 1.50, "a": [ true ] })", R"({"a":[true],"b":1.5})"},
      {"1.0", "1"},
      {"1e2", "100"},
      {"1.50", "1.5"},
      {" 42", "42"},
      {"1e21", "1e+21"},
      {"1000000000000000000000", "1e+21"},
      {"999999999999999900000", "999999999999999900000"},
      {"1e-7", "1e-7"},
      {"0.000001", "0.000001"},
      {"0.00000015", "1.5e-7"},
      {"-2.50E+3", "-2500"},
      {"12345678901234567891", "12345678901234567891"},  // 64-bit whole numbers keep every digit
      {"9007199254740993", "9007199254740993"},
      {"[-9223372036854775807, 9007199254740993.0]", "[-9223372036854775807,9007199254740992]"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"0.1", "0.1"},
      // Found by fuzz_variations: "-0e1" became "-0", which normalised again to "0".
      {"-0e1", "0"},
      {"[-0, -0.0, 0e5]", "[0,0,0]"},
      {"[1.10, 2e0]", "[1.1,2]"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"({"z":{"y":1,"x":[{"b":0,"a":0}]}})", R"({"z":{"x":[{"a":0,"b":0}],"y":1}})"},
      {R"("<a> & b")", R"("\u003ca\u003e \u0026 b")"},
      {"\"line\\u2028para\\u2029\"", R"("line\u2028para\u2029")"},
      {R"("tab\tnl\ncr\r\u0001 \"q\" \\")", R"("tab\tnl\ncr\r\u0001 \"q\" \\")"},
      {R"("\u00e9")", "\"\xc3\xa9\""},
      {"true", "true"},
      {"null", "null"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Each case needs both checks: a text that is not JSON comes back with an error, and only a
    // missing error makes the returned text meaningful.
    auto [out, err] = normalizeJson(c.in);
    EXPECT_FALSE(err) << c.in << ": " << err.value_or("");
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(JsonNormalisation, NotJsonKeepsTheConfiguredText) {
  // These fail for different reasons: "1 2" and "{"a":1}}" hold a valid value followed by
  // something more, "1e400" overflows a double, and "TRUE" and "NaN" are not JSON words. In each
  // case the error must be raised while the state conversion falls back to the input, unchanged.
  for (std::string text : {"hello", "{not json", "TRUE", "1e400", "1 2", "{\"a\":1}}", "NaN"}) {
    EXPECT_TRUE(normalizeJson(text).second) << text;
    EXPECT_EQ(normalizeVariationValue(Value::string(text)), text);
  }
}

// The match is exact, so a capital letter, a leading blank or an empty text is refused like an
// unknown word.
TEST(VariationValidation, Type) {
  for (std::string ok : {"boolean", "string", "number", "json"})
    EXPECT_TRUE(validateVariationType(Value::string(ok), "variation_type").errors.empty()) << ok;
  for (std::string bad : {"Boolean", "", " json", "int"}) {
    auto r = validateVariationType(Value::string(bad), "variation_type");
    // Fatal for this test on purpose of the next lines: errors[0] may be read only once there is
    // known to be exactly one error.
    ASSERT_EQ(r.errors.size(), 1u) << bad;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.errors[0], "\"variation_type\" contains an invalid value \"" + bad +
                               "\". Valid values are \"boolean\", \"string\", \"number\", or \"json\"");
  }
}

// Surrounding white space is dropped before the text is examined and quoted, so "  {"a":  " with a
// newline is reported as {"a":. Only a leading brace raises the question of JSON, which is why the
// equally broken "[1," gives no warning.
TEST(VariationValidation, ValueWarnsOnBrokenJsonOnly) {
  struct Case {
    std::string value;
    std::vector<std::string> warnings;
  } cases[] = {
      {"{not json", {R"("variations.0.value" starts with a '{' but is not valid JSON. received: "{not json")"}},
      {"  {\"a\":  \n", {R"("variations.0.value" starts with a '{' but is not valid JSON. received: "{\"a\":")"}},
      // A no-break space and an ideographic space are white space too.
      {"\xc2\xa0{x\xe3\x80\x80", {R"("variations.0.value" starts with a '{' but is not valid JSON. received: "{x")"}},
      {" {\"a\": 1} ", {}},
      {"maybe", {}},
      {"abc", {}},
      {"[1,", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto r = validateVariationValue(Value::string(c.value), "variations.0.value");
    EXPECT_EQ(r.warnings, c.warnings) << c.value;
    EXPECT_TRUE(r.errors.empty()) << c.value;
  }
}

// The boolean builder sends true for "true" and false for "TRUE" and "maybe", without an error;
// refusing such texts is left to variationValueDiagnostics. For numbers, too small a value such as
// 1e-400 becomes 0, but too large a one is an error. "info" shows that a text merely beginning
// with "inf" is a syntax error, not an infinity. A json variation takes an object or null, not an
// array or a bare number.
TEST(VariationBuilders, ValuesAndErrors) {
  struct Case {
    std::string type, text;
    std::string sent;   // JSON of the value, when built
    std::string error;  // otherwise
  } cases[] = {
      {"boolean", "true", "true", ""},
      {"boolean", "TRUE", "false", ""},
      {"boolean", "maybe", "false", ""},
      {"string", "hello", R"("hello")", ""},
      {"string", "", R"("")", ""},
      {"number", "1.5", "1.5", ""},
      {"number", "+2", "2", ""},
      {"number", "-0.25", "-0.25", ""},
      {"number", ".5", "0.5", ""},
      {"number", "1e21", "1e+21", ""},
      {"number", "1e-400", "0", ""},
      {"number", "abc", "", R"("abc" is an invalid number variation value. invalid syntax)"},
      {"number", "", "", R"("" is an invalid number variation value. invalid syntax)"},
      {"number", "1.5x", "", R"("1.5x" is an invalid number variation value. invalid syntax)"},
      {"number", "1e400", "", R"("1e400" is an invalid number variation value. value out of range)"},
      {"number", "-1e400", "", R"("-1e400" is an invalid number variation value. value out of range)"},
      {"number", "inf", "",
       R"("inf" is an invalid number variation value. infinity and not-a-number cannot be sent as JSON)"},
      {"number", "-Infinity", "",
       R"("-Infinity" is an invalid number variation value. infinity and not-a-number cannot be sent as JSON)"},
      {"number", "info", "", R"("info" is an invalid number variation value. invalid syntax)"},
      {"number", "NaN", "",
       R"("NaN" is an invalid number variation value. infinity and not-a-number cannot be sent as JSON)"},
      {"json", R"({"b":[1,2],"a":"x"})", R"({"a":"x","b":[1,2]})", ""},
      {"json", "null", "null", ""},
      {"json", "[1,2]", "", R"("[1,2]" is an invalid json variation value. expected a JSON object, got array)"},
      {"json", "42", "", R"("42" is an invalid json variation value. expected a JSON object, got number)"},
  };
  for (const auto& c : cases) {
    // Going through the list conversion rather than the single builders also covers the choice of
    // builder by type and the copying of name and description.
    auto [variations, err] = variationsFromSchemaData(Value::list({element(c.text, "n", "d")}), c.type);
    if (!c.error.empty()) {
      EXPECT_EQ(err.value_or("<none>"), c.error) << c.type << " " << c.text;
      continue;
    }
    // A failed ASSERT leaves the whole test, skipping the remaining rows, whereas a failed EXPECT
    // goes on. The streamed text is evaluated only on failure, so *err is read only when there is
    // an error.
    ASSERT_FALSE(err) << c.type << " " << c.text << ": " << *err;
    ASSERT_EQ(variations.size(), 1u);
    EXPECT_EQ(json(variations[0].Value), c.sent) << c.type << " " << c.text;
    EXPECT_EQ(variations[0].Name, "n");
    EXPECT_EQ(variations[0].Description, "d");
  }
}

// The search is anchored at position 0 and compares only the beginning, so whatever detail the
// JSON reader adds after "parse error" may change without breaking the test.
TEST(VariationBuilders, JsonReaderErrorIsQuoted) {
  auto [v, err] = jsonVariationFromResourceData(element("{not json"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->rfind(R"("{not json" is an invalid json variation value. parse error)", 0), 0u) << *err;
}

// The type name matters only once there is an element to convert: "Boolean" with a capital letter
// passes for an empty list and fails for a list of one.
TEST(VariationBuilders, ListRules) {
  auto [none, noneErr] = variationsFromSchemaData(Value::list({}), "Boolean");
  EXPECT_FALSE(noneErr);
  EXPECT_TRUE(none.empty());
  auto [bad, badErr] = variationsFromSchemaData(Value::list({element("true")}), "Boolean");
  EXPECT_EQ(badErr.value_or(""), R"(invalid variation type: "Boolean")");
  // The first failing element ends the conversion.
  auto [two, twoErr] = variationsFromSchemaData(Value::list({element("1"), element("x"), element("y")}), "number");
  EXPECT_EQ(twoErr.value_or(""), R"("x" is an invalid number variation value. invalid syntax)");
  // An empty list is still a list: the creation body carries [].
  qvapi::FeatureFlagBody body;
  body.Name = "n";
  body.Key = "k";
  // Assigning the empty list is what makes the key appear as [] in the encoded body; the fields
  // not assigned here do not appear in the expected text.
  body.Variations = none;
  std::string out;
  // encodeJson returns an error, so a false result means that it succeeded.
  ASSERT_FALSE(qvapi::encodeJson(body, out));
  EXPECT_EQ(out, "{\"name\":\"n\",\"key\":\"k\",\"variations\":[]}\n");
}

// Name and Description stay unset, as in a reply that carries only a value.
qvapi::Variation withValue(qvapi::Any v) {
  qvapi::Variation out;
  out.Value = std::move(v);
  return out;
}

// Every row is followed by a second variation holding a string. The rows that expect "number",
// "json" or "boolean" therefore also show that later values are not consulted.
TEST(VariationReadBack, TypeFromFirstValue) {
  struct Case {
    qvapi::Any first;
    std::string type, error;
  } cases[] = {
      {1.5, "number", ""},
      {"x", "string", ""},
      {qvapi::Any::object({{"a", 1}}), "json", ""},
      {false, "boolean", ""},
      {qvapi::Any::array({1}), "", R"(unknown variation type: "array")"},
      {nullptr, "", "nil variation value: <nil>"},
  };
  for (const auto& c : cases) {
    auto [type, err] = variationsToVariationType({withValue(c.first), withValue("later")});
    EXPECT_EQ(type, c.type) << c.first.dump();
    EXPECT_EQ(err.value_or(""), c.error) << c.first.dump();
  }
  // With no variations there is no first value to decide from, which is an error and not an empty
  // type.
  EXPECT_TRUE(variationsToVariationType({}).second);
}

// Numbers are written in plain decimal whatever their size, so 1e21 becomes 22 digits and 1.5e-7
// becomes 0.00000015. Under "json" the value is encoded again, so a string keeps its quotes and
// members are sorted. Null gives the empty text under both "string" and "json", and an array under
// "string" does too.
TEST(VariationReadBack, Texts) {
  struct Case {
    qvapi::Any value;
    std::string type, text;
  } cases[] = {
      {1e21, "number", "1000000000000000000000"},
      {1.5e-7, "number", "0.00000015"},
      {2.0, "number", "2"},
      {-0.5, "number", "-0.5"},
      {123456.789, "number", "123456.789"},
      {true, "boolean", "true"},
      {"hello", "string", "hello"},
      {nullptr, "string", ""},
      {qvapi::Any::array({1}), "string", ""},
      {qvapi::Any::parse(R"({"b":1.50,"a":"<"})"), "json", R"({"a":"\u003c","b":1.5})"},
      {"text", "json", R"("text")"},
      {nullptr, "json", ""},
  };
  for (const auto& c : cases) {
    qvapi::Variation v = withValue(c.value);
    v.Name = "n";
    auto [list, err] = variationsToResourceData({v}, c.type);
    ASSERT_FALSE(err) << *err;
    ASSERT_EQ(list.asList().size(), 1u);
    EXPECT_EQ(list.asList()[0].get("value").asString(), c.text) << c.value.dump();
    EXPECT_EQ(list.asList()[0].get("name").asString(), "n");
    // Description was never set on the record, and it must read back as an empty text and not as
    // null.
    EXPECT_EQ(list.asList()[0].get("description").asString(), "");
  }
}

// What the plan stores for a configured text must equal what read stores for the value the
// service returns, after the state conversion the framework applies to both, or plans never settle.
TEST(VariationReadBack, PlanAndReadAgreeByteForByte) {
  // The rows include the ends of the double range, 5e-324 and 1.7976931348623157e308, and texts
  // with blanks around them: " 42 " is trimmed for a number, while " 42" must keep its blank for a
  // string.
  struct Case {
    std::string type, configured;
  } cases[] = {
      {"number", "1.50"},
      {"number", "1.5"},
      {"number", "1e21"},
      {"number", "1000000000000000000000"},
      {"number", "1e-7"},
      {"number", "0.1"},
      {"number", "100"},
      {"number", "-3.25e-5"},
      {"number", "5e-324"},
      {"number", "1.7976931348623157e308"},
      {"number", " 42 "},
      {"json", R"({ "b": 1.50, "a": [true] })"},
      {"json", R"({"n":1e21,"s":"<&>","u":"\u2028"})"},
      {"json", R"({"big":123456789012345678901234567890})"},
      {"string", "hello"},
      {"string", " 42"},
      {"string", R"({"b":1,"a":2})"},
      {"boolean", "true"},
      {"boolean", "false"},
  };
  for (const auto& c : cases) {
    // Only number and json texts take the normal form, so the test applies the conversion to
    // exactly those types, on the planned side here and on the read side below.
    const bool normalised = c.type == "number" || c.type == "json";
    std::string planned = normalised ? normalizeVariationValue(Value::string(c.configured)) : c.configured;
    auto [sent, err] = variationsFromSchemaData(Value::list({element(planned)}), c.type);
    ASSERT_FALSE(err) << c.configured << ": " << *err;
    // The service's reply: the value travels as JSON text and is decoded again.
    qvapi::FeatureFlag reply;
    // Passing through JSON text makes the decoder choose each value's type again, as it would for
    // a real reply, instead of comparing the record that was sent with itself.
    std::string wire = "{\"variations\":[{\"value\":" + json(sent[0].Value) + "}]}";
    ASSERT_FALSE(qvapi::decodeJson(wire, reply)) << wire;
    auto [type, typeErr] = variationsToVariationType(reply.Variations);
    ASSERT_FALSE(typeErr) << *typeErr;
    // The type is worked out from the reply alone, so a value decoded as another kind would be
    // caught here.
    EXPECT_EQ(type, c.type);
    auto [read, readErr] = variationsToResourceData(reply.Variations, type);
    ASSERT_FALSE(readErr) << *readErr;
    const Value& readText = read.asList()[0].get("value");
    // The read text is normalised as well because the two sides may spell a number differently.
    // For a configured 1e21 the plan holds 1e+21, reading writes 1000000000000000000000, and
    // normalising that gives 1e+21 again.
    EXPECT_EQ(normalised ? normalizeVariationValue(readText) : readText.asString(), planned)
        << c.type << " " << c.configured;
  }
}

// Through the framework's plan and state: a string value stays as written, byte for byte; only
// number and json values take their normal form, and whole numbers keep every digit past 2^53.
TEST(VariationReadBack, OnlyNumberAndJsonValuesAreNormalised) {
  // Unlike the round trip above, this test does not call normalizeVariationValue itself. The
  // schemas have to bring about the conversion, both in the plan and in the state.
  const plugin::SchemaMap schema =
      plugin::withImplicitId({{"variation_type", variationTypeSchema()}, {"variations", variationsSchema()}});
  struct Case {
    std::string type, configured, planned, sent;
  } cases[] = {
      {"string", "1.10", "1.10", R"("1.10")"},
      {"string", "2.0", "2.0", R"("2.0")"},
      {"string", "1e3", "1e3", R"("1e3")"},
      {"string", R"({ "b": 1 })", R"({ "b": 1 })", R"("{ \"b\": 1 }")"},
      {"number", "1.10", "1.1", "1.1"},
      {"number", "1e3", "1000", "1000"},
      {"number", "9007199254740993", "9007199254740993", "9007199254740993"},
      {"number", "-9223372036854775807", "-9223372036854775807", "-9223372036854775807"},
      {"json", R"({"id": 9007199254740993, "x": 1.50})", R"({"id":9007199254740993,"x":1.5})",
       R"({"id":9007199254740993,"x":1.5})"},
  };
  for (const auto& c : cases) {
    Value config = Value::object({{"variation_type", Value::string(c.type)},
                                  {"variations", Value::list({element(c.configured), element(c.configured)})}});
    ASSERT_FALSE(plugin::conformObject(schema, config, config));
    // The null prior value makes this the plan of a new resource, so the planned text comes from
    // the configuration alone.
    Value planned = plugin::planResourceChange(schema, Value::null(), config).planned;
    EXPECT_EQ(planned.get("variations").asList()[0].get("value"), Value::string(c.planned))
        << c.type << " " << c.configured;
    plugin::ResourceData d(&schema, Value::null(), planned);
    auto [sent, err] = variationsFromResourceData(d);
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(json(sent[0].Value), c.sent) << c.type << " " << c.configured;
    // What a read of the service's reply writes is what the plan held.
    qvapi::FeatureFlag reply;
    ASSERT_FALSE(qvapi::decodeJson("{\"variations\":[{\"value\":" + json(sent[0].Value) + "}]}", reply));
    auto [read, readErr] = variationsToResourceData(reply.Variations, c.type);
    ASSERT_FALSE(readErr) << *readErr;
    d.setId("p/f");
    ASSERT_FALSE(d.set("variations", read));
    // The comparison is with the planned text, not with what variationsToResourceData returned, so
    // it covers the conversion on the way into the state too.
    EXPECT_EQ(d.state().get("variations").asList()[0].get("value"), Value::string(c.planned))
        << c.type << " " << c.configured;
  }
  // Not yet known whether the value is JSON: a text the normal form would change is unknown.
  Value config = Value::object(
      {{"variation_type", Value::unknown()}, {"variations", Value::list({element("1.10"), element("on")})}});
  ASSERT_FALSE(plugin::conformObject(schema, config, config));
  Value planned = plugin::planResourceChange(schema, Value::null(), config).planned;
  // "1.10" would stay as it is for a string flag but become 1.1 for a number flag, so neither can
  // be promised yet. "on" is not JSON and stays the same under either rule, so it can already be
  // planned.
  EXPECT_TRUE(planned.get("variations").asList()[0].get("value").isUnknown());
  EXPECT_EQ(planned.get("variations").asList()[1].get("value"), Value::string("on"));
}

// ResourceData is given the address of this map, so callers keep the result in a local variable
// that outlives the data object.
plugin::SchemaMap flagVariationSchema() {
  return plugin::withImplicitId({{"variation_type", variationTypeSchema()}, {"variations", variationsSchema()}});
}

// Values carry the prefix but names depend only on the index, so two states built with "old" and
// "new" differ in every value while sharing their names. A count of 0 gives an empty list, not a
// null one.
Value flagState(int count, const std::string& prefix) {
  Value::List items;
  for (int i = 0; i < count; ++i) items.push_back(element(prefix + std::to_string(i), "v" + std::to_string(i)));
  return Value::object(
      {{"id", Value::string("p/f")}, {"variation_type", Value::string("string")}, {"variations", Value::list(items)}});
}

// An operation without a value is shown as null, which is why the expected removals end in "null".
std::vector<std::string> opTexts(const std::vector<qvapi::PatchOperation>& ops) {
  std::vector<std::string> out;
  for (const auto& op : ops) out.push_back(op.Op + " " + op.Path + " " + json(qvapi::toAny(op.Value)));
  return out;
}

// Removing an element shifts those behind it. Going from 4 to 2 by removing index 2 first would
// move the old index 3 down to 2, and the next removal would miss it. An empty description is sent
// as "" in a replacement, to overwrite the old text, but is left out of an added object.
TEST(VariationPatches, RemovalsFirstThenReplacementsThenAdds) {
  struct Case {
    int prior, planned;
    std::vector<std::string> ops;
  } cases[] = {
      {4,
       2,
       {"remove /variations/3 null", "remove /variations/2 null", R"(replace /variations/0/value "new0")",
        R"(replace /variations/0/name "v0")", R"(replace /variations/0/description "")",
        R"(replace /variations/1/value "new1")", R"(replace /variations/1/name "v1")",
        R"(replace /variations/1/description "")"}},
      {2,
       4,
       {R"(replace /variations/0/value "new0")", R"(replace /variations/0/name "v0")",
        R"(replace /variations/0/description "")", R"(replace /variations/1/value "new1")",
        R"(replace /variations/1/name "v1")", R"(replace /variations/1/description "")",
        R"(add /variations/2 {"name":"v2","value":"new2"})", R"(add /variations/3 {"name":"v3","value":"new3"})"}},
      {5,
       2,
       {"remove /variations/4 null", "remove /variations/3 null", "remove /variations/2 null",
        R"(replace /variations/0/value "new0")", R"(replace /variations/0/name "v0")",
        R"(replace /variations/0/description "")", R"(replace /variations/1/value "new1")",
        R"(replace /variations/1/name "v1")", R"(replace /variations/1/description "")"}},
      {0, 3, {}},
  };
  const plugin::SchemaMap schema = flagVariationSchema();
  for (const auto& c : cases) {
    plugin::ResourceData d(&schema, flagState(c.prior, "old"), flagState(c.planned, "new"));
    auto [ops, err] = variationPatchesFromResourceData(d);
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(opTexts(ops), c.ops) << c.prior << " -> " << c.planned;
  }
}

TEST(VariationPatches, ConversionErrorsComeBack) {
  const plugin::SchemaMap schema = flagVariationSchema();
  // The prefix "1" gives the values "10" and "11", which are valid numbers once the type is
  // changed below. That leaves "NaN" in the planned list as the only text that can fail.
  Value prior = flagState(2, "1");
  prior.setField("variation_type", Value::string("number"));
  Value planned = prior;
  planned.setField("variations", Value::list({element("1"), element("NaN")}));
  plugin::ResourceData d(&schema, prior, planned);
  EXPECT_EQ(variationPatchesFromResourceData(d).second.value_or(""),
            R"("NaN" is an invalid number variation value. infinity and not-a-number cannot be sent as JSON)");
}

// A value the flag's type cannot carry is refused at its path before anything is sent.
TEST(VariationValidation, ValuesTheTypeCannotCarry) {
  // Each row needs two values, because the failure message at the end prints both. The bad one
  // sits at index 0 or 1 to show that the reported path follows its position. "TRUE" is refused
  // here although the boolean builder would turn it into false, and a string flag accepts the same
  // texts without complaint.
  struct Case {
    std::string type;
    std::vector<std::string> values;
    std::vector<std::string> errors;
  } cases[] = {
      {"boolean", {"true", "false"}, {}},
      {"boolean", {"true", "TRUE"}, {"\"variations.1.value\" must be true or false for a boolean flag, got \"TRUE\""}},
      {"boolean", {"yes", "false"}, {"\"variations.0.value\" must be true or false for a boolean flag, got \"yes\""}},
      {"number", {"1e21", "0.5"}, {}},
      {"number",
       {"1", "1.5x"},
       {"\"variations.1.value\": \"1.5x\" is an invalid number variation value. invalid syntax"}},
      {"number",
       {"inf", "2"},
       {"\"variations.0.value\": \"inf\" is an invalid number variation value. infinity and not-a-number cannot be "
        "sent as JSON"}},
      {"json", {R"({"a":1})", "{}"}, {}},
      {"json",
       {R"({"a":1})", "[1]"},
       {"\"variations.1.value\": \"[1]\" is an invalid json variation value. expected a JSON object, got array"}},
      {"string", {"TRUE", "1.5x"}, {}},
  };
  for (const auto& c : cases) {
    Value::List list;
    for (const auto& v : c.values) list.push_back(element(v));
    std::vector<std::string> errors;
    for (const auto& d : variationValueDiagnostics(Value::string(c.type), Value::list(list))) {
      EXPECT_EQ(d.severity, plugin::Diagnostic::Severity::Error);
      // The path is optional, so its presence is asserted before it is dereferenced. Its three
      // steps are the list, the index and the value attribute.
      ASSERT_TRUE(d.attribute);
      EXPECT_EQ(d.attribute->size(), 3u);
      EXPECT_EQ((*d.attribute)[2], plugin::PathStep::attr("value"));
      errors.push_back(d.summary);
    }
    EXPECT_EQ(errors, c.errors) << c.type << " " << c.values[0] << " " << c.values[1];
  }
  // Unknowns pass: the type, the list, or one value.
  EXPECT_TRUE(variationValueDiagnostics(Value::unknown(), Value::list({element("TRUE")})).empty());
  EXPECT_TRUE(variationValueDiagnostics(Value::string("boolean"), Value::unknown()).empty());
  // Only the value is unknown while the element itself is known, so the check has to skip single
  // values as well as whole lists.
  Value unknownValue =
      Value::object({{"name", Value::string("")}, {"description", Value::string("")}, {"value", Value::unknown()}});
  EXPECT_TRUE(variationValueDiagnostics(Value::string("number"), Value::list({unknownValue})).empty());
}

// Every spelling of a number keeps one text, and so does the read of the value the service
// returns: numbers compare by value.
TEST(VariationReadBack, NumbersCompareByValue) {
  // The served double stands for what the service returns. For 1e21, reading gives the 22-digit
  // text, which normalises to 1e+21, and each configured spelling, including the one with blanks,
  // must arrive at that same text.
  struct Case {
    std::vector<std::string> texts;
    double served;
  } cases[] = {
      {{"1e21", "1E21", "1e+21", "1000000000000000000000", " 1e21 "}, 1e21},
      {{"1e-7", "0.0000001", "1.0e-7"}, 1e-7},
      {{"100", "1e2", "100.0"}, 100},
      {{"-2.50E+3", "-2500"}, -2500},
  };
  for (const auto& c : cases) {
    qvapi::Variation served;
    served.Value = c.served;
    auto [read, err] = variationsToResourceData({served}, "number");
    ASSERT_FALSE(err);
    const std::string kept = normalizeVariationValue(read.asList()[0].get("value"));
    for (const auto& t : c.texts) EXPECT_EQ(normalizeVariationValue(Value::string(t)), kept) << t;
  }
}

}  // namespace
}  // namespace quorvel

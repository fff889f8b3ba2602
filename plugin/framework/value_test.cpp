/*
 * Checks the value codecs, set ordering and the Value type by exact results. Most codec tests pass
 * bytes, JSON text or built values through the encoders and decoders together with a Type, and
 * read the decoded value from an out parameter. A decode returns an empty optional on success, so
 * ASSERT_FALSE around one means it worked and has_value() means it was refused. The other tests
 * pin how sets are ordered and compared, what accessors return on temporaries, and the type JSON a
 * schema implies.
 */
#include "plugin/framework/value.h"
#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/set_hash.h"

#include <type_traits>

#include <gtest/gtest.h>

namespace plugin {
namespace {

// Reads each byte as unsigned, since a negative char would index before the digit table. Byte 0xc0
// gives d[12] and d[0], so "c0".
std::string hex(const std::string& b) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The form follows the value, not just the type: under the one number type, 5 fits in a single
// byte, 300 (0x012c) takes the cd prefix and two bytes, high byte first, and 0.5 goes out as an
// eight-byte double.
TEST(MsgpackCodec, EncodesScalarsAsTheHostExpects) {
  struct Case {
    Value v;
    Type t;
    std::string hex;
  } cases[] = {
      {Value::null(), Type::string(), "c0"},
      {Value::unknown(), Type::string(), "d40000"},
      {Value::boolean(true), Type::boolean(), "c3"},
      {Value::integer(5), Type::number(), "05"},
      {Value::integer(-1), Type::number(), "ff"},
      {Value::integer(300), Type::number(), "cd012c"},
      {Value::floating(0.5), Type::number(), "cb3fe0000000000000"},
      {Value::string("ab"), Type::string(), "a26162"},
      {Value::strings({"a"}), Type::list(Type::string()), "91a161"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(encodeMsgpack(c.v, c.t)), c.hex) << c.v.debugString();
}

TEST(MsgpackCodec, ObjectsCarryEveryAttributeIncludingNulls) {
  Type t = Type::object({{"a", Type::string()}, {"b", Type::number()}});
  // The value has no entry for "b". The encoder must take its attributes from the type, otherwise
  // the map header would say one instead of two.
  Value v = Value::object({{"a", Value::string("x")}});
  // map of 2: "a" -> "x", "b" -> nil
  EXPECT_EQ(hex(encodeMsgpack(v, t)), "82a161a178a162c0");
}

TEST(MsgpackCodec, RoundTripsNestedValues) {
  Type t = Type::object({{"tags", Type::set(Type::string())},
                         {"n", Type::number()},
                         {"m", Type::map(Type::boolean())},
                         {"blocks", Type::list(Type::object({{"k", Type::string()}}))}});
  // Value::strings builds a list although the type of "tags" is a set. The final comparison still
  // holds, because a list compared with a set counts as a set.
  Value v = Value::object({{"tags", Value::strings({"x", "y"})},
                           {"n", Value::floating(1.25)},
                           {"m", Value::map({{"on", Value::boolean(true)}})},
                           {"blocks", Value::list({Value::object({{"k", Value::unknown()}})})}});
  Value back;
  ASSERT_FALSE(decodeMsgpack(encodeMsgpack(v, t), t, back));
  EXPECT_EQ(back, v);
}

TEST(MsgpackCodec, AcceptsEveryNumberWidthAndDecimalStrings) {
  Value out;
  // The length is given because the bytes contain zeros, at the first of which a plain C string
  // would end. The double 10.0 is whole, so it comes back as an integer.
  ASSERT_FALSE(decodeMsgpack(std::string("\xcb\x40\x24\x00\x00\x00\x00\x00\x00", 9), Type::number(), out));
  EXPECT_EQ(out.asInt(), 10);
  EXPECT_TRUE(out.asNumber().isInt);
  // The literal is split after the header byte: written together, the digit 1 would be read as
  // part of the hex escape.
  ASSERT_FALSE(decodeMsgpack(std::string("\xa3"
                                         "1.5",
                                         4),
                             Type::number(), out));
  EXPECT_EQ(out.asDouble(), 1.5);
  // Any extension, refined unknowns included, is unknown.
  ASSERT_FALSE(decodeMsgpack(std::string("\xc7\x03\x0c\x81\x01\xc3", 6), Type::string(), out));
  EXPECT_TRUE(out.isUnknown());
}

TEST(MsgpackCodec, MalformedInputIsAnErrorNotACrash) {
  Type t = Type::object({{"a", Type::string()}});
  // The first five inputs are a map cut off inside its first key, the byte msgpack never uses, an
  // array lacking its second element, a number where "a" needs a string, and a map with a number
  // for a key.
  for (std::string bad : {std::string("\x82\xa1", 2), std::string("\xc1"), std::string("\x92\x01"),
                          std::string("\x81\xa1\x61\x05"), std::string("\x81\x01\xa1\x61"),
                          // headers claiming billions of elements (found by fuzz_value_codec: the
                          // unpacker reserved room for all of them before reading one)
                          std::string("\xdf\x61\x63\x63\x65\x73\x73\x01"), std::string("\xdd\xff\xff\xff\xff\xc0")}) {
    Value out;
    EXPECT_TRUE(decodeMsgpack(bad, t, out).has_value()) << hex(bad);
  }
}

TEST(JsonCodec, DropsAttributesTheSchemaNoLongerHas) {
  Type t = Type::object({{"name", Type::string()}, {"ttl", Type::number()}});
  Value out;
  ASSERT_FALSE(decodeJson(R"({"name":"x","ttl":5,"old":true})", t, out));
  EXPECT_EQ(out.get("name").asString(), "x");
  EXPECT_EQ(out.get("ttl").asInt(), 5);
  // Looks in the map itself, where count tells a dropped key from one kept as null.
  EXPECT_EQ(out.asMap().count("old"), 0u);
  EXPECT_TRUE(decodeJson("{\"name\":", t, out).has_value());
  // Only unknown names are forgiven. A known attribute of the wrong shape, here an object for a
  // string, is still an error.
  EXPECT_TRUE(decodeJson(R"({"name":{"a":1}})", t, out).has_value());
}

// Found by fuzz_value_codec: an object that leaves out an attribute decoded to a value that
// differed from its own re-encoding (which writes the attribute as null).
TEST(Codecs, DecodedObjectsCarryEveryAttribute) {
  Type t = Type::object({{"name", Type::string()}, {"ttl", Type::number()}});
  const Value full = Value::object({{"name", Value::string("x")}, {"ttl", Value::null()}});
  Value fromMsgpack;
  // The map has "name" and "old" but no "ttl", so one decode must both add a null and drop an
  // entry.
  ASSERT_FALSE(decodeMsgpack(std::string("\x82\xa4name\xa1x\xa3old\xc3", 13), t, fromMsgpack));
  EXPECT_EQ(fromMsgpack, full);
  Value again;
  ASSERT_FALSE(decodeMsgpack(encodeMsgpack(fromMsgpack, t), t, again));
  EXPECT_EQ(again, fromMsgpack);
  Value fromJson;
  ASSERT_FALSE(decodeJson(R"({"name":"x"})", t, fromJson));
  EXPECT_EQ(fromJson, full);
}

TEST(Codecs, InvalidUtf8AndHugeNumbersNeverCrash) {
  Value s;
  ASSERT_FALSE(decodeMsgpack(std::string("\xa1\xc9", 2), Type::string(), s));  // one stray byte
  EXPECT_EQ(encodeJson(s, Type::string()), "\"\xef\xbf\xbd\"");                // U+FFFD
  EXPECT_EQ(s.debugString(), "\"\xef\xbf\xbd\"");
  // 2^64 is no integer: it travels as a float, reads as the largest integer, and an integer
  // attribute refuses it.
  Value big;
  ASSERT_FALSE(decodeMsgpack(std::string("\xcb\x43\xf0\x00\x00\x00\x00\x00\x00", 9), Type::number(), big));
  EXPECT_EQ(hex(encodeMsgpack(big, Type::number())), "cb43f0000000000000");
  EXPECT_EQ(big.asInt(), INT64_MAX);
  // The low end clamps as well. A plain cast of such a double to int64_t would be undefined
  // behaviour.
  EXPECT_EQ(Value::floating(-1e300).asInt(), INT64_MIN);
  Value out;
  EXPECT_EQ(conformToSchema(Schema{.type = ValueType::Int}, big, out),
            "number 18446744073709551616 is out of range for an integer");
  // The same value passes as a Float, so the refusal above depends on the declared type.
  EXPECT_FALSE(conformToSchema(Schema{.type = ValueType::Float}, big, out));
  // JSON integers beyond int64 keep their magnitude.
  ASSERT_FALSE(decodeJson("18446744073709551615", Type::number(), out));
  // The literal itself rounds to 2^64, the nearest double, so this checks the magnitude and not
  // the last digit.
  EXPECT_EQ(out.asDouble(), 18446744073709551615.0);
}

// Host values nested far deeper than any schema: each decode ends in an error, never in a
// stack overflow (msgpack's own reader and the walks over the value are bounded).
TEST(Codecs, DeepValuesAreRefused) {
  Type deepType = Type::string();
  // The data of the third case fits this type at each level, which leaves its depth as the reason
  // for the refusal.
  for (int i = 0; i < 70; ++i) deepType = Type::list(deepType);
  const std::string deepMsgpack = std::string(70, '\x91') + "\xa1x";
  struct Case {
    const char* name;
    Type type;
    std::string msgpack, json;
  } cases[] = {
      {"a million arrays for a string", Type::string(), std::string(1 << 20, '\x91'),
       std::string(1 << 20, '[') + std::string(1 << 20, ']')},
      {"a million maps for an object", Type::object({{"a", Type::string()}}),
       [] {
         // Each round opens a map of one whose value is the next map. The nil after the loop
         // completes the innermost, so the bytes are well formed and 262144 levels deep.
         std::string m;
         for (int i = 0; i < (1 << 18); ++i) m += "\x81\xa1\x61";
         return m + "\xc0";
       }(),
       [] {
         std::string j;
         for (int i = 0; i < (1 << 18); ++i) j += "{\"a\":";
         return j + "null" + std::string(1 << 18, '}');
       }()},
      {"a list type 70 deep", deepType, deepMsgpack, std::string(70, '[') + "\"x\"" + std::string(70, ']')},
  };
  for (const auto& c : cases) {
    Value out;
    EXPECT_TRUE(decodeMsgpack(c.msgpack, c.type, out).has_value()) << c.name;
    EXPECT_TRUE(decodeJson(c.json, c.type, out).has_value()) << c.name;
  }
}

TEST(SetHash, IsCrc32AndListsByDecimalText) {
  EXPECT_EQ(hashString("a"), 3904355907);  // CRC-32 of "a"
  Schema tags;
  tags.type = ValueType::Set;
  tags.elem = elemOf(Schema{});
  // Order by the decimal text of the hash, not by number, duplicates dropped.
  Value s = canonicalSet(tags, Value::strings({"b", "a", "c", "a"}));
  std::vector<std::string> expected = {"b", "a", "c"};
  // The comparator goes through to_string because text order differs from number order: "10" sorts
  // before "9".
  std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
    return std::to_string(hashString(x)) < std::to_string(hashString(y));
  });
  EXPECT_EQ(s.asStrings(), expected);
  EXPECT_EQ(s.asStrings().size(), 3u);
}

TEST(Value, AccessorsOnATemporaryReturnCopies) {
  // Each temporary below owns the only reference to its list; a reference into it would dangle.
  auto make = [] { return Value::object({{"l", Value::list({Value::string("a"), Value::string("b")})}}); };
  std::vector<std::string> seen;
  // Before C++23 a range-for keeps alive only the final result, here that of asList(). The object
  // from make() is gone before the first round, so the loop needs a list of its own.
  for (const auto& e : make().get("l").asList()) seen.push_back(e.asString());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  // Binding a returned copy to a const reference extends its life to that of s. A reference into
  // the temporary would get no such extension.
  const auto& s = Value::string("kept").asString();
  EXPECT_EQ(s, "kept");
  static_assert(std::is_same_v<decltype(Value().asList()), Value::List>);
  static_assert(std::is_same_v<decltype(std::declval<const Value&>().asList()), const Value::List&>);
}

TEST(Value, SetsCompareWithoutRegardToOrder) {
  Value set = Value::set({Value::string("a"), Value::string("b")});
  EXPECT_EQ(set, Value::set({Value::string("b"), Value::string("a")}));
  EXPECT_EQ(set, Value::strings({"b", "a"}));  // a list compared with a set counts as a set
  EXPECT_NE(set, Value::strings({"a"}));
  // This list is as long as the set and each of its elements is in the set, so comparing sizes and
  // looking up one side only would wrongly call them equal.
  EXPECT_NE(set, Value::strings({"a", "a"}));
  EXPECT_NE(Value::strings({"a", "b"}), Value::strings({"b", "a"}));  // lists keep their order
  // Nested sets too.
  EXPECT_EQ(Value::object({{"s", set}}), Value::object({{"s", Value::strings({"b", "a"})}}));
}

TEST(SchemaTypes, ImpliedTypeJson) {
  SchemaMap m;
  m["name"] = Schema{.type = ValueType::String, .required = true};
  m["ttl"] = Schema{.type = ValueType::Int, .optional = true};
  Schema tags{.type = ValueType::Set, .optional = true};
  // A default Schema is a string, as the "tags" entry in the expected JSON shows.
  tags.elem = elemOf(Schema{});
  m["tags"] = tags;
  Schema envs{.type = ValueType::List, .optional = true};
  // Setting elemResource instead of elem makes this a block, and its type becomes a list of
  // objects.
  envs.elemResource = blockOf({{"key", Schema{.type = ValueType::String, .required = true}}});
  m["envs"] = envs;
  // Attributes come out sorted by name, not in the order they were added above, and Int appears as
  // "number".
  EXPECT_EQ(
      impliedType(m).json(),
      R"(["object",{"envs":["list",["object",{"key":"string"}]],"name":"string","tags":["set","string"],"ttl":"number"}])");
  EXPECT_TRUE(m["envs"].isBlock());
}

}  // namespace
}  // namespace plugin

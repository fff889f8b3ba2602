/*
 * Checks that the fast JSON reader and nlohmann's reader lead to the same values. The first test
 * runs a table of documents through JsonTape::read and, where it accepts one, through
 * parseJsonDocument and fromDom as well, then compares the two tapes as text made by describe. The
 * second goes one level up and decodes whole records with decodeJson, pinning field values and
 * exact error messages for repeated keys, surrogate pairs and awkward numbers.
 */
#include "api-client/json_tape.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>

#include "api-client/records.h"

namespace qvapi {
namespace {

// Every kind, value and string byte of a tape, doubles by their bits.
std::string describe(JsonNode j) {
  switch (j.kind()) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return j.boolean() ? "true" : "false";
    case JsonKind::String:
      // The length prefix keeps the text unambiguous when a string holds a comma, a bracket or a
      // NUL.
      return "s" + std::to_string(j.str().size()) + ":" + std::string(j.str());
    case JsonKind::Int:
      return "i" + std::to_string(j.int64());
    case JsonKind::Uint:
      return "u" + std::to_string(j.uint64());
    case JsonKind::Float: {
      char b[40];
      // %a writes the exact value in hexadecimal, so a difference in the last bit shows and -0.0
      // stays distinct from 0.0.
      std::snprintf(b, sizeof b, "f%a", j.float64());
      return b;
    }
    case JsonKind::Array: {
      std::string out = "[";
      j.forEachElement([&](JsonNode e) { out += describe(e) + ","; });
      return out + "]";
    }
    case JsonKind::Object: {
      std::string out = "{";
      // Members are written in tape order, so two objects with the same members in another order
      // do not match.
      j.forEachMember([&](std::string_view k, JsonNode v) {
        out += "s" + std::to_string(k.size()) + ":" + std::string(k) + "=" + describe(v) + ",";
      });
      return out + "}";
    }
  }
  return "?";
}

// The fast reader must read each document as nlohmann's reader does, or leave it to that reader.
TEST(JsonTape, FastReaderAgreesWithTheFullReaderOrStandsAside) {
  // Twenty keys exceed the 16 up to which distinctKeys compares pairs, so both documents reach its
  // sorting branch. In the second, i % 19 gives k0 for i = 0 and again for i = 19: the repeats
  // stand at opposite ends and become neighbours only by sorting.
  std::string manyKeys = "{", repeatedInMany = "{";
  for (int i = 0; i < 20; ++i) {
    manyKeys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    repeatedInMany += (i ? ",\"k" : "\"k") + std::to_string(i % 19) + "\":" + std::to_string(i);
  }
  manyKeys += "}";
  repeatedInMany += "}";
  struct Case {
    std::string name, body;
    bool fast;  // whether the fast reader takes it
  } cases[] = {
      {"a reply",
       R"({"_id":"e2","_links":{"self":{"href":"/api/v2/projects/p1","type":"application/json"}},)"
       R"("environments":[{"key":"production","defaultTtl":0,"secureMode":false,"tags":[]}],"key":"p1","tags":["b"]})",
       true},
      {"numbers of every kind",
       "[0, -0, 1, -2, 3.5, 1e2, 1E-5, -0.0, 0.1, 18446744073709551615, 18446744073709551616,"
       " -9223372036854775808, -9223372036854775809, 1.7976931348623157e308, 5e-324]",
       true},
      {"escapes, an escaped NUL among them", R"(" a\n\t\"\\\/\u00e9\u0000b\u2028")", true},
      {"scalars at the top", " true ", true},
      {"null at the top", "null", true},
      {"many distinct keys", manyKeys, true},
      {"whitespace of every kind", "\t\r\n [ 1 ,\n{ } ] \n", true},
      {"a surrogate pair", R"(["\uD83D\uDE00"])", false},
      {"a lone low surrogate", R"(["\uDC00"])", false},
      {"a repeated key", R"({"a":1,"b":2,"a":3})", false},
      {"a repeated key set to null", R"({"o":{"k":1,"k":null}})", false},
      {"a repeated key among many", repeatedInMany, false},
      {"keys differing in case only", R"({"Key":1,"key":2})", true},
      {"a NUL byte after the document", std::string("{\"a\":1}\0", 8), false},
      {"a NUL byte in a string", std::string("[\"a\0b\"]", 7), false},
      {"a byte order mark", "\xEF\xBB\xBF{}", false},
      {"a number out of range", "[1e999]", false},
      {"a number that underflows", "[1e-400]", false},
      {"deep nesting", std::string(300, '[') + std::string(300, ']'), false},
      {"a tab inside a string", "[\"a\tb\"]", false},
      {"a trailing comma", "[1,]", false},
      {"a leading zero", "[01]", false},
      {"nothing", "", false},
      {"only whitespace", "  ", false},
      {"a cut literal", "nul", false},
      {"trailing text", "[1] x", false},
      {"a missing colon", R"({"a" 1})", false},
  };
  for (const auto& c : cases) {
    JsonTape fast;
    const bool took = fast.read(c.body);
    // Checked apart from the values, because a document wrongly refused would otherwise just be
    // skipped below.
    EXPECT_EQ(took, c.fast) << c.name;
    JsonIn dom;
    error e = parseJsonDocument(c.body, dom);
    if (!took) continue;
    ASSERT_FALSE(e) << c.name << ": the fast reader took what nlohmann refuses: " << e.Error();
    JsonTape full;
    // The tape's strings point into dom, which therefore has to live until describe has run.
    full.fromDom(dom);
    EXPECT_EQ(describe(fast.root()), describe(full.root())) << c.name;
  }
}

// What the fast reader leaves to nlohmann decodes as before: the last of repeated keys counts,
// a number's text in a failure is nlohmann's, and so is the refusal of one out of range.
TEST(JsonTape, DocumentsLeftToTheFullReaderDecodeByItsRules) {
  Project p;
  ASSERT_FALSE(decodeJson(R"({"key":"a","name":"n","key":"b"})", p));
  EXPECT_EQ(p.Key, "b");
  Project cleared;
  ASSERT_FALSE(decodeJson(R"({"key":"a","key":null})", cleared));
  EXPECT_EQ(cleared.Key, "");  // the null is the key's value, and a null leaves a field alone
  // The escape makes read refuse the document; nlohmann joins the two halves into one code point,
  // four bytes in UTF-8.
  Project smile;
  ASSERT_FALSE(decodeJson(R"({"key":"\uD83D\uDE00"})", smile));
  EXPECT_EQ(smile.Key, "\xF0\x9F\x98\x80");
  // None of these fits an int32 field: 4294967296 is 2^32, and 1E2, though whole in value, is a
  // Float because of its exponent. The expected message takes nlohmann's spelling, so 1E2 appears
  // as 100.0.
  for (const char* number : {"1.5", "1E2", "4294967296", "-0.0", "18446744073709551616"}) {
    FeatureFlag f;
    error e = decodeJson(std::string(R"({"_version":)") + number + "}", f);
    ASSERT_TRUE(e) << number;
    EXPECT_EQ(e.Error(), "json: cannot unmarshal number " + JsonIn::parse(number).dump() +
                             " into FeatureFlag._version of type int32");
  }
  // The name comes before the bad number, so a decoder that filled fields while still parsing
  // would leave "n" behind.
  FeatureFlag huge;
  error e = decodeJson(R"({"name":"n","creationDate":1e999})", huge);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Error(), "number overflow parsing '1e999'");
  EXPECT_EQ(huge.Name, "");  // refused as a whole
}

}  // namespace
}  // namespace qvapi

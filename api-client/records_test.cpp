/*
 * Runs records through the generic Codec machinery in both directions and compares the exact text
 * or field values that come out. Values are built in place or decoded from literals, then pass
 * through encodeJson, decodeJson, encodeXml, decodeXml or toString; a few checks call
 * appendJsonString or parseJsonDocument directly. Most tests are tables whose loop names the
 * failing case, so a new rule usually needs just one more row. Expected texts are byte-exact, so
 * changing a record's field order, key or presence rule breaks them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "api-client/records.h"
#include "api-client/records_metrics.h"

namespace qvapi {
namespace {

// Gives the encoded text including the newline that encodeJson adds, which is why expected texts
// end in \n. A failed encode is recorded and yields an empty string, because encodeJson appends to
// out after success alone. EXPECT is needed here: ASSERT returns without a value and so compiles
// in void functions only.
template <class T>
std::string json(const T& v) {
  std::string out;
  error e = encodeJson(v, out);
  EXPECT_FALSE(e) << e.Error();
  return out;
}

// An unset optional list that is always written becomes null, while one that is set but empty
// becomes []. Callers rely on the two staying distinct, so both forms are checked for variations
// and for policy.
TEST(RecordEncode, PresenceRulesAndOrder) {
  FeatureFlagBody unsetVariations{.Name = "n", .Key = "k"};
  FeatureFlagBody emptyVariations{.Name = "n", .Key = "k", .Variations = std::vector<Variation>{}};
  CustomRoleBody roleUnset{.Name = "r", .Key = "k"};
  CustomRoleBody roleEmpty{.Name = "r", .Key = "k", .Policy = std::vector<Policy>{}};
  // A set optional counts as present whatever it holds, so an empty role is still written as
  // "role":"".
  Member roleEmptyText{.Role = Role("")};
  FeatureFlagConfig cfg;
  // Variation 0 equals the empty value of an integer and is left out, while 2 is written.
  cfg.Targets = {Target{{"u1"}, 0}, Target{{"u2"}, 2}};
  // The optional is set but its own fields are all empty, so it appears as {} instead of
  // vanishing.
  cfg.Fallthrough_ = ModelFallthrough{};
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  } cases[] = {
      {"project body minimal", json(ProjectBody{.Name = "Web", .Key = "web"}), "{\"name\":\"Web\",\"key\":\"web\"}\n"},
      {"variations never set", json(unsetVariations), "{\"name\":\"n\",\"key\":\"k\",\"variations\":null}\n"},
      {"variations empty", json(emptyVariations), "{\"name\":\"n\",\"key\":\"k\",\"variations\":[]}\n"},
      {"variation without value", json(Variation{.Name = "a"}), "{\"name\":\"a\",\"value\":null}\n"},
      {"variation false", json(Variation{.Value = false}), "{\"value\":false}\n"},
      {"targets and empty fallthrough", json(cfg),
       "{\"targets\":[{\"values\":[\"u1\"]},{\"values\":[\"u2\"],\"variation\":2}],\"fallthrough\":{}}\n"},
      {"environment post empty colour", json(EnvironmentPost{.Name = "P", .Key = "p"}),
       "{\"name\":\"P\",\"key\":\"p\",\"color\":\"\"}\n"},
      {"webhook body", json(WebhookBody{.Url = "https://h/x"}),
       "{\"url\":\"https://h/x\",\"sign\":false,\"on\":false}\n"},
      {"role policy never set", json(roleUnset), "{\"name\":\"r\",\"key\":\"k\",\"policy\":null}\n"},
      {"role policy empty", json(roleEmpty), "{\"name\":\"r\",\"key\":\"k\",\"policy\":[]}\n"},
      {"destination without config", json(DestinationBody{.Name = "d", .Kind = "kinesis"}),
       "{\"name\":\"d\",\"kind\":\"kinesis\",\"config\":null}\n"},
      {"segment always fields", json(UserSegment{}), "{\"key\":\"\",\"name\":\"\",\"creationDate\":0}\n"},
      {"invitation without role", json(std::vector<MembersBody>{{.Email = "a@b.c"}}), "[{\"email\":\"a@b.c\"}]\n"},
      {"present empty role", json(roleEmptyText), "{\"role\":\"\"}\n"},
      {"remove operation", json(PatchOperation{"remove", "/variations/2", nullptr}),
       "{\"op\":\"remove\",\"path\":\"/variations/2\",\"value\":null}\n"},
      {"empty patch comment", json(PatchComment{}), "{}\n"},
      {"user setting false", json(UserSettingsBody{}), "{}\n"},
      {"defaults always written", json(Defaults{}), "{\"onVariation\":0,\"offVariation\":0}\n"},
      {"copy object", json(FeatureFlagCopyObject{}), "{\"key\":\"\"}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Map keys come out in byte order, not alphabetical order: "Alpha" (A is 0x41) precedes "alpha" (a
// is 0x61), and "zeta" comes last whatever the insertion order. The empty value lists are left
// out.
TEST(RecordEncode, MapsSortedAndAnyTrees) {
  FeatureFlag f;
  f.CustomProperties["zeta"] = CustomProperty{"Z", {"1"}};
  f.CustomProperties["Alpha"] = CustomProperty{"A", {}};
  f.CustomProperties["alpha"] = CustomProperty{"a", {}};
  EXPECT_EQ(json(f),
            "{\"customProperties\":{\"Alpha\":{\"name\":\"A\"},\"alpha\":{\"name\":\"a\"},"
            "\"zeta\":{\"name\":\"Z\",\"value\":[\"1\"]}}}\n");
  // The input lists b before a and the output has them sorted. Integer 1 stays 1 and does not turn
  // into 1.0, and the exponent gains its plus sign.
  Variation v{.Value = Any::parse(R"({"b":[1,2.5,true,null],"a":{"y":1e300,"x":"s"}})")};
  EXPECT_EQ(json(v), "{\"value\":{\"a\":{\"x\":\"s\",\"y\":1e+300},\"b\":[1,2.5,true,null]}}\n");
}

TEST(RecordEncode, StringEscapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
      {"bad\xFFutf\xC3", R"("bad\ufffdutf\ufffd")"},
      {"overlong\xC0\xAF surrogate\xED\xA0\x80", R"("overlong\ufffd\ufffd surrogate\ufffd\ufffd\ufffd")"},
      {"ctl\x01\t\n\\", R"("ctl\u0001\t\n\\")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    std::string out;
    appendJsonString(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

// Numbers use the fewest digits that identify the 32-bit value, so 7.9f is not widened to a longer
// double. 123456789 is stored as 123456792, and its shortest digits, 12345679, are padded to
// 123456790. Exponents begin at 1e21 upwards and below 1e-6, hence the pairs on either side of
// both limits.
TEST(RecordEncode, Float32ShortestText) {
  struct Case {
    float in;
    const char* want;
  } cases[] = {
      {7.9f, "7.9"},         {20, "20"},
      {0.5f, "0.5"},         {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},       {1e20f, "100000000000000000000"},
      {1e21f, "1e+21"},      {123456789.f, "123456790"},
      {-2.5e-8f, "-2.5e-8"}, {3.4028235e38f, "3.4028235e+38"},
  };
  for (const auto& c : cases) {
    Environment e;
    e.DefaultTtl = c.in;
    EXPECT_EQ(json(e), std::string("{\"defaultTtl\":") + c.want + "}\n") << c.want;
  }
  // NaN is unequal to 0, so the field does not count as empty and reaches the float encoder, which
  // has no JSON form for it. encodeJson then returns before touching out.
  Environment nan;
  nan.DefaultTtl = NAN;
  std::string out;
  EXPECT_TRUE(encodeJson(nan, out));
  EXPECT_EQ(out, "");
}

TEST(RecordDecode, KeysAndValues) {
  FeatureFlag f;
  // Covers keys in another case, an unknown key that is skipped, nested maps and lists, and null,
  // which leaves a field at its default.
  error e = decodeJson(R"({"KEY":"upper","key":"exact","NAME":"n","newField":1,"_version":3,
      "environments":{"prod":{"on":true,"targets":[{"values":["u"]}]},"test":{"lastModified":1600000000000}},
      "variations":[{"value":{"n":2,"l":[1,"x"]}},{"value":null}],"_maintainer":{"email":"m@x"},
      "customProperties":{"c":{"name":"C","value":["v"]}}})",
                       f);
  ASSERT_FALSE(e) << e.Error();
  EXPECT_EQ(f.Key, "exact");  // matched case-insensitively first, then overwritten by the exact key
  EXPECT_EQ(f.Name, "n");
  EXPECT_EQ(f.Version, 3);
  // The size must be checked before the lookups below, since operator[] on a map would insert a
  // missing key and hide its absence.
  ASSERT_EQ(f.Environments.size(), 2u);
  EXPECT_TRUE(f.Environments["prod"].On);
  // The target has no variation key, so it reads as 0, matching the encoder, which leaves 0 out.
  EXPECT_EQ(f.Environments["prod"].Targets.at(0).Variation, 0);
  EXPECT_EQ(f.Environments["test"].LastModified, 1600000000000);
  ASSERT_EQ(f.Variations.size(), 2u);
  EXPECT_TRUE(f.Variations[0].Value["n"].is_number_integer());  // whole numbers of any-values stay exact
  EXPECT_EQ(f.Variations[0].Value["l"][0].get<double>(), 1.0);
  EXPECT_TRUE(f.Variations[1].Value.is_null());
  ASSERT_TRUE(f.Maintainer.has_value());
  EXPECT_EQ(f.Maintainer->Email, "m@x");
  EXPECT_FALSE(f.Maintainer->Role.has_value());
  EXPECT_EQ(f.CustomProperties["c"].Value, std::vector<std::string>{"v"});
}

TEST(RecordDecode, WrongTypesLeaveFieldsEmptyAndReportAtEnd) {
  struct Case {
    const char* body;
    const char* errorPart;
  } cases[] = {
      {R"({"key":5,"name":"kept"})", "FeatureFlag.key of type string"},
      {R"({"_version":1.5,"name":"kept"})", "FeatureFlag._version of type int32"},
      {R"({"_version":4294967296,"name":"kept"})", "int32"},
      {R"({"_version":"3","name":"kept"})", "string into FeatureFlag._version"},
      {R"({"creationDate":1e39,"name":"kept"})", "float32"},
      {R"({"_links":"x","name":"kept"})", "qvapi.Links"},
      {R"({"tags":{"a":1},"name":"kept"})", "[]string"},
      {R"({"environments":[],"name":"kept"})", "map[string]qvapi.FeatureFlagConfig"},
  };
  for (const auto& c : cases) {
    FeatureFlag f;
    error e = decodeJson(c.body, f);
    ASSERT_TRUE(e) << c.body;
    EXPECT_NE(e.Error().find(c.errorPart), std::string::npos) << e.Error();
    EXPECT_EQ(f.Name, "kept") << c.body;
    EXPECT_EQ(f.Key, "");
    EXPECT_EQ(f.Version, 0);
    EXPECT_EQ(f.CreationDate, 0);
    // An optional record given a string stays absent instead of becoming an empty record.
    EXPECT_FALSE(f.Links.has_value());
    EXPECT_TRUE(f.Tags.empty());
  }
  FeatureFlag partial;
  // The list is sized before its elements are decoded, so a bad element leaves a blank in its own
  // slot and later ones keep their index.
  EXPECT_TRUE(decodeJson(R"({"tags":["a",1,"b"]})", partial));
  EXPECT_EQ(partial.Tags, (std::vector<std::string>{"a", "", "b"}));
}

TEST(RecordDecode, MalformedDocumentsFillNothing) {
  const char* bodies[] = {"", "{\"key\":\"a\"", "{\"key\":\"a\"} trailing", "not json", "[1,2", "{\"key\":\"a\",}"};
  for (const char* b : bodies) {
    // The whole document is read before any field is assigned, so even text after a complete
    // object leaves the key empty.
    Project p;
    EXPECT_TRUE(decodeJson(b, p)) << b;
    EXPECT_EQ(p.Key, "") << b;
  }
  // Far beyond kMaxJsonDepth and never closed; the call has to return an error without recursing
  // that deep.
  std::string deep(100000, '[');
  Variation v;
  EXPECT_TRUE(decodeJson("{\"value\":" + deep, v));
  Project p;
  EXPECT_TRUE(decodeJson("[{\"key\":\"a\"}]", p));  // the wrong shape at the top
}

// Nesting is bounded (a hostile reply must not exhaust the stack); brackets inside strings do not
// count, and a well-formed body just within the bound decodes.
TEST(RecordDecode, NestingDepthBound) {
  // The surrounding object counts as one level, so 510 arrays make a depth of 511, under the limit
  // of 512, and 600 make 601.
  auto nested = [](int n, const std::string& inner) {
    return "{\"value\":" + std::string(n, '[') + inner + std::string(n, ']') + "}";
  };
  const std::string brackets(5000, '[');
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  } cases[] = {
      {"within the bound", nested(510, "1"), true},
      {"past the bound", nested(600, "1"), false},
      {"brackets inside a string", "{\"key\":\"" + brackets + "\",\"name\":\"n\"}", true},
      {"escaped quote keeps the string open", "{\"key\":\"\\\"" + brackets + "\"}", true},
  };
  for (const auto& c : cases) {
    JsonIn j;
    error e = parseJsonDocument(c.body, j);
    EXPECT_EQ(!e, c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(e.Error(), "json: document nested too deeply") << c.name;
    }
  }
  // The same string goes through decodeJson as well, whose reading starts with the tape reader
  // instead of parseJsonDocument.
  Project p;
  EXPECT_FALSE(decodeJson("{\"key\":\"" + brackets + "\"}", p));
  EXPECT_EQ(p.Key, brackets);
}

// Bad bytes inside a string are replaced one for one and are no error: C0 AF ED A0 80 yields five
// replacement characters. The valid é beside a stray E9 is kept.
TEST(RecordDecode, InvalidUtf8InsideStringsReadsAsReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string body, wantKey, wantName;
  } cases[] = {
      {"{\"key\":\"\xFF\",\"name\":\"ok\"}", fffd, "ok"},
      {"{\"key\":\"caf\xC3\",\"name\":\"\xC3\xA9t\xE9\"}", "caf" + fffd, "\xC3\xA9t" + fffd},
      {"{\"key\":\"\xC0\xAF\xED\xA0\x80\"}", fffd + fffd + fffd + fffd + fffd, ""},  // overlong, surrogate
  };
  for (const auto& c : cases) {
    Project p;
    EXPECT_FALSE(decodeJson(c.body, p)) << c.body;
    EXPECT_EQ(p.Key, c.wantKey) << c.body;
    EXPECT_EQ(p.Name, c.wantName) << c.body;
  }
  Project p;
  EXPECT_TRUE(decodeJson("{\"key\":\"a\"}\xFF", p));  // outside a string it is still malformed
}

TEST(RecordDecode, NumbersAndMetrics) {
  Environment e;
  ASSERT_FALSE(decodeJson(R"({"defaultTtl":7.9})", e));
  EXPECT_EQ(e.DefaultTtl, 7.9f);
  StreamUsageSeries s;
  ASSERT_FALSE(decodeJson(R"({"0":12,"time":1600000000123})", s));
  EXPECT_EQ(s.Var0, 12.f);
  // A float of this size moves in steps of 131072, so the milliseconds are rounded; the expected
  // value takes the same cast.
  EXPECT_EQ(s.Time, static_cast<float>(1600000000123LL));
  MaUbyCategory m;
  ASSERT_FALSE(decodeJson(R"({"metadata":[{"sdk":"go","extra":{"a":1}},{}]})", m));
  EXPECT_EQ(m.Metadata.size(), 2u);
  Events ev;
  // This record's key is "links", so "_links" is merely an unknown key: no error, and nothing
  // filled.
  ASSERT_FALSE(decodeJson(R"({"_links":{"self":{"href":"/x"}}})", ev));
  EXPECT_FALSE(ev.Links.has_value());
  ASSERT_FALSE(decodeJson(R"({"links":{"self":{"href":"/x"}}})", ev));
  EXPECT_EQ(ev.Links->Self->Href, "/x");
  FeatureFlagConfig c;
  // Both integer widths are tested at their exact limits; one above the 64-bit maximum must fail
  // rather than wrap.
  ASSERT_FALSE(decodeJson(R"({"lastModified":9223372036854775807,"version":-2147483648})", c));
  EXPECT_EQ(c.LastModified, INT64_MAX);
  EXPECT_EQ(c.Version, INT32_MIN);
  EXPECT_TRUE(decodeJson(R"({"lastModified":9223372036854775808})", c));
}

// The plus flag adds field names only. Separators are written even around empty text, hence the
// trailing space in "{/x }".
TEST(RecordPrint, GoPlusVForm) {
  Link l{"/x", ""};
  EXPECT_EQ(toString(l), "{Href:/x Type_:}");
  EXPECT_EQ(toString(l, false), "{/x }");
  // A set optional record is prefixed with & and an unset one prints <nil>.
  Links ls{Link{"/a", "t"}, std::nullopt};
  EXPECT_EQ(toString(ls), "{Self:&{Href:/a Type_:t} Next:<nil>}");
  Clause c{"email", "in", {Any("a"), Any(2.0)}, true};
  EXPECT_EQ(toString(c), "{Attribute:email Op:in Values:[a 2] Negate:true}");
  Environment e;
  // Printed text switches to an exponent far earlier than JSON, where even 1e20 is written out in
  // full.
  e.DefaultTtl = 1e6f;
  EXPECT_NE(toString(e).find("DefaultTtl:1e+06 "), std::string::npos);
}

// Elements are matched by field name, such as Key, not by JSON key. Each repeated Tags element
// appends one entry, and the attribute and the unknown element are ignored.
TEST(RecordXml, DecodesElementsByFieldName) {
  Project p;
  error e = decodeXml(R"(<?xml version="1.0"?><Project a="1"><Key>web</Key><Name>A &amp; B</Name>
      <IncludeInSnippetByDefault>true</IncludeInSnippetByDefault><Tags>x</Tags><Tags><![CDATA[<y>]]></Tags>
      <Environments><Key>prod</Key><DefaultTtl>5</DefaultTtl></Environments><Unknown/></Project>)",
                      p);
  ASSERT_FALSE(e) << e.Error();
  EXPECT_EQ(p.Key, "web");
  EXPECT_EQ(p.Name, "A & B");
  EXPECT_TRUE(p.IncludeInSnippetByDefault);
  EXPECT_EQ(p.Tags, (std::vector<std::string>{"x", "<y>"}));
  ASSERT_EQ(p.Environments.size(), 1u);
  EXPECT_EQ(p.Environments[0].DefaultTtl, 5.f);
  Project bad;
  EXPECT_TRUE(decodeXml("<Project><Key>a</Name></Project>", bad));
  EXPECT_TRUE(decodeXml("<Project><Key>a</Key>", bad));
  Environment ttl;
  // As with JSON, a value that does not parse is reported only after the remaining elements are
  // decoded, so Key is filled.
  EXPECT_TRUE(decodeXml("<Environment><DefaultTtl>x</DefaultTtl><Key>k</Key></Environment>", ttl));
  EXPECT_EQ(ttl.Key, "k");
  std::string out;
  // XML output uses the field name as it stands, trailing underscore included.
  ASSERT_FALSE(encodeXml(Link{"/a<b", "t"}, out));
  EXPECT_EQ(out, "<Link><Href>/a&lt;b</Href><Type_>t</Type_></Link>");
}

// Found by fuzz_records: an XML reply keeps the bytes it holds, invalid UTF-8 included. Its JSON
// text carries U+FFFD in their place, and that text reads back and re-encodes unchanged.
TEST(RecordXml, InvalidUtf8ReachesJsonAsReplacementAndStaysStable) {
  Rule r;
  ASSERT_FALSE(decodeXml("<Rule><Clauses><Attribute>e\xf6mail</Attribute><Op>in</Op></Clauses></Rule>", r));
  ASSERT_EQ(r.Clauses.size(), 1u);
  EXPECT_EQ(r.Clauses[0].Attribute, "e\xf6mail");
  const std::string once = json(r);
  EXPECT_NE(once.find(R"("attribute":"e\ufffdmail")"), std::string::npos) << once;
  Rule again;
  ASSERT_FALSE(decodeJson(once, again)) << once;
  EXPECT_EQ(again.Clauses[0].Attribute, "e\xef\xbf\xbdmail");
  // Stability is judged between the second and third texts, so the first may spell the replacement
  // character differently, as an escape.
  const std::string twice = json(again);
  Rule third;
  ASSERT_FALSE(decodeJson(twice, third));
  EXPECT_EQ(json(third), twice);
}

}  // namespace
}  // namespace qvapi

/*
 * Pins down how normalize treats sets, absent values, misfits and numbers. The set tests use a
 * plain string set and a set of blocks, and check that order, duplicates and pairing follow the
 * compared form whatever form is asked for. The later tests use tables of a form or value with its
 * wanted result. Most go through `normalized`, which hides an error by handing back its input, so
 * the misfit and number tests call the variants that return the error text.
 */
#include "plugin/framework/normalize.h"

#include <gtest/gtest.h>

#include "plugin/framework/set_hash.h"

namespace plugin {
namespace {

// The element schema is a default Schema, the same as what normalize assumes when none is given.
Schema stringSet() {
  Schema s{.type = ValueType::Set, .optional = true};
  s.elem = elemOf(Schema{});
  return s;
}

// A set of blocks with a required, an optional and a computed member.
Schema rulesSet() {
  Schema s{.type = ValueType::Set, .optional = true};
  s.elemResource = blockOf({{"name", Schema{.type = ValueType::String, .required = true}},
                            {"note", Schema{.type = ValueType::String, .optional = true}},
                            {"rid", Schema{.type = ValueType::String, .computed = true}}});
  return s;
}

// Takes all three members, so a test has to say for each whether it is null, unknown or set.
Value rule(Value name, Value note, Value rid) {
  return Value::object({{"name", std::move(name)}, {"note", std::move(note)}, {"rid", std::move(rid)}});
}

TEST(SetIdentity, EqualHashesWithDifferentValuesAreTwoElements) {
  ASSERT_EQ(hashString("plumless"), hashString("buckeroo"));  // a known CRC-32 collision
  for (Form f : {Form::Conform, Form::Compare, Form::Read, Form::State}) {
    // Both texts share a hash, so the order falls to the values: "buckeroo" comes before
    // "plumless" although it was given second. The repeated "plumless" equals its neighbour in
    // hash and value and is dropped.
    Value set = normalized(f, stringSet(), Value::strings({"plumless", "buckeroo", "plumless"}));
    EXPECT_EQ(set.asStrings(), (std::vector<std::string>{"buckeroo", "plumless"})) << static_cast<int>(f);
    EXPECT_EQ(set.kind(), Value::Kind::Set);
  }
}

TEST(SetIdentity, OneOrderWhateverTheInputOrderOrForm) {
  Value a = Value::list({rule(Value::string("r1"), Value::null(), Value::string("x")),
                         rule(Value::string("r2"), Value::string("n"), Value::null())});
  // The same two elements in reverse, so a result that depended on input order would differ
  // between `a` and `b`.
  Value b = Value::list({a.asList()[1], a.asList()[0]});
  Value first = normalized(Form::Compare, rulesSet(), a);
  EXPECT_EQ(compareValues(first, normalized(Form::Compare, rulesSet(), b)), 0);
  // The order is the same in every form, so what resource data reads lines up with the state.
  auto names = [](const Value& set) {
    std::vector<std::string> out;
    for (const auto& e : set.asList()) out.push_back(e.get("name").asString());
    return out;
  };
  for (Form f : {Form::Conform, Form::Read, Form::State}) EXPECT_EQ(names(normalized(f, rulesSet(), b)), names(first));
}

TEST(SetIdentity, NullAndZeroMembersAreTheSameElement) {
  // Both rules have the compared form of name "r1" with an empty note, so the second counts as a
  // repeat of the first.
  Value set = normalized(Form::State, rulesSet(),
                         Value::list({rule(Value::string("r1"), Value::null(), Value::null()),
                                      rule(Value::string("r1"), Value::string(""), Value::null())}));
  ASSERT_EQ(set.asList().size(), 1u);
  EXPECT_EQ(set.asList()[0].get("note"), Value::string(""));  // an optional member left out is its zero value
  // Hashes see the compared form too: a custom hash reading a member gets "" for null.
  Schema custom = rulesSet();
  std::vector<std::string> seen;
  // The hook records what it is given as well as hashing it, which makes the form of its argument
  // visible to the test.
  custom.setHash = [&](const Value& e) {
    seen.push_back(e.get("note").debugString());
    return hashString(e.get("note").asString());
  };
  // Conform keeps the null note in its result, yet the hash must see "", or the same element would
  // land in different places in different forms.
  normalized(Form::Conform, custom, Value::list({rule(Value::string("a"), Value::null(), Value::null())}));
  EXPECT_EQ(seen, (std::vector<std::string>{"\"\""}));
}

TEST(SetIdentity, ComputedMembersDoNotMoveAnElement) {
  Value planned = rule(Value::string("r1"), Value::string(""), Value::unknown());
  Value applied = rule(Value::string("r1"), Value::string(""), Value::string("rule-1"));
  // elementIdentity still holds `rid`, unknown on one side and "rule-1" on the other, so equal
  // hashes show that the member does not take part in the hash.
  EXPECT_EQ(setElementHash(rulesSet(), elementIdentity(rulesSet(), planned)),
            setElementHash(rulesSet(), elementIdentity(rulesSet(), applied)));
  // Here the member is removed altogether, so the two identities are equal as values too.
  EXPECT_EQ(matchingIdentity(rulesSet(), planned), matchingIdentity(rulesSet(), applied));
}

TEST(SetIdentity, SetsHoldingUnknownsAreLeftAsTheyAre) {
  // The unknown might turn out to be "b" or something else, so even the two known "b" elements are
  // not merged and the positions stay.
  Value in = Value::list({Value::string("b"), Value::unknown(), Value::string("b")});
  Value out = normalized(Form::Conform, stringSet(), in);
  EXPECT_EQ(out.asList().size(), 3u);
  EXPECT_TRUE(out.asList()[1].isUnknown());
}

TEST(Normalize, FormsDifferInNullUnknownAndConversions) {
  Schema name{.type = ValueType::String, .optional = true};
  // Adds a mark that shows whether the conversion ran: State turns "a" into "a!", Conform leaves
  // "a". The absent name in State gives "" rather than "!", since a zero value filled in for an
  // absent one is not converted.
  name.stateFunc = [](const Value& v) { return v.asString() + "!"; };
  Schema computed{.type = ValueType::String, .computed = true};
  Schema block{.type = ValueType::List, .optional = true};
  block.elemResource = blockOf({{"k", Schema{.type = ValueType::String, .optional = true}}});
  struct Case {
    Form form;
    // A reference is enough, as the schemas above outlive the table.
    const Schema& s;
    Value in;
    Value want;
  } cases[] = {
      {Form::Conform, name, Value::null(), Value::null()},
      {Form::Compare, name, Value::null(), Value::string("")},
      {Form::Compare, name, Value::unknown(), Value::unknown()},
      {Form::Read, name, Value::unknown(), Value::string("")},
      {Form::State, name, Value::unknown(), Value::string("")},
      {Form::State, computed, Value::unknown(), Value::null()},
      {Form::State, name, Value::string("a"), Value::string("a!")},
      {Form::Conform, name, Value::string("a"), Value::string("a")},
      {Form::State, block, Value::null(), Value::list({})},
      {Form::Read, block, Value::list({Value::object({})}), Value::list({Value::object({{"k", Value::string("")}})})},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized(c.form, c.s, c.in), c.want) << c.in.debugString();
}

TEST(Normalize, ConformRejectsMisfitsWithTheirPath) {
  // Neither attribute is required by the walk: each case gives one name, and the other is filled
  // in as null.
  SchemaMap m = {{"n", Schema{.type = ValueType::Int}}, {"l", stringSet()}};
  Value out;
  // An unknown name is reported even though its value is null.
  EXPECT_EQ(normalizeObject(Form::Conform, m, Value::object({{"x", Value::null()}}), out), "unknown attribute \"x\"");
  EXPECT_EQ(normalizeObject(Form::Conform, m, Value::object({{"l", Value::string("a")}}), out), "l: expected a list");
  // A numeric text is accepted for an Int attribute and stored as a real integer.
  EXPECT_FALSE(normalizeObject(Form::Conform, m, Value::object({{"n", Value::string("12")}}), out));
  EXPECT_EQ(out.get("n"), Value::integer(12));
}

// A number given for a string reads as the host writes it: shortest digits, never an exponent
// (to_chars' default form wrote 1e-04, 1.5e-07 and 1e+21 here).
TEST(Normalize, NumbersBecomeStringsInPlainForm) {
  Schema text{.type = ValueType::String, .optional = true};
  struct Case {
    Value in;
    std::string want;
  } cases[] = {
      {Value::integer(-42), "-42"},
      {Value::floating(0.1), "0.1"},
      {Value::floating(0.0001), "0.0001"},
      {Value::floating(-1.5e-7), "-0.00000015"},
      {Value::floating(123456.789), "123456.789"},
      {Value::floating(1e19), "10000000000000000000"},
      {Value::floating(1e21), "1000000000000000000000"},
      {Value::floating(18446744073709551616.0), "18446744073709551616"},
  };
  for (const auto& c : cases) {
    Value out;
    EXPECT_FALSE(conformToSchema(text, c.in, out)) << c.want;
    EXPECT_EQ(out, Value::string(c.want));
  }
  Schema whole{.type = ValueType::Int, .optional = true};
  Value out;
  // 1e19 lies above 2^63, about 9.22e18, so it is refused rather than cut to a wrong integer; the
  // message shows it in the same plain form.
  EXPECT_EQ(conformToSchema(whole, Value::floating(1e19), out),
            "number 10000000000000000000 is out of range for an integer");
}

}  // namespace
}  // namespace plugin

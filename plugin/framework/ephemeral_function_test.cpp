/*
 * Drives a ProviderServer through its ephemeral resource and function calls and checks the replies
 * a host would get. ephemeralProvider builds one provider with both; wire encodes arguments as
 * MessagePack and decoded turns result bytes back into values. The open and close callbacks write
 * to a shared Calls object, so a test can tell whether provider code ran at all. Opening needs
 * configure first, while validation and function calls run here on servers that were not
 * configured.
 */
#include <gtest/gtest.h>

#include "plugin/framework/codec.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource_data.h"

namespace plugin {
namespace {

// An ephemeral `token` that needs the configured session (the meta string) and records its closes,
// and a function `join(list, sep)` that refuses an empty list.
struct Calls {
  std::vector<std::string> closed;
  int opens = 0;
};

// The callbacks capture the shared pointer by value, so the test and the provider handed to the
// server count into the same Calls object.
Provider ephemeralProvider(std::shared_ptr<Calls> calls) {
  Provider p;
  // The meta must hold a std::string: a bare literal would be stored as a const char* and the
  // any_cast in open would throw.
  p.configureFunc = [](ResourceData&) -> std::pair<Meta, Error> { return {std::string("session"), std::nullopt}; };
  EphemeralResource e;
  e.schema["name"] = Schema{.type = ValueType::String, .required = true};
  e.schema["value"] = Schema{.type = ValueType::String, .computed = true, .sensitive = true};
  e.schema["expires"] = Schema{.type = ValueType::String, .computed = true};
  e.open = [calls](ResourceData& d, const Meta& meta, EphemeralSession& session) -> Error {
    // Counted before the name check, so a refused open counts too; a zero therefore proves the
    // callback was not entered.
    ++calls->opens;
    if (d.getString("name") == "missing") return "no token named \"missing\"";
    d.set("value", std::any_cast<std::string>(meta) + ":" + d.getString("name"));
    session.privateData = "handle-" + d.getString("name");
    // The time itself is not compared; the test asks just that the open reply carries one.
    session.renewAt = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    return std::nullopt;
  };
  e.renew = [](EphemeralSession& session, const Meta&) -> Error {
    // The added mark tells renewed bytes from opened ones: "handle-a" becomes "handle-a+", which
    // close must then receive.
    session.privateData += "+";
    return std::nullopt;
  };
  e.close = [calls](const std::string& priv, const Meta&) -> Error {
    calls->closed.push_back(priv);
    return std::nullopt;
  };
  p.ephemeralResourcesMap["token"] = e;

  Function join;
  join.parameters = {FunctionParameter{.name = "parts", .type = Type::list(Type::string())},
                     FunctionParameter{.name = "sep", .type = Type::string(), .allowNull = true}};
  join.returnType = Type::string();
  join.impl = [](const std::vector<Value>& args) {
    // `parts` does not set allowNull or allowUnknown, so a null or unknown list is dealt with
    // before this call; an empty list still gets here, and index 0 may be read only after this
    // check.
    if (args[0].asList().empty()) return FunctionResult::argumentError(0, "the list is empty");
    if (args[0].asList()[0].asString() == "throw") throw std::runtime_error("boom");
    std::string out;
    // While `out` is empty no separator is added; after that a null `sep` falls back to a comma,
    // so {"a", "b"} gives "a,b".
    for (const auto& s : args[0].asStrings())
      out += (out.empty() ? "" : args[1].isNull() ? "," : args[1].asString()) + s;
    return FunctionResult::ok(Value::string(out));
  };
  p.functions["join"] = join;
  return p;
}

// Written out by hand, so an attribute added to the token schema above has to be added here as
// well.
const Type kTokenType =
    Type::object({{"name", Type::string()}, {"value", Type::string()}, {"expires", Type::string()}});

DynamicValue wire(const Value& v, const Type& t) { return {encodeMsgpack(v, t), ""}; }

// Uses EXPECT because gtest's ASSERT macros need a function that returns void; after a failed
// decode the value is returned as it stands.
Value decoded(const std::string& msgpack, const Type& t) {
  Value out;
  EXPECT_FALSE(decodeMsgpack(msgpack, t, out));
  return out;
}

TEST(Ephemeral, OpenGivesTheWholeObjectRenewAndCloseGetThePrivateBytes) {
  auto calls = std::make_shared<Calls>();
  ProviderServer s(ephemeralProvider(calls));
  DynamicValue config = wire(Value::object({{"name", Value::string("a")}}), kTokenType);

  // Opened before configure on purpose: the reply is an error and the callback is not reached.
  auto early = s.openEphemeralResource("token", config);
  ASSERT_EQ(early.diags.size(), 1u);
  EXPECT_NE(early.diags[0].summary.find("provider is not configured"), std::string::npos);
  EXPECT_EQ(calls->opens, 0);

  // The same configuration now succeeds, so the earlier refusal came from the missing configure
  // alone.
  ASSERT_TRUE(s.configure({}).empty());
  auto opened = s.openEphemeralResource("token", config);
  ASSERT_TRUE(opened.diags.empty());
  // open sets no `expires`, so that computed attribute comes back null, not unknown.
  EXPECT_EQ(
      decoded(opened.result, kTokenType),
      Value::object({{"name", Value::string("a")}, {"value", Value::string("session:a")}, {"expires", Value::null()}}));
  EXPECT_EQ(opened.privateData, "handle-a");
  ASSERT_TRUE(opened.renewAt);

  auto renewed = s.renewEphemeralResource("token", opened.privateData);
  ASSERT_TRUE(renewed.diags.empty());
  EXPECT_EQ(renewed.privateData, "handle-a+");
  // The renew callback sets no new time, and the one from the open is not carried over.
  EXPECT_FALSE(renewed.renewAt);
  EXPECT_TRUE(s.closeEphemeralResource("token", renewed.privateData).empty());
  EXPECT_EQ(calls->closed, std::vector<std::string>{"handle-a+"});

  // An error text returned by open becomes the diagnostic's summary unchanged, and no result bytes
  // go with it.
  auto failed = s.openEphemeralResource("token", wire(Value::object({{"name", Value::string("missing")}}), kTokenType));
  ASSERT_EQ(failed.diags.size(), 1u);
  EXPECT_EQ(failed.diags[0].summary, "no token named \"missing\"");
  EXPECT_TRUE(failed.result.empty());

  // at(0) throws on an empty list, so a missing diagnostic fails the test instead of reading past
  // the end.
  EXPECT_EQ(s.closeEphemeralResource("nope", "").at(0).summary, "unknown ephemeral resource type: nope");
}

TEST(Ephemeral, UnknownConfigurationOpensNothing) {
  auto calls = std::make_shared<Calls>();
  ProviderServer s(ephemeralProvider(calls));
  ASSERT_TRUE(s.configure({}).empty());
  auto res = s.openEphemeralResource("token", wire(Value::object({{"name", Value::unknown()}}), kTokenType));
  ASSERT_TRUE(res.diags.empty());
  Value v = decoded(res.result, kTokenType);
  // The configured attribute stays unknown and the computed one becomes unknown too, since nothing
  // could be opened to fill it.
  EXPECT_TRUE(v.get("name").isUnknown());
  EXPECT_TRUE(v.get("value").isUnknown());
  EXPECT_EQ(calls->opens, 0);
}

TEST(Ephemeral, ValidationNamesTheAttribute) {
  ProviderServer s(ephemeralProvider(std::make_shared<Calls>()));
  auto diags = s.validateEphemeralResourceConfig("token", wire(Value::object({}), kTokenType));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].summary, "\"name\": required field is not set");
}

TEST(Functions, CallsNeedNoConfigureAndErrorsNameTheArgument) {
  ProviderServer s(ephemeralProvider(std::make_shared<Calls>()));
  const Type list = Type::list(Type::string());
  auto args = [&](const Value& parts, const Value& sep) {
    return std::vector<DynamicValue>{wire(parts, list), wire(sep, Type::string())};
  };
  // A row with `want` expects success; otherwise `error` and `argument` are compared. `argument`
  // stays empty where no single argument is at fault, as for a wrong count or an exception.
  struct Case {
    const char* name;
    std::vector<DynamicValue> args;
    std::optional<Value> want;
    std::string error;
    std::optional<int64_t> argument;
  } cases[] = {
      {"joined", args(Value::strings({"a", "b"}), Value::string("-")), Value::string("a-b"), "", std::nullopt},
      {"null allowed where declared", args(Value::strings({"a", "b"}), Value::null()), Value::string("a,b"), "",
       std::nullopt},
      {"the function's own argument error", args(Value::strings({}), Value::string("-")), std::nullopt,
       "the list is empty", 0},
      {"null refused", args(Value::null(), Value::string("-")), std::nullopt, "argument \"parts\" must not be null", 0},
      {"unknown gives unknown", args(Value::list({Value::unknown()}), Value::string("-")), Value::unknown(), "",
       std::nullopt},
      {"too few arguments",
       {wire(Value::strings({"a"}), list)},
       std::nullopt,
       "join takes 2 arguments, got 1",
       std::nullopt},
      {"an exception is an error", args(Value::strings({"throw"}), Value::string("-")), std::nullopt,
       "internal error in the provider's join function: boom", std::nullopt},
  };
  for (const auto& c : cases) {
    auto res = s.callFunction("join", c.args);
    if (c.want) {
      // The streamed text is evaluated only when the assertion fails, that is, when an error is
      // there to dereference.
      ASSERT_FALSE(res.error) << c.name << ": " << res.error->text;
      EXPECT_EQ(decoded(res.result, Type::string()), *c.want) << c.name;
      continue;
    }
    ASSERT_TRUE(res.error) << c.name;
    EXPECT_EQ(res.error->text, c.error) << c.name;
    EXPECT_EQ(res.error->argument, c.argument) << c.name;
    EXPECT_TRUE(res.result.empty()) << c.name;
  }
  EXPECT_EQ(s.callFunction("nope", {}).error->text, "unknown function: nope");
}

}  // namespace
}  // namespace plugin

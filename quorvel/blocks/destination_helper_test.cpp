/*
 * Pins how a destination's `config` map is translated: configured keys to the JSON object sent, a
 * reply's object back to configuration keys, and that result merged with the credentials held
 * before. The refusal of keys a kind does not use is checked twice, once where the wire object is
 * built and once at validation, because the first yields one error and the second a list of
 * diagnostics. Most tests walk a table of cases and stream the kind, reply or case name into the
 * assertion, so a failure points at its row. The import ID split is tested last, on its own.
 */
#include "quorvel/blocks/destination_helper.h"

#include <gtest/gtest.h>

#include "plugin/framework/host_schema.h"
#include "quorvel/resources/resource_quorvel_destination.h"

namespace quorvel {
namespace {

using plugin::Value;

// Builds the data of a resource about to be created: the prior value is null and only `kind` and
// `config` are planned. An empty `config` argument becomes an empty map, not null. The result is
// built on a pointer to `schema`, so callers keep the schema in a named local that outlives it.
plugin::ResourceData planned(const plugin::SchemaMap& schema, const std::string& kind, const ConfigMap& config) {
  Value::Fields m;
  for (const auto& [k, v] : config) m[k] = Value::string(v);
  return plugin::ResourceData(&schema, Value::null(),
                              Value::object({{"kind", Value::string(kind)}, {"config", Value::map(m)}}));
}

TEST(DestinationConfig, MapsConfigurationKeysToTheKindsWireKeys) {
  const plugin::SchemaMap schema = plugin::withImplicitId(resourceDestination().schema);
  struct Case {
    std::string kind;
    ConfigMap config;
    std::string wire;  // JSON text of the object sent
  } cases[] = {
      {"kinesis",
       {{"region", "us-east-1"}, {"role_arn", "arn:r"}, {"stream_name", "s"}},
       R"({"region":"us-east-1","roleArn":"arn:r","streamName":"s"})"},
      {"kinesis",
       {{"region", "us-east-1"}, {"role_arn", "arn:r"}},
       R"({"region":"us-east-1","roleArn":"arn:r","streamName":null})"},
      {"segment", {{"write_key", "wk-1"}}, R"({"writeKey":"wk-1"})"},
      {"segment", {}, R"({"writeKey":null})"},
      {"mparticle",
       {{"api_key", "k"}, {"secret", "s"}, {"user_identity", "customer_id"}, {"environment", "production"}},
       R"({"apiKey":"k","environment":"production","secret":"s","userIdentity":"customer_id"})"},
      {"google-pubsub",
       {{"project", "p"}, {"topic", "t"}, {"extra_key", "kept"}},
       R"({"extra_key":"kept","project":"p","topic":"t"})"},
      {"google-pubsub", {}, R"({})"},
  };
  for (const auto& c : cases) {
    auto d = planned(schema, c.kind, c.config);
    auto [wire, err] = destinationConfigFromResourceData(d);
    EXPECT_FALSE(err) << c.kind;
    // The comparison is on text, so the expected JSON has to list its keys in the order `dump`
    // writes them, which is alphabetical in these rows: mparticle's `environment` comes before
    // `secret` although the configuration names it last.
    EXPECT_EQ(wire.dump(), c.wire) << c.kind;
  }
}

// Each row mixes in or consists of a key foreign to its kind, and the whole message is compared,
// so a configured value such as "do-not-show" leaking into it would fail the test. Keys are
// matched as spelled in the configuration: the wire spelling `writeKey` is refused as well.
TEST(DestinationConfig, KeysTheKindDoesNotUseAreRefusedWithoutTheirValues) {
  const plugin::SchemaMap schema = plugin::withImplicitId(resourceDestination().schema);
  struct Case {
    std::string kind;
    ConfigMap config;
    std::string error;
  } cases[] = {
      {"kinesis",
       {{"region", "us-east-1"}, {"foo", "bar"}},
       R"(config key "foo" is not used by kinesis destinations; their keys are region, role_arn, stream_name)"},
      {"segment",
       {{"write_key", "wk-1"}, {"api_key", "do-not-show"}},
       R"(config key "api_key" is not used by segment destinations; their keys are write_key)"},
      {"mparticle",
       {{"writeKey", "do-not-show"}},
       R"(config key "writeKey" is not used by mparticle destinations; their keys are api_key, secret, user_identity, environment)"},
  };
  for (const auto& c : cases) {
    auto d = planned(schema, c.kind, c.config);
    auto [wire, err] = destinationConfigFromResourceData(d);
    // `value_or` turns a missing error into a readable mismatch instead of dereferencing an empty
    // optional.
    EXPECT_EQ(err.value_or("<none>"), c.error);
    // A refusal returns an empty object, not a partial one: in the kinesis row the valid `region`
    // is dropped together with `foo`.
    EXPECT_EQ(wire.dump(), "{}");
  }
}

TEST(DestinationConfig, UnknownKindIsAnErrorThatSendsNothing) {
  const plugin::SchemaMap schema = plugin::withImplicitId(resourceDestination().schema);
  auto d = planned(schema, "webhook", {{"secret", "do-not-show"}});
  auto [wire, err] = destinationConfigFromResourceData(d);
  // Must stop the test here when there is no error, since the next line dereferences it.
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "\"webhook\" is not one of the supported destination kinds");
}

TEST(DestinationConfig, ReadsTheReplyBackIntoConfigurationKeys) {
  struct Case {
    std::string kind;
    std::string reply;
    ConfigMap config;
  } cases[] = {
      {"kinesis",
       R"({"region":"eu","roleArn":"arn","streamName":"s","other":"x"})",
       {{"region", "eu"}, {"role_arn", "arn"}, {"stream_name", "s"}}},
      // Every key of the kind is written, even the ones the reply lacks.
      {"kinesis", R"({"region":"eu"})", {{"region", "eu"}, {"role_arn", ""}, {"stream_name", ""}}},
      {"segment", R"({"writeKey":"****1234"})", {{"write_key", "****1234"}}},
      {"mparticle",
       R"({"apiKey":"****","secret":"****","userIdentity":"email","environment":"development"})",
       {{"api_key", "****"}, {"secret", "****"}, {"user_identity", "email"}, {"environment", "development"}}},
      {"google-pubsub", R"({"project":"p","topic":"t","n":3})", {{"project", "p"}, {"topic", "t"}, {"n", "3"}}},
      {"segment", R"("not an object")", {{"write_key", ""}}},
      {"segment", "null", {{"write_key", ""}}},
      {"webhook", R"({"url":"x"})", {}},
  };
  // For kinds with a key list, the list decides the result: kinesis drops `other`, and a reply of
  // null or a bare string still gives segment an empty `write_key`. google-pubsub copies whatever
  // the reply holds, with the number 3 turned into the text "3". An unknown kind has no list and
  // reads as an empty map.
  for (const auto& c : cases)
    EXPECT_EQ(destinationConfigToMap(c.kind, qvapi::Any::parse(c.reply)), c.config) << c.kind << " " << c.reply;
}

// The result always has the reply's keys; `prior` only supplies values. For example
// "*********f123" leaves "f123" readable, "key-abcdef123" ends in it, so the local secret is kept.
// Against "**************2222" the local "wk-configured-1111" does not match and the obscured text
// stays. "**" shows nothing to compare, so the prior "k" wins, while "ab" is too short to end in
// "abcd" and loses.
TEST(DestinationConfig, KeepsLocalCredentialsOverTheObscuredReply) {
  struct Case {
    const char* name;
    ConfigMap prior;
    ConfigMap reply;
    ConfigMap kept;
  } cases[] = {
      {"mparticle after apply",
       {{"api_key", "key-abcdef123"}, {"secret", "sec-abcdef456"}, {"user_identity", "old"}, {"environment", "dev"}},
       {{"api_key", "*********f123"}, {"secret", "*********f456"}, {"user_identity", "email"}, {"environment", "prod"}},
       {{"api_key", "key-abcdef123"},
        {"secret", "sec-abcdef456"},
        {"user_identity", "email"},
        {"environment", "prod"}}},
      {"after import the obscured value stays", {}, {{"write_key", "****5678"}}, {{"write_key", "****5678"}}},
      {"a credential the reply lacks is not added", {{"write_key", "wk"}}, {{"region", "eu"}}, {{"region", "eu"}}},
      {"non-credential keys take the reply",
       {{"topic", "old"}, {"api_key", "k"}},
       {{"topic", "new"}, {"api_key", "**"}},
       {{"topic", "new"}, {"api_key", "k"}}},
      // Changed on the service: the readable end differs, so the obscured value shows as a change.
      {"a credential changed outside",
       {{"write_key", "wk-configured-1111"}},
       {{"write_key", "**************2222"}},
       {{"write_key", "**************2222"}}},
      {"a plain reply that differs", {{"secret", "mine"}}, {{"secret", "theirs"}}, {{"secret", "theirs"}}},
      {"a listed credential the reply leaves out (read as empty)",
       {{"write_key", "wk-configured-1111"}},
       {{"write_key", ""}},
       {{"write_key", "wk-configured-1111"}}},
      {"after import the obscured value agrees with itself",
       {{"write_key", "****5678"}},
       {{"write_key", "****5678"}},
       {{"write_key", "****5678"}}},
      {"a configured value shorter than the readable end",
       {{"api_key", "ab"}},
       {{"api_key", "****abcd"}},
       {{"api_key", "****abcd"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(preserveObfuscatedConfigAttributes(c.prior, c.reply), c.kept) << c.name;
}

TEST(DestinationConfig, ValidationRefusesUnusedKeysAtTheirPathAndLetsUnknownsPass) {
  auto config = [](Value kind, Value map) {
    return Value::object({{"kind", std::move(kind)}, {"config", std::move(map)}});
  };
  // Only the key names matter to validation, so every entry gets the same filler value.
  auto keys = [](std::initializer_list<const char*> names) {
    plugin::Value::Fields f;
    for (const char* n : names) f[n] = Value::string("v");
    return Value::map(std::move(f));
  };
  // Validation reports every unused key, not just the first: `region` and `zone` each get a
  // diagnostic, in key order, and `write_key` gets none. The size is asserted before the elements
  // are indexed.
  auto diags = destinationConfigDiagnostics(config(Value::string("segment"), keys({"write_key", "region", "zone"})));
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[0].summary,
            "config: config key \"region\" is not used by segment destinations; their keys are write_key");
  EXPECT_EQ(diags[1].summary,
            "config: config key \"zone\" is not used by segment destinations; their keys are write_key");
  // No path: the host would show the map's source lines, credentials included.
  EXPECT_FALSE(diags[0].attribute);
  EXPECT_TRUE(destinationConfigDiagnostics(config(Value::string("google-pubsub"), keys({"anything"}))).empty());
  // With an unknown kind there is no key list to check against, so even `zone` passes; an unknown
  // or null map likewise has no keys to refuse.
  EXPECT_TRUE(destinationConfigDiagnostics(config(Value::unknown(), keys({"zone"}))).empty());
  EXPECT_TRUE(destinationConfigDiagnostics(config(Value::string("segment"), Value::unknown())).empty());
  EXPECT_TRUE(destinationConfigDiagnostics(config(Value::string("kinesis"), Value::null())).empty());
}

TEST(DestinationImportID, SplitsAtExactlyTwoSlashes) {
  auto [project, env, id, err] = destinationImportIDtoKeys("proj/env/abc");
  EXPECT_FALSE(err);
  EXPECT_EQ(project, "proj");
  EXPECT_EQ(env, "env");
  EXPECT_EQ(id, "abc");
  // The inputs hold one slash, three slashes, none, and no text at all. An extra slash is an error
  // and is not folded into the destination ID, and the message quotes the input as given, so an
  // empty ID appears as a pair of quotes.
  for (std::string bad : {"proj/abc", "proj/env/abc/x", "abc", ""}) {
    auto [p, e, i, badErr] = destinationImportIDtoKeys(bad);
    ASSERT_TRUE(badErr) << bad;
    EXPECT_EQ(*badErr, "found unexpected destination import id format: \"" + bad +
                           "\" expected format: 'project_key/env_key/destination_id'");
  }
}

}  // namespace
}  // namespace quorvel

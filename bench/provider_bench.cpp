// Cost of the provider's work on one large feature flag: its state through the host codec and the
// plan, its targeting's plan, and the REST client's JSON record of the flag, each way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "api-client/logger.h"
#include "api-client/records.h"
#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider_server.h"
#include "quorvel/provider.h"
#include "tests/support/fake_service.h"

namespace {

using plugin::Value;

constexpr const char* kFlagType = "quorvel_feature_flag";
constexpr const char* kTargetingType = "quorvel_feature_flag_environment";
constexpr const char* kProject = "bench-project";
constexpr const char* kFlagKey = "large-flag";
constexpr const char* kEnv = "production";

// A benchmark that measured an error path would look fast: every fixture checks its operation
// once, before timing, and the run ends here if the result is wrong.
void require(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "provider_bench: %s\n", what.c_str());
  std::exit(1);
}

// The flag as the service returns it: `n` string variations, tags, custom properties, and in
// one environment `n` rules of one or two clauses each, user targets and a fallthrough.
qvapi::FeatureFlag largeFlag(int n) {
  qvapi::FeatureFlag f;
  f.Key = kFlagKey;
  f.Name = "Large flag";
  f.Description = "A multivariate flag with many variations";
  f.Kind = "multivariate";
  f.CreationDate = 1.7e12f;
  f.IncludeInSnippet = true;
  f.MaintainerId = "0123456789abcdef01234567";
  f.Version = 7;
  for (int i = 0; i < 32; ++i) f.Tags.push_back("tag-" + std::to_string(i));
  for (int i = 0; i < n; ++i)
    f.Variations.push_back({"Variation " + std::to_string(i), "Serves text number " + std::to_string(i),
                            qvapi::Any("value-" + std::to_string(i))});
  for (int i = 0; i < 8; ++i)
    f.CustomProperties["property." + std::to_string(i)] =
        qvapi::CustomProperty{"Property " + std::to_string(i), {"alpha", "beta", "gamma-" + std::to_string(i)}};
  f.Links = qvapi::Links{qvapi::Link{std::string("/api/v2/flags/") + kProject + "/" + kFlagKey, "application/json"},
                         std::nullopt};
  f.Defaults = qvapi::Defaults{0, 1};

  qvapi::FeatureFlagConfig env;
  env.On = true;
  env.Salt = "0123456789abcdef";
  env.Version = 3;
  env.Targets = {{{"user-1", "user-2", "user-3"}, 0}, {{"user-4", "user-5"}, 1}};
  for (int i = 0; i < n; ++i) {
    qvapi::Rule r;
    r.Id = "rule-" + std::to_string(i);
    r.Variation = i % n;
    r.Clauses.push_back({"email", "endsWith", {qvapi::Any("@example.com"), qvapi::Any("@example.org")}, false});
    if (i % 2) r.Clauses.push_back({"country", "in", {qvapi::Any("de"), qvapi::Any("fr"), qvapi::Any("nl")}, true});
    env.Rules.push_back(std::move(r));
  }
  env.Fallthrough_ = qvapi::ModelFallthrough{0, std::nullopt};
  env.OffVariation = 1;
  f.Environments[kEnv] = std::move(env);
  f.Environments["staging"] = qvapi::FeatureFlagConfig{};
  return f;
}

// A configuration that yields `state`: attributes only the service sets (the ID among them) are
// null in a configuration, at every level.
Value configOf(const plugin::SchemaMap& schema, const Value& state) {
  if (state.isNull() || !state.isKnown()) return state;
  Value out = state;
  for (const auto& [name, s] : schema) {
    if (s.computedOnly()) {
      out.setField(name, Value::null());
    } else if (s.isBlock() && !state.get(name).isNull()) {
      Value::List elems;
      for (const Value& e : state.get(name).asList()) elems.push_back(configOf(s.elemResource->schema, e));
      out.setField(name,
                   s.type == plugin::ValueType::Set ? Value::set(std::move(elems)) : Value::list(std::move(elems)));
    }
  }
  return out;
}

// What one resource type needs for the benchmarks: the schema and type the host's requests are
// decoded with, and a state made by the resource's own read from the service's reply, so it holds
// exactly what a refresh would store.
struct Fixture {
  plugin::ProviderServer server{quorvel::Provider()};
  qvapi::FeatureFlag flag;
  std::string flagJson;  // the reply's body
  const plugin::SchemaMap* schema = nullptr;
  plugin::Type type;
  Value state;
  std::string stateBytes;   // msgpack, as the host sends prior and proposed state on a quiet plan
  std::string configBytes;  // the state less what only the service sets, as the configuration

  Fixture(const char* resourceType, int n, Value prior) : flag(largeFlag(n)) {
    require(!qvapi::encodeJson(flag, flagJson), "the flag record does not encode");
    schema = &server.resourceSchemas().at(resourceType);
    type = plugin::impliedType(*schema);

    auto service = std::make_shared<quorvel::testing::FakeService>();
    service->reply(200, flagJson);
    plugin::ResourceData d(schema, prior, prior);
    auto previous = qvapi::setLogSink([](const std::string&) {});  // the read's [DEBUG] lines
    plugin::Error err = server.provider().resourcesMap.at(resourceType).read(d, quorvel::testing::metaFor(service));
    qvapi::setLogSink(previous);
    require(!err, std::string(resourceType) + ": the read failed: " + err.value_or(""));
    state = d.state();
    require(!state.isNull(), std::string(resourceType) + ": the read dropped the resource");
    stateBytes = plugin::encodeMsgpack(state, type);

    // The configuration must be one a user could write, or the plan would take other paths.
    configBytes = plugin::encodeMsgpack(configOf(*schema, state), type);
    auto diags = server.validateResourceConfig(resourceType, {configBytes, {}});
    require(!plugin::hasError(diags), std::string(resourceType) + ": the state is no valid configuration: " +
                                          (diags.empty() ? "" : diags.front().summary));
  }
};

const Fixture& flagFixture(int variations) {
  static std::map<int, Fixture> fixtures;
  auto it = fixtures.find(variations);
  if (it != fixtures.end()) return it->second;
  Value prior = Value::object({{"id", Value::string(std::string(kProject) + "/" + kFlagKey)},
                               {"project_key", Value::string(kProject)},
                               {"key", Value::string(kFlagKey)}});
  const Fixture& f = fixtures
                         .emplace(std::piecewise_construct, std::forward_as_tuple(variations),
                                  std::forward_as_tuple(kFlagType, variations, prior))
                         .first->second;
  require(f.state.get("variations").asList().size() == static_cast<size_t>(variations) &&
              f.state.get("tags").asList().size() == 32 && f.state.get("custom_properties").asList().size() == 8,
          "the flag's state lacks its variations, tags or custom properties");
  return f;
}

const Fixture& targetingFixture(int rules) {
  static std::map<int, Fixture> fixtures;
  auto it = fixtures.find(rules);
  if (it != fixtures.end()) return it->second;
  // What the read does not fill in comes from the prior state, as on a refresh.
  Value prior = Value::object(
      {{"id", Value::string(std::string(kProject) + "/" + kEnv + "/" + kFlagKey)},
       {"flag_id", Value::string(std::string(kProject) + "/" + kFlagKey)},
       {"env_key", Value::string(kEnv)},
       {"track_events", Value::boolean(true)},
       {"off_variation", Value::integer(1)},
       {"prerequisites",
        Value::list({Value::object({{"flag_key", Value::string("other-flag")}, {"variation", Value::integer(0)}})})},
       {"flag_fallthrough", Value::list({Value::object({{"variation", Value::integer(0)}})})}});
  const Fixture& f = fixtures
                         .emplace(std::piecewise_construct, std::forward_as_tuple(rules),
                                  std::forward_as_tuple(kTargetingType, rules, prior))
                         .first->second;
  const Value::List& read = f.state.get("rules").asList();
  require(read.size() == static_cast<size_t>(rules) && read.back().get("clauses").asList().size() == 2,
          "the targeting's state lacks its rules or their clauses");
  return f;
}

// ---- the host codec ----

void BM_FlagStateDecode(benchmark::State& st) {
  const Fixture& f = flagFixture(static_cast<int>(st.range(0)));
  Value once;
  require(!plugin::decodeMsgpack(f.stateBytes, f.type, once) && once == f.state,
          "the flag's state does not decode to the state encoded");
  for (auto _ : st) {
    Value v;
    auto err = plugin::decodeMsgpack(f.stateBytes, f.type, v);
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(v);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f.stateBytes.size()));
}
BENCHMARK(BM_FlagStateDecode)->ArgName("variations")->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_FlagStateEncode(benchmark::State& st) {
  const Fixture& f = flagFixture(static_cast<int>(st.range(0)));
  Value back;
  require(!plugin::decodeMsgpack(plugin::encodeMsgpack(f.state, f.type), f.type, back) && back == f.state,
          "the flag's state does not encode to bytes that decode to it");
  for (auto _ : st) benchmark::DoNotOptimize(plugin::encodeMsgpack(f.state, f.type));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f.stateBytes.size()));
}
BENCHMARK(BM_FlagStateEncode)->ArgName("variations")->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- the plan ----

// One quiet plan as the host asks for it, through the provider's own request handler: prior
// state, proposed state and configuration decoded and checked, the plan made and encoded.
plugin::ProviderServer::PlanResult planUnchanged(const Fixture& f, const char* resourceType) {
  const plugin::DynamicValue same{f.stateBytes, {}};
  return f.server.planResourceChange(resourceType, same, same, {f.configBytes, {}});
}

void requireQuiet(const Fixture& f, const char* resourceType) {
  auto plan = planUnchanged(f, resourceType);
  require(plan.diags.empty(), std::string(resourceType) + ": the plan has diagnostics: " +
                                  (plan.diags.empty() ? "" : plan.diags.front().summary));
  Value planned;
  require(!plugin::decodeMsgpack(plan.planned, f.type, planned) && planned == f.state && plan.requiresReplace.empty(),
          std::string(resourceType) + ": the plan of an unchanged resource changes it");
}

void BM_PlanFlag(benchmark::State& st) {
  const Fixture& f = flagFixture(static_cast<int>(st.range(0)));
  requireQuiet(f, kFlagType);
  for (auto _ : st) benchmark::DoNotOptimize(planUnchanged(f, kFlagType));
}
BENCHMARK(BM_PlanFlag)->ArgName("variations")->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_PlanFlagEnvironment(benchmark::State& st) {
  const Fixture& f = targetingFixture(static_cast<int>(st.range(0)));
  requireQuiet(f, kTargetingType);
  for (auto _ : st) benchmark::DoNotOptimize(planUnchanged(f, kTargetingType));
}
BENCHMARK(BM_PlanFlagEnvironment)->ArgName("rules")->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- the REST client's records ----

void BM_FlagRecordEncode(benchmark::State& st) {
  const Fixture& f = flagFixture(static_cast<int>(st.range(0)));
  std::string once;
  require(!qvapi::encodeJson(f.flag, once) && once == f.flagJson, "the flag record does not encode to its JSON");
  for (auto _ : st) {
    std::string out;
    qvapi::error err = qvapi::encodeJson(f.flag, out);
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f.flagJson.size()));
}
BENCHMARK(BM_FlagRecordEncode)->ArgName("variations")->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_FlagRecordDecode(benchmark::State& st) {
  const Fixture& f = flagFixture(static_cast<int>(st.range(0)));
  qvapi::FeatureFlag once;
  std::string again;
  require(!qvapi::decodeJson(f.flagJson, once) && !qvapi::encodeJson(once, again) && again == f.flagJson &&
              once.Variations.size() == f.flag.Variations.size() &&
              once.Environments.at(kEnv).Rules.size() == f.flag.Environments.at(kEnv).Rules.size(),
          "the flag's JSON does not decode to the record encoded");
  for (auto _ : st) {
    qvapi::FeatureFlag flag;
    qvapi::error err = qvapi::decodeJson(f.flagJson, flag);
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(flag);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * f.flagJson.size()));
}
BENCHMARK(BM_FlagRecordDecode)->ArgName("variations")->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

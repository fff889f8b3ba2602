// Cost of the framework's per-resource work on every plan: decoding the host's values, planning
// and encoding the answer, for a resource shaped like a project with nested environments.
#include <benchmark/benchmark.h>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/plan.h"
#include "plugin/framework/resource.h"

namespace {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

// Schema under test. The attribute names and types here must stay in step with the values state()
// builds, because those values are encoded and decoded with the type implied by this schema.
plugin::SchemaMap projectLike() {
  plugin::SchemaMap env = {
      {"key", Schema{.type = ValueType::String, .required = true, .forceNew = true}},
      {"name", Schema{.type = ValueType::String, .required = true}},
      {"api_key", Schema{.type = ValueType::String, .computed = true, .sensitive = true}},
      {"default_ttl", Schema{.type = ValueType::Int, .optional = true}},
      {"secure_mode", Schema{.type = ValueType::Bool, .optional = true}},
  };
  // The element schema keeps its defaults; state() fills this set with plain strings.
  Schema tags{.type = ValueType::Set, .optional = true};
  tags.elem = plugin::elemOf(Schema{});
  Schema envs{.type = ValueType::List, .optional = true, .computed = true};
  envs.elemResource = plugin::blockOf(env);
  return plugin::withImplicitId({{"key", Schema{.type = ValueType::String, .required = true, .forceNew = true}},
                                 {"name", Schema{.type = ValueType::String, .required = true}},
                                 {"tags", tags},
                                 {"environments", envs}});
}

// Builds a value for projectLike()'s schema with `envs` nested environments, keyed env0, env1 and
// so on. It also sets `id`, which projectLike() does not list itself but leaves to withImplicitId.
Value state(int envs) {
  Value::List list;
  for (int i = 0; i < envs; ++i)
    list.push_back(Value::object({{"key", Value::string("env" + std::to_string(i))},
                                  {"name", Value::string("Environment")},
                                  {"api_key", Value::string("sdk-0123456789abcdef")},
                                  {"default_ttl", Value::integer(5)},
                                  {"secure_mode", Value::boolean(false)}}));
  return Value::object({{"id", Value::string("p")},
                        {"key", Value::string("p")},
                        {"name", Value::string("Project")},
                        {"tags", Value::strings({"a", "b", "c"})},
                        {"environments", Value::list(list)}});
}

// One plan as the host asks for it: prior state and configuration decoded, the plan encoded.
std::string planUnchanged(const plugin::SchemaMap& schema, const plugin::Type& type, const std::string& prior) {
  // The same bytes serve as prior state and as configuration, so the two decode to equal values
  // and the plan has no difference to find. Each call therefore pays for two decodes, one plan and
  // one encode.
  Value p, c;
  plugin::decodeMsgpack(prior, type, p);
  plugin::decodeMsgpack(prior, type, c);
  return plugin::encodeMsgpack(plugin::planResourceChange(schema, p, c).planned, type);
}

// Schema, type and encoded state are built once before the loop, so only planUnchanged is timed.
// The argument is the number of nested environments.
void BM_PlanUnchanged(benchmark::State& st) {
  auto schema = projectLike();
  auto type = plugin::impliedType(schema);
  std::string prior = plugin::encodeMsgpack(state(static_cast<int>(st.range(0))), type);
  for (auto _ : st) benchmark::DoNotOptimize(planUnchanged(schema, type, prior));
}
BENCHMARK(BM_PlanUnchanged)->Arg(2)->Arg(20);

// A set of N distinct tags planned against itself: decoding, de-duplication and ordering of a
// large set on every plan.
void BM_PlanLargeTagSet(benchmark::State& st) {
  Schema tags{.type = ValueType::Set, .optional = true};
  tags.elem = plugin::elemOf(Schema{});
  auto schema = plugin::withImplicitId({{"tags", tags}});
  auto type = plugin::impliedType(schema);
  std::vector<std::string> names;
  // The index makes each name distinct, so de-duplication has nothing to drop. Generated order is
  // not string order: tag-10 follows tag-9 here but sorts before tag-2.
  for (int i = 0; i < st.range(0); ++i) names.push_back("tag-" + std::to_string(i));
  std::string prior =
      plugin::encodeMsgpack(Value::object({{"id", Value::string("x")}, {"tags", Value::strings(names)}}), type);
  for (auto _ : st) benchmark::DoNotOptimize(planUnchanged(schema, type, prior));
}
// The sizes expose how cost grows: from 10000 to 40000 tags, linear work takes about 4 times as
// long, quadratic work about 16 times.
BENCHMARK(BM_PlanLargeTagSet)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();

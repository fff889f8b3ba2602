// Cost of the framework's per-resource work on every plan: decoding the host's values, planning
// and encoding the answer, for a resource shaped like a project with nested environments.
#include <benchmark/benchmark.h>

#include "plugin/codec.h"
#include "plugin/plan.h"

namespace {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

plugin::SchemaMap projectLike() {
  plugin::SchemaMap env = {
      {"key", Schema{.type = ValueType::String, .required = true, .forceNew = true}},
      {"name", Schema{.type = ValueType::String, .required = true}},
      {"api_key", Schema{.type = ValueType::String, .computed = true, .sensitive = true}},
      {"default_ttl", Schema{.type = ValueType::Int, .optional = true}},
      {"secure_mode", Schema{.type = ValueType::Bool, .optional = true}},
  };
  Schema tags{.type = ValueType::Set, .optional = true};
  tags.elem = plugin::elemOf(Schema{});
  Schema envs{.type = ValueType::List, .optional = true, .computed = true};
  envs.elemResource = plugin::blockOf(env);
  return plugin::withImplicitId({{"key", Schema{.type = ValueType::String, .required = true, .forceNew = true}},
                                 {"name", Schema{.type = ValueType::String, .required = true}},
                                 {"tags", tags},
                                 {"environments", envs}});
}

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

void BM_PlanUnchanged(benchmark::State& st) {
  auto schema = projectLike();
  auto type = plugin::impliedType(schema);
  std::string prior = plugin::encodeMsgpack(state(static_cast<int>(st.range(0))), type);
  for (auto _ : st) {
    Value p, c;
    plugin::decodeMsgpack(prior, type, p);
    plugin::decodeMsgpack(prior, type, c);
    auto plan = plugin::planResourceChange(schema, p, c);
    benchmark::DoNotOptimize(plugin::encodeMsgpack(plan.planned, type));
  }
}
BENCHMARK(BM_PlanUnchanged)->Arg(2)->Arg(20);

}  // namespace

BENCHMARK_MAIN();

// Cost of one request to the in-process emulator over a reused loopback connection: a read,
// a project PATCH with 1 or 500 projects stored, and a project's create, read and delete with
// 10 or 2000 stored; each should cost the same whatever the number stored.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include "emulator/server.h"

#include <memory>
#include <string>

namespace {

using emulator::Json;

constexpr const char* kToken = "bench-token";

struct Served {
  explicit Served(int projects) {
    emulator::Options options;
    options.token = kToken;
    emu = std::make_unique<emulator::Emulator>(options);
    Json state = emulator::emptyState();
    for (int i = 0; i < projects; ++i) {
      const std::string key = "p" + std::to_string(i);
      state["projects"].push_back({{"key", key}, {"name", key}, {"tags", {"bench"}}});
      state["environments"][key] = Json::array({{{"key", "production"}}, {{"key", "test"}}});
    }
    {
      auto lock = emu->store().lock();
      emu->store().load(state);
    }
    port = emu->start();
  }
  // A keep-alive client that sends each request without delay, so only the server's writes
  // are measured.
  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_default_headers({{"Authorization", kToken}, {"QV-API-Version", "20160426"}});
    return c;
  }
  std::unique_ptr<emulator::Emulator> emu;
  int port = -1;
};

void BM_ReusedConnectionGet(benchmark::State& state) {
  Served served(1);
  auto c = served.client();
  for (auto _ : state) {
    auto r = c->Get("/api/v2/projects/p0");
    if (!r || r->status != 200) state.SkipWithError("GET failed");
  }
  state.counters["connections"] = static_cast<double>(served.emu->connections());
}
BENCHMARK(BM_ReusedConnectionGet)->Unit(benchmark::kMicrosecond);

void BM_PatchProject(benchmark::State& state) {
  Served served(static_cast<int>(state.range(0)));
  auto c = served.client();
  int i = 0;
  for (auto _ : state) {
    Json ops = Json::array({{{"op", "replace"}, {"path", "/name"}, {"value", "n" + std::to_string(i++ % 2)}},
                            {{"op", "replace"}, {"path", "/tags"}, {"value", {"bench"}}}});
    auto r = c->Patch("/api/v2/projects/p0", ops.dump(), "application/json");
    if (!r || r->status != 200) state.SkipWithError("PATCH failed");
  }
}
BENCHMARK(BM_PatchProject)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

// One iteration is a whole create, read and delete of a project with its two default
// environments, beside `range(0)` stored projects.
void BM_CreateReadDeleteProject(benchmark::State& state) {
  Served served(static_cast<int>(state.range(0)));
  auto c = served.client();
  const std::string body = Json{{"key", "fresh"}, {"name", "Fresh"}, {"tags", {"bench"}}}.dump();
  for (auto _ : state) {
    auto created = c->Post("/api/v2/projects", body, "application/json");
    auto read = c->Get("/api/v2/projects/fresh");
    auto gone = c->Delete("/api/v2/projects/fresh");
    if (!created || created->status != 201 || !read || read->status != 200 || !gone || gone->status != 204)
      state.SkipWithError("create, read or delete failed");
  }
}
BENCHMARK(BM_CreateReadDeleteProject)->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

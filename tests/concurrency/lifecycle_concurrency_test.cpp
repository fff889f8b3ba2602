// Parallel lifecycle calls on one configured provider, as the host's parallelism makes them: every
// worker plans, applies, reads, imports, updates and destroys its own objects through the one
// ProviderServer, the one Client, its REST client and its curl pool, against the emulator binary.
// Blocks the host sends as empty lists when the configuration has none are given as [].
//
// The test drives ProviderServer directly, below gRPC: the gRPC service only translates messages
// into these calls, and Debian's gRPC and abseil are not built for ThreadSanitizer, so going
// through them would need suppressions that could also hide our own races. Nothing is suppressed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "plugin/framework/codec.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/provider_server.h"
#include "quorvel/provider.h"

namespace {

using Json = nlohmann::json;
constexpr const char* kToken = "concurrency-token-0123456789";
constexpr int kWorkers = 12;
constexpr int kRounds = 2;

// The emulator binary on a free loopback port, stopped with SIGTERM. QUORVEL_EMULATOR names another
// build of it: the ThreadSanitizer run uses an uninstrumented one, as the emulator is not under test.
class EmulatorProcess {
 public:
  EmulatorProcess() {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const char* binary = std::getenv("QUORVEL_EMULATOR");
      execl(binary && *binary ? binary : QUORVEL_EMULATOR_BINARY, "quorvel-emulator", "--listen", "127.0.0.1:0",
            "--token", kToken, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line.push_back(ch);
    close(out[0]);
    if (line.rfind("listening on http://127.0.0.1:", 0) == 0) {
      url_ = line.substr(std::string("listening on ").size());
      port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }
  }
  ~EmulatorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& url() const { return url_; }
  Json control(const std::string& path) const {
    httplib::Client c("127.0.0.1", port_);
    auto r = c.Get(path.c_str());
    return r ? Json::parse(r->body) : Json();
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string url_;
};

std::string describe(const plugin::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags)
    out += (d.severity == plugin::Diagnostic::Severity::Error ? "error: " : "warning: ") + d.summary + "\n";
  return out;
}

// One resource type as the host sees it: wire values built from JSON configurations, with the
// host's proposed new state (configuration, computed attributes left out taking the prior value).
class HostSide {
 public:
  HostSide(const plugin::ProviderServer& server, std::string type)
      : server_(server),
        type_(std::move(type)),
        schema_(server.resourceSchemas().at(type_)),
        valueType_(plugin::impliedType(schema_)) {}

  plugin::Value value(const Json& config) const {
    plugin::Value v;
    const auto err = plugin::decodeJson(config.dump(), valueType_, v);
    EXPECT_FALSE(err) << *err;
    return v;
  }
  plugin::DynamicValue wire(const plugin::Value& v) const { return {plugin::encodeMsgpack(v, valueType_), ""}; }
  plugin::Value decode(const std::string& msgpack) const {
    plugin::Value v;
    EXPECT_FALSE(plugin::decodeMsgpack(msgpack, valueType_, v));
    return v;
  }
  plugin::Value proposed(const plugin::Value& config, const plugin::Value& prior) const {
    plugin::Value out = config;
    for (const auto& [name, s] : schema_)
      if (s.computed && config.get(name).isNull() && !prior.isNull()) out.setField(name, prior.get(name));
    return out;
  }

  // plan and apply from `prior` (null: create) to `config`; the new state, or null on failure.
  plugin::Value apply(const plugin::Value& prior, const plugin::Value& config, std::string& errors) const {
    const auto plan = server_.planResourceChange(type_, wire(prior), wire(proposed(config, prior)), wire(config));
    if (plugin::hasError(plan.diags)) {
      errors += type_ + " plan: " + describe(plan.diags);
      return {};
    }
    const auto done = server_.applyResourceChange(type_, wire(prior), {plan.planned, ""}, wire(config));
    if (plugin::hasError(done.diags)) errors += type_ + " apply: " + describe(done.diags);
    return decode(done.state);
  }
  plugin::Value read(const plugin::Value& state, std::string& errors) const {
    const auto r = server_.readResource(type_, wire(state));
    if (plugin::hasError(r.diags)) errors += type_ + " read: " + describe(r.diags);
    return decode(r.state);
  }
  plugin::Value importAndRead(const std::string& id, std::string& errors) const {
    const auto imported = server_.importResourceState(type_, id);
    if (plugin::hasError(imported.diags) || imported.states.size() != 1) {
      errors += type_ + " import " + id + ": " + describe(imported.diags);
      return {};
    }
    return read(decode(imported.states[0]), errors);
  }
  void destroy(const plugin::Value& state, std::string& errors) const {
    const auto done = server_.applyResourceChange(type_, wire(state), wire(plugin::Value()), wire(plugin::Value()));
    if (plugin::hasError(done.diags)) errors += type_ + " destroy: " + describe(done.diags);
  }

 private:
  const plugin::ProviderServer& server_;
  std::string type_;
  const plugin::SchemaMap& schema_;
  plugin::Type valueType_;
};

// One object through its whole life: create, read, rename, import by its ID and read, destroy.
void objectLifecycle(const plugin::ProviderServer& server, const std::string& type, const Json& config,
                     std::string& errors) {
  const HostSide t(server, type);
  plugin::Value v = t.apply({}, t.value(config), errors);
  if (v.isNull()) return;
  const std::string id = v.get("id").asString();
  v = t.read(v, errors);
  Json renamed = config;
  renamed["name"] = config["name"].get<std::string>() + " renamed";
  v = t.apply(v, t.value(renamed), errors);
  if (v.get("name").asString() != renamed["name"]) errors += type + " " + id + " not renamed\n";
  const plugin::Value imported = t.importAndRead(id, errors);
  if (imported.get("name").asString() != renamed["name"]) errors += "imported " + type + " " + id + " differs\n";
  t.destroy(v, errors);
}

// One worker's objects: a project, and in it an environment and a flag; a webhook and a role.
void lifecycle(const plugin::ProviderServer& server, int worker, int round, std::string& errors) {
  const std::string key = "w" + std::to_string(worker) + "r" + std::to_string(round);
  const HostSide project(server, "quorvel_project");
  const Json pcfg = {{"key", key}, {"name", "Project " + key}, {"tags", {"a", "b"}}, {"environments", Json::array()}};
  plugin::Value p = project.apply({}, project.value(pcfg), errors);
  if (p.isNull()) return;
  if (p.get("id").asString() != key) errors += "project id " + p.get("id").asString() + ", want " + key + "\n";

  objectLifecycle(server, "quorvel_environment",
                  {{"project_key", key}, {"key", "stage"}, {"name", "Stage"}, {"color", "00ff00"}}, errors);
  objectLifecycle(server, "quorvel_feature_flag",
                  {{"project_key", key},
                   {"key", "flag"},
                   {"name", "Flag"},
                   {"variation_type", "boolean"},
                   {"variations", Json::array()},
                   {"custom_properties", Json::array()}},
                  errors);
  objectLifecycle(server, "quorvel_webhook",
                  {{"url", "https://hooks.example.com/" + key},
                   {"secret", "s-" + key},
                   {"enabled", true},
                   {"name", "Hook " + key},
                   {"policy_statements", Json::array()}},
                  errors);
  const Json statement = {{"resources", {"proj/" + key}}, {"actions", {"*"}}, {"effect", "allow"}};
  objectLifecycle(server, "quorvel_custom_role",
                  {{"key", "role-" + key},
                   {"name", "Role " + key},
                   {"policy", Json::array()},
                   {"policy_statements", Json::array({statement})}},
                  errors);

  p = project.read(p, errors);
  Json renamed = pcfg;
  renamed["name"] = "Renamed " + key;
  p = project.apply(p, project.value(renamed), errors);
  if (p.get("name").asString() != "Renamed " + key) errors += "project " + key + " not renamed\n";
  const plugin::Value imported = project.importAndRead(key, errors);
  if (imported.get("name").asString() != "Renamed " + key) errors += "imported project " + key + " differs\n";
  project.destroy(p, errors);
  if (!project.read(p, errors).isNull()) errors += "project " + key + " still read after destroy\n";
}

TEST(LifecycleConcurrency, ParallelLifecyclesOnOneClientLeaveNothingBehind) {
  EmulatorProcess emulator;
  ASSERT_FALSE(emulator.url().empty()) << "the emulator did not start";

  plugin::ProviderServer server(quorvel::Provider());
  const plugin::Type providerType = plugin::impliedType(server.provider().schema);
  plugin::Value config;
  ASSERT_FALSE(
      plugin::decodeJson(Json{{"access_token", kToken}, {"api_host", emulator.url()}}.dump(), providerType, config));
  const auto configured = server.configure({plugin::encodeMsgpack(config, providerType), ""});
  ASSERT_FALSE(plugin::hasError(configured)) << describe(configured);

  std::vector<std::string> errors(kWorkers);
  std::vector<std::thread> workers;
  std::atomic<int> ready{0};
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      // Start together, so the first requests race for the pool as the host's first walk does.
      ready.fetch_add(1);
      while (ready.load() < kWorkers) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) lifecycle(server, w, round, errors[w]);
    });
  }
  for (auto& t : workers) t.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(errors[w], "") << "worker " << w;

  const Json state = emulator.control("/__emulator/state");
  EXPECT_EQ(state.value("projects", Json::array()).size(), 0u) << state.dump();
  for (const char* kind : {"environments", "flags"}) {
    const Json byProject = state.value(kind, Json::object());
    for (const auto& [project, objects] : byProject.items()) EXPECT_EQ(objects.size(), 0u) << kind << " " << project;
  }
  for (const char* kind : {"webhooks", "roles"}) EXPECT_EQ(state.value(kind, Json::array()).size(), 0u) << kind;

  // The pool reuses connections: far fewer than one per request.
  const int requests = static_cast<int>(emulator.control("/__emulator/requests")["requests"].size());
  const int accepted = emulator.control("/__emulator/connections").value("accepted", 0);
  EXPECT_GT(requests, kWorkers * kRounds * 10);
  EXPECT_LT(accepted, requests / 2) << accepted << " connections for " << requests << " requests";
}

}  // namespace

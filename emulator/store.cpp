/*
 * Holds the whole state as one JSON document, draws identifiers from a counter inside it, and
 * offers the lookups that handlers build on. Some members are plain arrays; the others map a
 * project key, or a project and environment key, to an array. Projects are also found through an
 * index of array positions, built on first use and then kept in step by adding and erasing.
 * Nothing here takes the store's lock: the server holds it while a handler runs.
 */
#include "emulator/store.h"

#include "emulator/families.h"

#include <chrono>
#include <cstdio>

namespace emulator {

// The member names here are also the names that load accepts, so a new kind of state must be added
// here first.
Json emptyState() {
  return Json{{"projects", Json::array()},  {"environments", Json::object()}, {"flags", Json::object()},
              {"segments", Json::object()}, {"destinations", Json::object()}, {"webhooks", Json::array()},
              {"roles", Json::array()},     {"members", Json::array()},       {"sequence", 0}};
}

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Store::Store() : data_(emptyState()) {}

// splitmix64 over a counter kept in the state, so a reloaded state goes on where it stopped
// and two runs that do the same things get the same identifiers.
uint64_t Store::next() {
  // The counter rises before it is used, so a fresh state draws its first identifier from 1.
  uint64_t n = data_["sequence"].get<uint64_t>() + 1;
  data_["sequence"] = n;
  // Unsigned arithmetic wraps at 64 bits, as the mixing expects. Each step is reversible, so
  // different counters give different results.
  uint64_t z = n * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string Store::newHex(size_t n) {
  std::string out;
  // Each round draws one number and adds 16 digits. An identifier of 24 digits takes two draws and
  // drops the last 8 digits.
  while (out.size() < n) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(next()));
    out += buf;
  }
  return out.substr(0, n);
}

std::string Store::newId() { return newHex(24); }

// Cuts 32 digits into groups of 8, 4, 4, 4 and 12 after the prefix, at the cost of two draws.
std::string Store::newKey(const std::string& prefix) {
  std::string h = newHex(32);
  return prefix + "-" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20, 12);
}

namespace {

// An absent member passes, because load then keeps the empty default. With object set, the member
// must map keys to arrays; otherwise it must be an array of objects.
void requireShape(const Json& state, const char* member, bool object) {
  if (!state.contains(member)) return;
  const Json& v = state[member];
  if (object ? !v.is_object() : !v.is_array())
    throw badRequest(std::string("state member \"") + member + "\" must be " + (object ? "an object" : "an array"));
  if (object) {
    for (const auto& [key, list] : v.items())
      if (!list.is_array())
        throw badRequest(std::string("state member \"") + member + "\"[\"" + key + "\"] must be an array");
  }
  if (!object) {
    for (const auto& e : v)
      if (!e.is_object()) throw badRequest(std::string("state member \"") + member + "\" must hold objects");
  }
}

// Relies on requireShape having shown that each value is an array.
void requireObjects(const Json& lists, const char* member) {
  for (const auto& [key, list] : lists.items())
    for (const auto& e : list)
      if (!e.is_object()) throw badRequest(std::string("state member \"") + member + "\" must hold objects");
}

}  // namespace

// Replaces the state rather than merging into it: members left out become empty. The shape is
// checked before anything changes, and a failure while completing the objects puts the old state
// back.
void Store::load(const Json& state) {
  if (!state.is_object()) throw badRequest("the state must be a JSON object");
  Json fresh = emptyState();
  for (const auto& [name, value] : state.items()) {
    if (!fresh.contains(name)) throw badRequest("unknown state member \"" + name + "\"");
  }
  for (const char* m : {"projects", "webhooks", "roles", "members"}) requireShape(state, m, false);
  for (const char* m : {"environments", "flags", "segments", "destinations"}) {
    requireShape(state, m, true);
    if (state.contains(m)) requireObjects(state[m], m);
  }
  // next() reads the counter as an unsigned number, so a negative one is refused here.
  if (state.contains("sequence") && !(state["sequence"].is_number_integer() && state["sequence"].get<int64_t>() >= 0))
    throw badRequest("state member \"sequence\" must be a non-negative integer");
  for (const auto& [name, value] : state.items()) fresh[name] = value;

  // The completing functions work on the store itself, so the new state has to be in place before
  // they run; the old one is kept aside for a rollback.
  Json previous = std::move(data_);
  data_ = std::move(fresh);
  projectsIndexed_ = false;
  try {
    for (auto& p : data_["projects"]) {
      // A seed may list a project's environments inside the project.
      Json inlineEnvs = p.contains("environments") ? p["environments"] : Json();
      p.erase("environments");
      completeProject(*this, p);
      const std::string key = p["key"].get<std::string>();
      // A list given for the project in the top-level "environments" wins over the inline one.
      if (inlineEnvs.is_array() && !data_["environments"].contains(key)) data_["environments"][key] = inlineEnvs;
      // This also gives a project without environments its empty list.
      auto& envs = environmentsOf(*this, key);
      for (auto& e : envs) completeEnvironment(*this, e);
    }
    for (auto& [projectKey, flags] : data_["flags"].items())
      for (auto& f : flags) completeFlag(*this, projectKey, f);
    for (auto& [scope, list] : data_["segments"].items())
      for (auto& s : list) completeSegment(*this, s);
    for (auto& [scope, list] : data_["destinations"].items())
      for (auto& d : list) completeDestination(*this, d);
    for (auto& w : data_["webhooks"]) completeWebhook(*this, w);
    for (auto& r : data_["roles"]) completeRole(*this, r);
    for (auto& m : data_["members"]) completeMember(*this, m);
  } catch (...) {
    // The old counter returns with the old state. The index is dropped again because a lookup
    // during completion may have built it over the rejected projects.
    data_ = std::move(previous);
    projectsIndexed_ = false;
    throw;
  }
}

void Store::indexProjects() {
  projectIndex_.clear();
  const Json& projects = data_["projects"];
  for (size_t i = 0; i < projects.size(); ++i) {
    // Projects without a text key are skipped, and the first of two equal keys keeps its place in
    // the index.
    auto key = projects[i].find("key");
    if (key != projects[i].end() && key->is_string()) projectIndex_.emplace(key->get_ref<const std::string&>(), i);
  }
  projectsIndexed_ = true;
}

// The pointer leads into the projects array, so don't hold it across adding or erasing a project.
Json* Store::findProject(const std::string& key) {
  if (!projectsIndexed_) indexProjects();
  auto it = projectIndex_.find(key);
  if (it == projectIndex_.end()) return nullptr;
  return &data_["projects"][it->second];
}

void Store::addProject(Json project) {
  if (!projectsIndexed_) indexProjects();
  Json& projects = data_["projects"];
  // The key is copied before the project is moved away, and a missing key throws before the array
  // changes. Callers must rule out a duplicate key first: the array would take it, but the index
  // would still point at the earlier project.
  const std::string key = project["key"].get<std::string>();
  projects.push_back(std::move(project));
  projectIndex_.emplace(key, projects.size() - 1);
}

// Removes just the project itself; lists kept under its key in other members stay.
bool Store::eraseProject(const std::string& key) {
  if (!projectsIndexed_) indexProjects();
  auto it = projectIndex_.find(key);
  if (it == projectIndex_.end()) return false;
  const size_t at = it->second;
  projectIndex_.erase(it);
  Json& projects = data_["projects"];
  // Erasing position 1 of 4 moves the projects at 2 and 3 to 1 and 2, so their index entries must
  // be rewritten.
  projects.erase(at);
  // Only the projects after the erased one move; the usual delete is of a recent project.
  for (size_t i = at; i < projects.size(); ++i) projectIndex_[projects[i]["key"].get_ref<const std::string&>()] = i;
  return true;
}

// Returns the first match, passing over elements whose member is absent or not text.
Json* findBy(Json& list, const std::string& member, const std::string& value) {
  for (auto& e : list) {
    auto it = e.find(member);
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == value) return &e;
  }
  return nullptr;
}

Json& requireProject(Store& store, const std::string& projectKey) {
  Json* p = store.findProject(projectKey);
  if (p == nullptr) throw notFound("project \"" + projectKey + "\" not found");
  return *p;
}

// Creates the empty list when it is missing, so even a lookup through this changes the state;
// listIn and findIn do not.
Json& environmentsOf(Store& store, const std::string& projectKey) {
  Json& all = store.data()["environments"];
  if (!all.contains(projectKey)) all[projectKey] = Json::array();
  return all[projectKey];
}

Json& requireEnvironment(Store& store, const std::string& projectKey, const std::string& envKey) {
  // Checked first, so an unknown project is reported as such and not as a missing environment.
  requireProject(store, projectKey);
  Json* e = findIn(store, "environments", projectKey, "key", envKey);
  if (e == nullptr) throw notFound("environment \"" + envKey + "\" not found in project \"" + projectKey + "\"");
  return *e;
}

Json& flagsOf(Store& store, const std::string& projectKey) {
  Json& all = store.data()["flags"];
  if (!all.contains(projectKey)) all[projectKey] = Json::array();
  return all[projectKey];
}

Json& perEnvironment(Store& store, const std::string& collection, const std::string& projectKey,
                     const std::string& envKey) {
  Json& all = store.data()[collection];
  // Project "web" with environment "prod" gives the scope "web/prod".
  const std::string scope = projectKey + "/" + envKey;
  if (!all.contains(scope)) all[scope] = Json::array();
  return all[scope];
}

Json* existingList(Store& store, const char* collection, const std::string& key) {
  Json& all = store.data()[collection];
  auto it = all.find(key);
  return it == all.end() ? nullptr : &*it;
}

const Json& listIn(Store& store, const char* collection, const std::string& key) {
  // One shared empty list stands in for every missing one, which is why the result is const.
  static const Json empty = Json::array();
  const Json* list = existingList(store, collection, key);
  return list == nullptr ? empty : *list;
}

Json* findIn(Store& store, const char* collection, const std::string& key, const std::string& member,
             const std::string& value) {
  Json* list = existingList(store, collection, key);
  return list == nullptr ? nullptr : findBy(*list, member, value);
}

// Stops at the first match, so later duplicates stay in the list.
bool eraseBy(Json& list, const std::string& member, const std::string& value) {
  for (size_t i = 0; i < list.size(); ++i) {
    auto it = list[i].find(member);
    if (it != list[i].end() && it->is_string() && it->get_ref<const std::string&>() == value) {
      list.erase(i);
      return true;
    }
  }
  return false;
}

}  // namespace emulator

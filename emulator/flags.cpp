/*
 * Implements the flag endpoints and the rules that keep stored flags consistent. A new flag is
 * built from the request body, and perhaps a clone, then completeFlag fills its members and gives
 * it a configuration for each environment of its project. A patch is applied to a separate value,
 * which checkPatchedFlag validates and completes before it replaces the stored flag. Both paths
 * derive the kind from the variations, and variation indexes are checked against their number.
 * Replies go through render, which adds links and the maintainer to a copy, so these are not
 * stored.
 */
#include "emulator/families.h"
#include "emulator/fields.h"
#include "emulator/paging.h"
#include "emulator/patch.h"

#include <algorithm>
#include <set>

namespace emulator {
namespace {

const Fields& flagFields() {
  // The last value of an entry, when given, is the writable flag: false marks members that a patch
  // may not change. The fallbacks are what complete puts in, and completeFlag replaces some of
  // them, such as a creationDate of 0 or null defaults.
  static const Fields fields = {
      {"key", Type::String, "", false},
      {"name", Type::String, ""},
      {"description", Type::String, ""},
      {"kind", Type::String, "boolean", false},
      {"creationDate", Type::Number, 0, false},
      {"includeInSnippet", Type::Bool, false},
      {"temporary", Type::Bool, false},
      {"maintainerId", Type::String, ""},
      {"tags", Type::StringList, Json::array()},
      {"variations", Type::Array, Json::array()},
      {"goalIds", Type::StringList, Json::array()},
      {"_version", Type::Integer, 1, false},
      {"customProperties", Type::Object, Json::object()},
      {"environments", Type::Object, Json::object()},
      {"archived", Type::Bool, false},
      {"defaults", Type::Object, Json()},
      {"archivedDate", Type::Number, Json(), false},
  };
  return fields;
}

// Members accepted when a flag is created. "key" is among them although flagFields marks it
// read-only, because it is chosen once here and fixed afterwards. maintainerId, goalIds and
// environments are not accepted here, but a patch may change them.
const std::vector<std::string> kPostFields = {"name",      "key",  "description",      "variations",
                                              "temporary", "tags", "includeInSnippet", "defaults"};

// One flag's configuration in one environment.
const Fields& configFields() {
  // "on" falls back to false, so a configuration made by defaultConfig starts switched off.
  // version and lastModified are read-only for clients; checkPatchedFlag moves them when a
  // configuration changes.
  static const Fields fields = {
      {"on", Type::Bool, false},
      {"archived", Type::Bool, false},
      {"salt", Type::String, "", false},
      {"sel", Type::String, "", false},
      {"lastModified", Type::Integer, 0, false},
      {"version", Type::Integer, 1, false},
      {"targets", Type::Array, Json::array()},
      {"rules", Type::Array, Json::array()},
      {"fallthrough", Type::Object, Json::object()},
      {"offVariation", Type::Integer, 0},
      {"prerequisites", Type::Array, Json::array()},
      {"trackEvents", Type::Bool, false},
      {"trackEventsFallthrough", Type::Bool, false},
  };
  return fields;
}

std::string flagPath(const std::string& projectKey, const std::string& flagKey) {
  return "/flags/" + projectKey + "/" + flagKey;
}

// Returns a reference to the stored flag, so patchFlag can assign through it. Don't keep it across
// an insertion into or removal from the project's flags, which can move the elements.
Json& requireFlag(Store& store, const std::string& projectKey, const std::string& flagKey) {
  requireProject(store, projectKey);
  Json* f = findIn(store, "flags", projectKey, "key", flagKey);
  if (f == nullptr) throw notFound("flag \"" + flagKey + "\" not found in project \"" + projectKey + "\"");
  return *f;
}

// A variation index member ("variation", absent meaning 0) must name an existing variation.
void checkIndex(const Json& holder, const char* member, size_t count, const std::string& where) {
  if (!holder.is_object()) throw badRequest(where + " must be a JSON object");
  if (!holder.contains(member) || holder[member].is_null()) return;
  const Json& v = holder[member];
  checkType(v, Type::Integer, where + " " + member);
  // Valid indexes run from 0 to count - 1: with 2 variations, 1 passes and 2 is refused. Comparing
  // as double keeps a huge integer from wrapping into the valid range.
  if (v.get<double>() < 0 || v.get<double>() >= static_cast<double>(count))
    throw badRequest(where + " " + member + " " + v.dump() + " names no variation of the flag");
}

// Does nothing when the holder has no rollout or a null one. The holder must already be known to
// be an object, which the checkIndex call before each use ensures.
void checkRollout(const Json& holder, size_t count, const std::string& where) {
  if (!holder.contains("rollout") || holder["rollout"].is_null()) return;
  const Json& rollout = holder["rollout"];
  checkType(rollout, Type::Object, where + " rollout");
  const Json variations = rollout.value("variations", Json::array());
  checkType(variations, Type::Array, where + " rollout variations");
  double total = 0;
  for (const auto& wv : variations) {
    checkIndex(wv, "variation", count, where + " rollout");
    // checkIndex has just proved that wv is an object. An entry without a weight adds nothing to
    // the total.
    if (wv.contains("weight")) {
      checkType(wv["weight"], Type::Integer, where + " rollout weight");
      total += wv["weight"].get<double>();
    }
  }
  // Weights are in thousandths of a percent: 60000 and 40000 pass as 60% and 40%, while 60 and 40
  // are refused. A rollout with no variations totals 0 and is refused too.
  if (total != 100000) throw badRequest(where + " rollout weights must add up to 100000");
}

// Also writes to the flag: it fills missing names and descriptions and sets kind. It therefore has
// to run again whenever the variations may have changed.
void checkVariations(Json& flag) {
  Json& variations = flag["variations"];
  if (variations.empty()) throw badRequest("a flag needs at least one variation");
  std::string kind;
  for (size_t i = 0; i < variations.size(); ++i) {
    Json& v = variations[i];
    const std::string where = "variation " + std::to_string(i);
    checkType(v, Type::Object, where);
    for (const auto& [name, value] : v.items())
      if (name != "_id" && name != "name" && name != "description" && name != "value")
        throw badRequest("unknown field \"" + name + "\" in " + where);
    if (!v.contains("value") || v["value"].is_null()) throw badRequest(where + " has no value");
    std::string k = v["value"].is_number() ? "number" : v["value"].type_name();
    // The first variation sets the type that the others must share. Integers and fractions both
    // count as "number", so 1 and 2.5 can stand together, but 1 and "1" cannot.
    if (i == 0) kind = k;
    if (k != kind) throw badRequest("all variations of a flag must have values of one type");
    for (const char* text : {"name", "description"}) {
      if (!v.contains(text) || v[text].is_null()) v[text] = "";
      checkType(v[text], Type::String, where + " " + text);
    }
  }
  // Exactly two boolean variations make a "boolean" flag; three booleans, or a single one, make it
  // "multivariate".
  bool boolean = kind == "boolean" && variations.size() == 2;
  flag["kind"] = boolean ? "boolean" : "multivariate";
}

// Expects a configuration that complete has filled, since it reads fallthrough, targets, rules and
// prerequisites without testing for them. It can change the configuration by giving rules an _id.
void checkConfig(Store& store, const std::string& projectKey, const Json& flag, Json& config,
                 const std::string& envKey) {
  // The count comes from the patched flag, so a patch that cuts three variations down to two is
  // refused while a rule or target still names index 2.
  const size_t count = flag["variations"].size();
  const std::string where = "environment \"" + envKey + "\"";
  checkIndex(config, "offVariation", count, where);
  checkIndex(config["fallthrough"], "variation", count, where + " fallthrough");
  checkRollout(config["fallthrough"], count, where + " fallthrough");
  for (const auto& target : config["targets"]) {
    checkIndex(target, "variation", count, where + " target");
    if (target.contains("values")) checkType(target["values"], Type::StringList, where + " target values");
  }
  for (auto& rule : config["rules"]) {
    checkIndex(rule, "variation", count, where + " rule");
    checkRollout(rule, count, where + " rule");
    if (rule.contains("clauses")) checkType(rule["clauses"], Type::Array, where + " rule clauses");
    // A rule sent without an _id gets a generated one; a rule that has one keeps it, so its
    // identity survives later patches. substr(5) drops the first five characters of the new key.
    if (!rule.contains("_id") || rule["_id"] == "" || rule["_id"].is_null())
      rule["_id"] = store.newKey("rule").substr(5);
  }
  for (const auto& prerequisite : config["prerequisites"]) {
    checkType(prerequisite, Type::Object, where + " prerequisite");
    const Json key = prerequisite.value("key", Json());
    if (!key.is_string()) throw badRequest(where + " prerequisite needs a flag key");
    if (key == flag["key"]) throw badRequest("a flag cannot be its own prerequisite");
    Json* other = findIn(store, "flags", projectKey, "key", key.get<std::string>());
    if (other == nullptr) throw badRequest(where + " prerequisite names no flag: " + key.dump());
    // The index refers to the other flag's variations, so it is checked against their number and
    // not against count.
    checkIndex(prerequisite, "variation", (*other)["variations"].size(), where + " prerequisite");
  }
}

// Starts the configuration from the flag's defaults: with onVariation 0 and offVariation 2 the
// fallthrough names variation 0 and offVariation is 2. Without a defaults object both are 0.
// Everything not set here comes from configFields.
Json defaultConfig(Store& store, const Json& flag) {
  const Json defaults = flag.value("defaults", Json());
  Json config{{"salt", store.newHex(32)},
              {"sel", store.newHex(32)},
              {"lastModified", nowMillis()},
              {"fallthrough", {{"variation", defaults.is_object() ? defaults.value("onVariation", 0) : 0}}},
              {"offVariation", defaults.is_object() ? defaults.value("offVariation", 0) : 0}};
  complete(config, configFields());
  return config;
}

Json render(Store& store, const std::string& projectKey, const Json& flag, const std::string& env) {
  // Work on a copy, because the links, the maintainer and the environment filter below belong to
  // the reply and must not reach the store.
  Json out = flag;
  // The stored flag holds null while it is not archived; the reply leaves the member out instead.
  if (out["archivedDate"].is_null()) out.erase("archivedDate");
  out["_links"] = selfLinks(flagPath(projectKey, flag["key"].get<std::string>()));
  Json maintainer = memberById(store, flag["maintainerId"].get<std::string>());
  if (!maintainer.is_null()) out["_maintainer"] = maintainer;
  if (!env.empty()) {
    Json only = Json::object();
    // An environment the flag does not have gives an empty object, not an error.
    if (flag["environments"].contains(env)) only[env] = flag["environments"][env];
    out["environments"] = only;
  }
  return out;
}

// An archived flag keeps its targeting as it was: a patch that leaves the flag archived may not
// change any environment's configuration (restoring it in the same patch may). Archiving stamps
// archivedDate, restoring clears it.
void checkArchived(const Json& before, Json& after) {
  const bool was = before["archived"].get<bool>();
  const bool is = after["archived"].get<bool>();
  if (was && is && after["environments"] != before["environments"])
    throw badRequest("flag \"" + before["key"].get<std::string>() +
                     "\" is archived: its targeting cannot change until it is restored");
  // Clients cannot write archivedDate, so it is set here, after checkPatched has compared the
  // read-only members. Patching a flag that is already archived keeps the first date.
  if (!was && is) after["archivedDate"] = nowMillis();
  if (!is) after["archivedDate"] = Json();
}

// Brings a patched flag back into shape, or throws 400: declared members only, read-only
// members untouched, the same environments as before, valid variation references.
void checkPatchedFlag(Store& store, const std::string& projectKey, const Json& before, Json& after) {
  checkPatched(before, after, flagFields(), "flag");
  // Puts fallbacks in for members that the patch removed, because the code below reads members
  // such as archived and maintainerId without testing for them.
  complete(after, flagFields());
  // Has to come before the loop over the environments: it makes sure the variations are sound
  // before checkConfig counts them.
  checkVariations(after);
  checkArchived(before, after);
  Json& envs = after["environments"];
  // Together with the check at the top of the next loop this keeps the set of environments fixed;
  // it changes only through addEnvironmentToFlags and removeEnvironmentFromFlags.
  for (const auto& [envKey, config] : before["environments"].items())
    if (!envs.contains(envKey)) throw badRequest("environment \"" + envKey + "\" cannot be removed from a flag");
  for (auto& [envKey, config] : envs.items()) {
    if (!before["environments"].contains(envKey)) throw badRequest("flag has no environment \"" + envKey + "\"");
    const Json& old = before["environments"][envKey];
    checkPatched(old, config, configFields(), "environment \"" + envKey + "\" of the flag");
    complete(config, configFields());
    checkConfig(store, projectKey, after, config, envKey);
    // Compared after complete and checkConfig, so a generated rule _id counts as a change. Only
    // environments that differ move on: if one of two changes, its version goes from 3 to 4 and
    // the other keeps its own.
    if (config != old) {
      config["version"] = old["version"].get<int64_t>() + 1;
      config["lastModified"] = nowMillis();
    }
  }
  const std::string maintainer = after["maintainerId"].get<std::string>();
  if (!maintainer.empty() && memberById(store, maintainer).is_null())
    throw badRequest("maintainerId \"" + maintainer + "\" names no member");
}

Reply postFlag(Call& call) {
  Store& store = *call.store;
  const std::string& projectKey = call.param(0);
  requireProject(store, projectKey);
  Json body = call.body();
  checkBody(body, flagFields(), kPostFields, "flag");
  // checkBody treats null as absent, so a missing, null or empty name has to be caught here.
  if (!body.contains("name") || !body["name"].is_string() || body["name"] == "")
    throw badRequest("field \"name\" is required");
  checkKey(body.value("key", Json()), "flag key");
  const std::string key = body["key"].get<std::string>();
  if (findIn(store, "flags", projectKey, "key", key) != nullptr)
    throw conflict("a flag with key \"" + key + "\" already exists in project \"" + projectKey + "\"");

  Json flag = Json::object();
  const std::string clone = call.queryValue("clone");
  if (!clone.empty()) {
    // Copies the source flag, so erasing members below leaves the original alone. The erased ones
    // belong to a single flag: key and name come from the body, the others are set afresh by
    // completeFlag.
    flag = requireFlag(store, projectKey, clone);
    for (const char* m : {"key", "name", "creationDate", "_version", "maintainerId"}) flag.erase(m);
  }
  // Body members override those of the clone. Null members and an empty variations array are
  // skipped, so they cannot wipe out cloned values or block the fallbacks.
  for (const auto& [name, value] : body.items())
    if (!value.is_null() && !(name == "variations" && value.empty())) flag[name] = value;
  // May still throw, so it runs before the flag is added to the store; a refused flag leaves
  // nothing behind.
  completeFlag(store, projectKey, flag);
  flagsOf(store, projectKey).push_back(flag);
  return created(render(store, projectKey, flag, ""));
}

Reply getFlag(Call& call) {
  return ok(render(*call.store, call.param(0), requireFlag(*call.store, call.param(0), call.param(1)),
                   call.queryValue("env")));
}

Reply listFlags(Call& call) {
  Store& store = *call.store;
  const std::string& projectKey = call.param(0);
  requireProject(store, projectKey);
  const std::string env = call.queryValue("env");
  const std::string tag = call.queryValue("tag");
  // A listing holds either archived or unarchived flags, not both; any value other than "true"
  // selects the unarchived ones.
  const bool archived = call.queryValue("archived") == "true";
  const bool summary = call.queryValue("summary") != "false";
  Json items = Json::array();
  for (const auto& flag : listIn(store, "flags", projectKey)) {
    if (flag["archived"].get<bool>() != archived) continue;
    if (!tag.empty() && std::find(flag["tags"].begin(), flag["tags"].end(), tag) == flag["tags"].end()) continue;
    Json item = render(store, projectKey, flag, env);
    // Configurations are left out by default; summary=false returns them all, and naming an env
    // returns that one.
    if (summary && env.empty()) item.erase("environments");
    items.push_back(item);
  }
  // Paging comes after the filters, so it works on matching flags only.
  return ok(page(call, items));
}

Reply patchFlag(Call& call) {
  Store& store = *call.store;
  Json& flag = requireFlag(store, call.param(0), call.param(1));
  // The stored flag is assigned only after all checks have passed, so a refused patch leaves it
  // unchanged.
  Json patched = applyPatch(flag, flagPatchOperations(call.body()));
  checkPatchedFlag(store, call.param(0), flag, patched);
  // The number rises once per patch that changes something, however many operations it has: from 4
  // to 5, or it stays 4 when the result equals the stored flag.
  if (patched != flag) patched["_version"] = flag["_version"].get<int64_t>() + 1;
  flag = std::move(patched);
  return ok(render(store, call.param(0), flag, ""));
}

// A flag still named as a prerequisite (by any flag, archived too) is not deleted: the others'
// targeting would name no flag, and updates of such targeting are refused.
Reply deleteFlag(Call& call) {
  requireFlag(*call.store, call.param(0), call.param(1));
  // Collects every use before refusing, so the message names all the flags and environments to be
  // changed first.
  std::string named;
  for (const auto& other : listIn(*call.store, "flags", call.param(0)))
    for (const auto& [envKey, config] : other["environments"].items())
      for (const auto& prerequisite : config["prerequisites"])
        if (prerequisite.value("key", Json()) == call.param(1))
          named += std::string(named.empty() ? "" : ", ") + "flag " + other["key"].dump() + " in environment \"" +
                   envKey + "\"";
  if (!named.empty())
    throw conflict("flag \"" + call.param(1) + "\" is a prerequisite of " + named + ": it cannot be deleted");
  eraseBy(flagsOf(*call.store, call.param(0)), "key", call.param(1));
  return deleted();
}

}  // namespace

// Turns a partial flag into a complete one in place. Fallbacks go in before members are read, the
// variations are checked before they are counted, and the defaults are settled before
// defaultConfig reads them.
void completeFlag(Store& store, const std::string& projectKey, Json& flag) {
  if (!flag.is_object()) throw badRequest("a flag must be a JSON object");
  checkKey(flag.value("key", Json()), "flag key");
  if (!flag.contains("variations") || flag["variations"].is_null() || flag["variations"].empty())
    flag["variations"] = Json::array({{{"value", true}}, {{"value", false}}});
  complete(flag, flagFields());
  if (flag["name"] == "") flag["name"] = flag["key"];
  if (flag["creationDate"] == 0) flag["creationDate"] = nowMillis();
  checkVariations(flag);
  const size_t count = flag["variations"].size();
  // By default the first variation is served when on and the last when off: 0 and 2 for three
  // variations. checkVariations has refused an empty list, so count - 1 cannot wrap.
  if (!flag["defaults"].is_object()) flag["defaults"] = {{"onVariation", 0}, {"offVariation", count - 1}};
  Json& defaults = flag["defaults"];
  checkIndex(defaults, "onVariation", count, "defaults");
  checkIndex(defaults, "offVariation", count, "defaults");
  for (const auto& env : listIn(store, "environments", projectKey)) {
    const std::string envKey = env["key"].get<std::string>();
    Json& envs = flag["environments"];
    if (!envs.contains(envKey)) {
      envs[envKey] = defaultConfig(store, flag);
    } else {
      // A configuration that is already there, as in a clone, keeps its targeting and only gains
      // what it lacks.
      complete(envs[envKey], configFields());
      if (envs[envKey]["salt"] == "") envs[envKey]["salt"] = store.newHex(32);
      if (envs[envKey]["sel"] == "") envs[envKey]["sel"] = store.newHex(32);
    }
  }
}

// Needs flags that are already complete, as their defaults shape the new configuration. An
// existing configuration under envKey is replaced, and _version stays as it is.
void addEnvironmentToFlags(Store& store, const std::string& projectKey, const std::string& envKey) {
  for (auto& flag : flagsOf(store, projectKey)) flag["environments"][envKey] = defaultConfig(store, flag);
}

void removeEnvironmentFromFlags(Store& store, const std::string& projectKey, const std::string& envKey) {
  for (auto& flag : flagsOf(store, projectKey)) flag["environments"].erase(envKey);
}

void addFlagRoutes(Router& router) {
  // The placeholders fill param(0) with the project key and param(1) with the flag key, the order
  // that the handlers rely on.
  router.add("GET", "/flags/{}", listFlags);
  router.add("POST", "/flags/{}", postFlag);
  router.add("GET", "/flags/{}/{}", getFlag);
  router.add("PATCH", "/flags/{}/{}", patchFlag);
  router.add("DELETE", "/flags/{}/{}", deleteFlag);
}

}  // namespace emulator

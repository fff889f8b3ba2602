/*
 * Creates, reads, lists, patches and deletes destinations, which live in the shared store in one
 * list per scope, the scope being the first two path parameters. A new destination is completed
 * and checked before it joins its list, and a patch is worked out on a copy that replaces the
 * stored one only after the checks pass. The store keeps credentials in full; replies go through
 * render, which obscures them in a copy.
 */
#include "emulator/families.h"
#include "emulator/fields.h"
#include "emulator/json_text.h"
#include "emulator/paging.h"
#include "emulator/patch.h"

#include <map>
#include <vector>

namespace emulator {
namespace {

const Fields& destinationFields() {
  static const Fields fields = {
      {"_id", Type::String, "", false},         {"name", Type::String, ""}, {"kind", Type::String, "", false},
      {"config", Type::Object, Json::object()}, {"on", Type::Bool, false},  {"version", Type::Integer, 1, false},
  };
  return fields;
}

const std::vector<std::string> kPostFields = {"name", "kind", "config", "on"};

// Both lists name keys of config: the required ones must be non-empty strings, and an obscured
// credential may come back in a patch.
struct Kind {
  std::vector<std::string> required;
  std::vector<std::string> credentials;  // returned obscured
};

const std::map<std::string, Kind>& kinds() {
  static const std::map<std::string, Kind> k = {
      {"kinesis", {{"region", "roleArn", "streamName"}, {}}},
      {"google-pubsub", {{"project", "topic"}, {}}},
      {"mparticle", {{"apiKey", "secret", "userIdentity", "environment"}, {"apiKey", "secret"}}},
      {"segment", {{"writeKey"}, {"writeKey"}}},
  };
  return k;
}

// The kind must already be present as a string, so callers check or complete the destination
// first. An unknown kind gives 400.
const Kind& kindOf(const Json& destination) {
  auto it = kinds().find(destination["kind"].get<std::string>());
  if (it == kinds().end()) throw badRequest("kind must be one of kinesis, google-pubsub, mparticle, segment");
  return it->second;
}

// The last four characters stay readable, the rest become one asterisk each. Counted in
// characters, not bytes: a cut inside a multi-byte character would leave text no reply can carry.
std::string obscure(const std::string& secret) {
  const std::vector<size_t> starts = utf8Starts(secret);
  // Up to eight characters are hidden whole, since four readable ones would be half or more of the
  // secret. Ten characters such as "abcdefghij" become "******ghij".
  if (starts.size() <= 8) return std::string(starts.size(), '*');
  return std::string(starts.size() - 4, '*') + secret.substr(starts[starts.size() - 4]);
}

void checkConfig(const Json& destination) {
  const Kind& kind = kindOf(destination);
  const Json& config = destination["config"];
  for (const auto& key : kind.required)
    if (!config.contains(key) || !config[key].is_string() || config[key] == "")
      throw badRequest("config." + key + " is required for a " + destination["kind"].get<std::string>() +
                       " destination");
}

std::string scopePath(const Call& call) { return "/destinations/" + call.param(0) + "/" + call.param(1); }

// Works on a copy, so the obscured text never reaches the store.
Json render(const std::string& scope, const Json& destination) {
  Json out = destination;
  for (const auto& key : kindOf(destination).credentials)
    if (out["config"].contains(key) && out["config"][key].is_string())
      out["config"][key] = obscure(out["config"][key].get<std::string>());
  out["_links"] = selfLinks(scope + "/" + destination["_id"].get<std::string>());
  return out;
}

std::string scopeOf(Call& call) {
  requireEnvironment(*call.store, call.param(0), call.param(1));
  return call.param(0) + "/" + call.param(1);
}

// The reference points into the store, so patchDestination can write through it; it must not be
// used after its list changes.
Json& requireDestination(Call& call) {
  Json* d = findIn(*call.store, "destinations", scopeOf(call), "_id", call.param(2));
  if (d == nullptr) throw notFound("destination \"" + call.param(2) + "\" not found");
  return *d;
}

Reply postDestination(Call& call) {
  // Called only for its environment check; the returned scope is not needed here.
  scopeOf(call);
  Json body = call.body();
  checkBody(body, destinationFields(), kPostFields, "destination");
  if (!body.contains("name") || !body["name"].is_string()) throw badRequest("field \"name\" is required");
  if (!body.contains("kind") || !body["kind"].is_string()) throw badRequest("field \"kind\" is required");
  if (!body.contains("config") || !body["config"].is_object())
    throw badRequest("field \"config\" must be a JSON object");
  Json destination = Json::object();
  // Nulls are dropped, so a null field counts as absent when the defaults are filled in.
  for (const auto& [name, value] : body.items())
    if (!value.is_null()) destination[name] = value;
  // Must come before the push: it throws on a bad config while nothing is stored yet, and it sets
  // the _id that render puts in the link.
  completeDestination(*call.store, destination);
  perEnvironment(*call.store, "destinations", call.param(0), call.param(1)).push_back(destination);
  return created(render(scopePath(call), destination));
}

Reply getDestination(Call& call) { return ok(render(scopePath(call), requireDestination(call))); }

Reply listDestinations(Call& call) {
  Json items = Json::array();
  // The stored scope is the two path parameters joined by a slash, so prefixing it gives the same
  // path that scopePath builds.
  for (const auto& [scope, list] : call.store->data()["destinations"].items())
    for (const auto& d : list) items.push_back(render("/destinations/" + scope, d));
  return ok(page(call, items));
}

Reply patchDestination(Call& call) {
  Json& destination = requireDestination(call);
  Json patched = applyPatch(destination, call.body());
  checkPatched(destination, patched, destinationFields(), "destination");
  complete(patched, destinationFields());
  // A client that sends back the obscured form of a credential means "keep it".
  for (const auto& key : kindOf(patched).credentials) {
    // With "abcdefghij" stored, a patch that carries "******ghij" gets the stored value back. This
    // has to precede the comparison below, or an echoed credential would raise the version and
    // overwrite the secret.
    const Json& old = destination["config"].value(key, Json());
    if (old.is_string() && patched["config"].value(key, Json()) == obscure(old.get<std::string>()))
      patched["config"][key] = old;
  }
  checkConfig(patched);
  // Compared after defaults and credentials are restored, so a patch that changes nothing keeps
  // version 3 at 3, and a real change makes it 4.
  if (patched != destination) patched["version"] = destination["version"].get<int64_t>() + 1;
  destination = std::move(patched);
  return ok(render(scopePath(call), destination));
}

Reply deleteDestination(Call& call) {
  // Gives 404 for an unknown id before anything is erased.
  requireDestination(call);
  eraseBy(perEnvironment(*call.store, "destinations", call.param(0), call.param(1)), "_id", call.param(2));
  return deleted();
}

}  // namespace

void completeDestination(Store& store, Json& destination) {
  if (!destination.is_object()) throw badRequest("a destination must be a JSON object");
  // Defaults go in first because checkConfig reads kind and config. An _id already given is kept,
  // and an empty name becomes the kind, for example "segment".
  complete(destination, destinationFields());
  checkConfig(destination);
  if (destination["_id"] == "") destination["_id"] = store.newId();
  if (destination["name"] == "") destination["name"] = destination["kind"];
}

void addDestinationRoutes(Router& router) {
  // Each {} is a call.param counted from 0, so the id is param(2) and requireDestination fits only
  // the routes with three of them.
  router.add("GET", "/destinations", listDestinations);
  router.add("POST", "/destinations/{}/{}", postDestination);
  router.add("GET", "/destinations/{}/{}/{}", getDestination);
  router.add("PATCH", "/destinations/{}/{}/{}", patchDestination);
  router.add("DELETE", "/destinations/{}/{}/{}", deleteDestination);
}

}  // namespace emulator

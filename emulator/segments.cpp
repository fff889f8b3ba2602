/*
 * Serves the segment endpoints and completes segment objects with their defaults. Segments are
 * stored in one list per environment under the scope "project/environment", and scopeOf checks
 * that the environment exists before that string is used. Patching works on a copy and raises the
 * version when the content differs, while creation accepts only the few fields in kPostFields.
 * render adds the links to a copy for the reply.
 */
#include "emulator/families.h"
#include "emulator/fields.h"
#include "emulator/paging.h"
#include "emulator/patch.h"

#include <algorithm>

namespace emulator {
namespace {

const Fields& segmentFields() {
  static const Fields fields = {
      {"key", Type::String, "", false},
      {"name", Type::String, ""},
      {"description", Type::String, ""},
      {"tags", Type::StringList, Json::array()},
      {"creationDate", Type::Number, 0, false},
      {"included", Type::StringList, Json::array()},
      {"excluded", Type::StringList, Json::array()},
      {"rules", Type::Array, Json::array()},
      {"version", Type::Integer, 1, false},
  };
  return fields;
}

// Targeting fields such as "included" and "rules" are not among these; they start from their
// defaults and change through patchSegment.
const std::vector<std::string> kPostFields = {"name", "key", "description", "tags"};

std::string scopeOf(Call& call) {
  requireEnvironment(*call.store, call.param(0), call.param(1));
  return call.param(0) + "/" + call.param(1);
}

// Returns a reference into the store, which patchSegment assigns through. An unknown environment
// fails in scopeOf, before the segment is looked for.
Json& requireSegment(Call& call) {
  Json* s = findIn(*call.store, "segments", scopeOf(call), "key", call.param(2));
  if (s == nullptr) throw notFound("segment \"" + call.param(2) + "\" not found");
  return *s;
}

Json render(const Call& call, const Json& segment) {
  Json out = segment;
  out["_links"] =
      selfLinks("/segments/" + call.param(0) + "/" + call.param(1) + "/" + segment["key"].get<std::string>());
  return out;
}

// Expects an array; an empty one passes. A rule may omit any of its fields, but an unknown name is
// refused.
void checkRules(const Json& rules) {
  for (const auto& rule : rules) {
    checkType(rule, Type::Object, "segment rule");
    for (const auto& [name, value] : rule.items())
      if (name != "clauses" && name != "weight" && name != "bucketBy" && name != "_id")
        throw badRequest("unknown field \"" + name + "\" in segment rule");
    if (rule.contains("clauses")) checkType(rule["clauses"], Type::Array, "segment rule clauses");
    if (rule.contains("bucketBy")) checkType(rule["bucketBy"], Type::String, "segment rule bucketBy");
    if (rule.contains("weight")) {
      checkType(rule["weight"], Type::Integer, "segment rule weight");
      // Read as a double, so an integer too big for int64_t still compares as above 100000 and
      // does not wrap.
      double w = rule["weight"].get<double>();
      if (w < 0 || w > 100000) throw badRequest("segment rule weight must be 0 to 100000");
    }
  }
}

Reply postSegment(Call& call) {
  // Resolved before the body is parsed, so an unknown environment is reported ahead of any fault
  // in the body.
  const std::string scope = scopeOf(call);
  Json body = call.body();
  checkBody(body, segmentFields(), kPostFields, "segment");
  if (!body.contains("name") || !body["name"].is_string() || body["name"] == "")
    throw badRequest("field \"name\" is required");
  checkKey(body.value("key", Json()), "segment key");
  const std::string key = body["key"].get<std::string>();
  // Keys need to be unique only within one environment; the same key may exist in another scope.
  if (findIn(*call.store, "segments", scope, "key", key) != nullptr)
    throw conflict("a segment with key \"" + key + "\" already exists in this environment");
  Json segment = Json::object();
  for (const auto& [name, value] : body.items())
    if (!value.is_null()) segment[name] = value;
  completeSegment(*call.store, segment);
  perEnvironment(*call.store, "segments", call.param(0), call.param(1)).push_back(segment);
  return created(render(call, segment));
}

Reply listSegments(Call& call) {
  const std::string tag = call.queryValue("tag");
  Json items = Json::array();
  for (const auto& s : listIn(*call.store, "segments", scopeOf(call))) {
    // An absent or empty "tag" filters nothing. Filtering comes before page(), so "totalCount" and
    // the offsets count matching segments only.
    if (!tag.empty() && std::find(s["tags"].begin(), s["tags"].end(), tag) == s["tags"].end()) continue;
    items.push_back(render(call, s));
  }
  return ok(page(call, items));
}

Reply getSegment(Call& call) { return ok(render(call, requireSegment(call))); }

Reply patchSegment(Call& call) {
  Json& segment = requireSegment(call);
  Json patched = applyPatch(segment, call.body());
  checkPatched(segment, patched, segmentFields(), "segment");
  complete(patched, segmentFields());
  checkRules(patched["rules"]);
  // Compared after complete, so a field that was removed and refilled with the same value counts
  // as no change. A patch made only of passing tests keeps version 3 at 3, and a real change makes
  // it 4, whatever version number the patch itself wrote.
  if (patched != segment) patched["version"] = segment["version"].get<int64_t>() + 1;
  // The only write to the store, made after everything that can refuse the patch.
  segment = std::move(patched);
  return ok(render(call, segment));
}

Reply deleteSegment(Call& call) {
  // Called for its checks: it throws if the environment or segment is unknown, so eraseBy has an
  // entry to remove.
  requireSegment(call);
  eraseBy(perEnvironment(*call.store, "segments", call.param(0), call.param(1)), "key", call.param(2));
  return deleted();
}

}  // namespace

void completeSegment(Store&, Json& segment) {
  if (!segment.is_object()) throw badRequest("a segment must be a JSON object");
  checkKey(segment.value("key", Json()), "segment key");
  complete(segment, segmentFields());
  if (segment["name"] == "") segment["name"] = segment["key"];
  // Zero is the field's default and stands for "not set", so a segment that brings its own
  // creation date keeps it.
  if (segment["creationDate"] == 0) segment["creationDate"] = nowMillis();
}

void addSegmentRoutes(Router& router) {
  router.add("GET", "/segments/{}/{}", listSegments);
  router.add("POST", "/segments/{}/{}", postSegment);
  router.add("GET", "/segments/{}/{}/{}", getSegment);
  router.add("PATCH", "/segments/{}/{}/{}", patchSegment);
  router.add("DELETE", "/segments/{}/{}/{}", deleteSegment);
}

}  // namespace emulator

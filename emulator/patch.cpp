#include "patch.h"

#include <string>

namespace emulator {
namespace {

// nlohmann's messages start with "[json.exception.<kind>.<n>] "; the rest is the reason.
std::string reason(const Json::exception& e) {
  std::string what = e.what();
  auto close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

}  // namespace

Json applyPatch(const Json& doc, const Json& operations) {
  if (!operations.is_array()) throw badRequest("the patch must be a JSON array of operations");
  for (const auto& op : operations)
    if (!op.is_object()) throw badRequest("each patch operation must be a JSON object");
  try {
    return doc.patch(operations);
  } catch (const Json::exception& e) {
    throw badRequest("invalid patch: " + reason(e));
  }
}

Json flagPatchOperations(const Json& body) {
  if (body.is_array()) return body;
  if (!body.is_object()) throw badRequest("the patch must be a JSON object with \"patch\"");
  for (const auto& [name, value] : body.items()) {
    if (name == "comment") {
      if (!value.is_string()) throw badRequest("field \"comment\" must be a string");
    } else if (name != "patch") {
      throw badRequest("unknown field \"" + name + "\" in the patch");
    }
  }
  if (!body.contains("patch")) return Json::array();
  return body["patch"];
}

}  // namespace emulator

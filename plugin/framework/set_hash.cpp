/*
 * Computes the number that orders an element within its set. setElementHash prefers the schema's
 * own function, hashes a plain string directly, and turns anything else into text with
 * serializeForHash before taking its CRC-32. Changing that text changes the hashes and so the
 * order of elements.
 */
#include "plugin/framework/set_hash.h"

#include <zlib.h>

#include "plugin/framework/resource.h"

namespace plugin {

int64_t hashString(const std::string& s) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
  // Going through uint32_t keeps large checksums positive: "a" gives 3904355907, which a signed
  // 32-bit integer could not hold.
  return static_cast<int64_t>(static_cast<uint32_t>(crc));
}

namespace {

// A stable text for hashing an element that has no hash function of its own.
void serializeForHash(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Value::Kind::Null:
      out += "~;";
      break;
    case Value::Kind::Unknown:
      out += "?;";
      break;
    case Value::Kind::Bool:
      out += v.asBool() ? "1;" : "0;";
      break;
    case Value::Kind::Number:
      out += formatNumber(v.asNumber()) + ";";
      break;
    case Value::Kind::String:
      out += v.asString() + ";";
      break;
    case Value::Kind::List:
    case Value::Kind::Set:
      out += "(";
      for (const auto& e : v.asList()) serializeForHash(e, out);
      out += ");";
      break;
    case Value::Kind::Map:
    case Value::Kind::Object:
      out += "{";
      for (const auto& [k, e] : v.asMap()) {
        out += k + ":";
        serializeForHash(e, out);
      }
      out += "};";
      break;
  }
}

}  // namespace

int64_t setElementHash(const Schema& set, const Value& element) {
  if (set.setHash) return set.setHash(element);
  // Strings skip serializeForHash because it would append ";" and give a different checksum from
  // hashString on the bare text.
  if (element.kind() == Value::Kind::String) return hashString(element.asString());
  std::string text;
  if (set.elemResource && element.kind() == Value::Kind::Object) {
    // Computed-only members come from the service and must not move an element.
    Value forHash = element;
    for (const auto& [name, sub] : set.elemResource->schema)
      if (sub.computed && !sub.optional) forHash.mutableFields().erase(name);
    serializeForHash(forHash, text);
  } else {
    serializeForHash(element, text);
  }
  return hashString(text);
}

}  // namespace plugin

// Wire codecs for values: msgpack (what the host sends and what we answer with) and JSON
// (stored states and the host's fallback). Decoding never throws: errors come back as text.
#pragma once

#include <optional>
#include <string>

#include "plugin/framework/value.h"

namespace plugin {

std::string encodeMsgpack(const Value& v, const Type& t);
// Returns an error text, or nothing on success with the value in `out`.
std::optional<std::string> decodeMsgpack(const std::string& bytes, const Type& t, Value& out);
// Object attributes the type does not have are dropped (older states may hold them).
std::optional<std::string> decodeJson(const std::string& bytes, const Type& t, Value& out);
std::string encodeJson(const Value& v, const Type& t);

}  // namespace plugin

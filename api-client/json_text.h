// The wire's JSON text conventions: string escaping (<, >, &, U+2028, U+2029 as \u escapes,
// invalid UTF-8 as U+FFFD), shortest float texts, and generic trees with sorted object keys.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qvapi {

using Any = nlohmann::json;  // a generic JSON tree; null stands for an absent value

// The text with every byte that starts no valid UTF-8 sequence replaced by U+FFFD, or nothing
// when the text is valid already.
std::optional<std::string> replaceInvalidUtf8(std::string_view s);

void appendJsonString(std::string& out, std::string_view s);
// Shortest text that reads back as the same value (bits 32 or 64), exponent form only below
// 1e-6 or from 1e21 up. Returns false for NaN and infinities, which JSON cannot hold.
bool appendJsonFloat(std::string& out, double v, int bits);
// Writes a generic tree; returns false when it holds a NaN or an infinity.
bool appendJsonAny(std::string& out, const Any& v);

// Go's %v text of a float: shortest digits, exponent form below 1e-4 or from 1e6 up.
std::string formatFloatV(double v, int bits);

}  // namespace qvapi

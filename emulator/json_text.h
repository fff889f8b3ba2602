// Parses JSON text from clients with a bound on its nesting. The JSON library copies, prints,
// compares and checks values recursively, so a document nested 100,000 deep would exhaust a
// thread's stack; such text is refused before it is parsed.
#pragma once

#include "emulator/common.h"

#include <cstddef>
#include <string>
#include <vector>

namespace emulator {

// Deepest nesting of API bodies, and so of stored objects. Far beyond any object of the
// service, shallow enough for every recursive walk.
inline constexpr size_t kMaxBodyDepth = 256;
// Deepest nesting of a state document (its collections wrap objects a few levels deeper).
inline constexpr size_t kMaxStateDepth = 512;

// The deepest nesting of arrays and objects in text, counting no further than limit + 1.
// Brackets inside strings do not count; text need not be valid JSON.
size_t nestingDepth(const std::string& text, size_t limit);

// Parses text; throws ApiError(400) naming `what` ("the request body") when it is not JSON or
// nests deeper than maxDepth.
Json parseJson(const std::string& text, size_t maxDepth, const std::string& what);

// Client bytes that reach a reply or the request log (raw bodies, paths, header values, keys
// quoted in messages) need not be UTF-8, and the JSON library refuses to print a string that is
// not: this copy has each byte that starts no well-formed character replaced by U+FFFD.
std::string validUtf8(const std::string& text);

// Byte offsets of the characters of valid UTF-8 text, in order.
std::vector<size_t> utf8Starts(const std::string& text);

}  // namespace emulator

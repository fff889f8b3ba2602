// Applies a JSON Patch (RFC 6902) to a stored object. Any operation that cannot apply (a
// missing path, a wrong shape, a failed test) rejects the whole patch with a 400 ApiError; a
// patch that would make the object larger than its bound is refused with 413, checked before
// each operation, so a few self-copies cannot build gigabytes.
#pragma once

#include "emulator/common.h"
#include "emulator/json_text.h"

#include <cstddef>

namespace emulator {

struct PatchLimits {
  size_t maxBytes = 1 << 20;        // the object's size as compact JSON text, and the total
                                    // size of the values its operations place
  size_t maxDepth = kMaxBodyDepth;  // nesting of the patched object
};

// The patched copy of doc; doc itself is left unchanged.
Json applyPatch(const Json& doc, const Json& operations, const PatchLimits& limits = {});

// The operations of a flag patch: a {"comment", "patch"} object, or a bare operation array.
Json flagPatchOperations(const Json& body);

// The length of value as compact JSON text (escapes and numbers counted at their shortest) and
// its nesting; the walk stops once the length passes stopAbove.
struct Extent {
  size_t bytes = 0;
  size_t depth = 0;
};
Extent measure(const Json& value, size_t stopAbove);

}  // namespace emulator

// Applies a JSON Patch (RFC 6902) to a stored object. Any operation that cannot apply (a
// missing path, a wrong shape, a failed test) rejects the whole patch with a 400 ApiError.
#pragma once

#include "common.h"

namespace emulator {

// The patched copy of doc; doc itself is left unchanged.
Json applyPatch(const Json& doc, const Json& operations);

// The operations of a flag patch: a {"comment", "patch"} object, or a bare operation array.
Json flagPatchOperations(const Json& body);

}  // namespace emulator

// Set hashing: the key that orders a set's elements. Sets list elements in ascending order of the
// decimal text of their hashes; the hash never decides whether two elements are the same.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/framework/attribute_schema.h"

namespace plugin {

// CRC-32 (IEEE) of the text's bytes, never negative.
int64_t hashString(const std::string& s);
// The hash of an element (in its compared form) under a set attribute's schema: the schema's own
// hash function, or the CRC-32 of its text; computed-only members of a block do not count.
int64_t setElementHash(const Schema& set, const Value& element);

}  // namespace plugin

// The schema as the host sees it: the implicit `id` attribute and the object type implied by a
// block of attributes (nested blocks included).
#pragma once

#include "plugin/attribute_schema.h"

namespace plugin {

SchemaMap withImplicitId(const SchemaMap& schema);
Type impliedType(const SchemaMap& schema);

}  // namespace plugin

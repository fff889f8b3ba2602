// The schema as the host sees it: the implicit `id` attribute and the object type implied by a
// block of attributes (nested blocks included).
#pragma once

#include "plugin/framework/attribute_schema.h"

namespace plugin {

// Adds `id`, computed only, where the schema does not declare one.
SchemaMap withImplicitId(const SchemaMap& schema);
// An attribute's sensitive mark as the host gets it: a computed-only nested block, sent as one
// list(object) attribute, is sensitive when any field inside it is.
bool hostSensitive(const Schema& s);
Type impliedType(const SchemaMap& schema);

}  // namespace plugin

// Configuration validation: required attributes, computed-only attributes given a value, item limits
// (on the elements present), deprecations and attribute rules, each diagnostic with the path of its
// attribute. Unknowns are skipped.
#pragma once

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/value.h"

namespace plugin {

Diagnostics validateConfig(const SchemaMap& schema, const Value& config);

}  // namespace plugin

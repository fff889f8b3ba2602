// Configuration validation: required attributes, item limits (on the elements present), deprecations
// and attribute rules, each diagnostic carrying the path of the attribute it is about. Unknown values are skipped.
#pragma once

#include "plugin/diagnostics.h"
#include "plugin/schema.h"

namespace plugin {

Diagnostics validateConfig(const SchemaMap& schema, const Value& config);

}  // namespace plugin

// Planning: from prior state and configuration to the planned state the host will show and apply,
// with the attribute paths whose change forces a replacement.
#pragma once

#include <vector>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/value.h"

namespace plugin {

struct Plan {
  Value planned;
  std::vector<AttributePath> requiresReplace;
};

// `schema` includes `id`; `prior` is null on create; `config` null means destroy.
Plan planResourceChange(const SchemaMap& schema, const Value& prior, const Value& config);

// Configured values with defaults and environment defaults filled in, computed values unknown:
// what provider configuration and data-source reads start from.
Value applyDefaults(const SchemaMap& schema, const Value& config);

// The planned values as a resource's planCheck sees them: what the configuration leaves out is
// null, so a check tells a value given from one left out (the plan holds its zero value).
Value leftOutAsNull(const SchemaMap& schema, const Value& config, const Value& planned);

// Equal once null and zero values are taken as the same and sets as unordered.
bool sameState(const SchemaMap& schema, const Value& a, const Value& b);

}  // namespace plugin

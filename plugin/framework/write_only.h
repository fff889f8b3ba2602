// Write-only attributes: values the configuration hands to apply that neither the plan nor the
// state may hold, the host's consent to them, and the rules on where they may be declared.
#pragma once

#include <string>
#include <vector>

#include "plugin/framework/diagnostics.h"
#include "plugin/framework/provider.h"

namespace plugin {

// `v` with every write-only attribute (nested blocks included) set to null.
Value withoutWriteOnly(const SchemaMap& schema, const Value& v);

// Error diagnostics naming each write-only attribute the configuration sets, for a host that does
// not take write-only attributes (it would store them).
Diagnostics writeOnlyNotAllowed(const SchemaMap& schema, const Value& config);

// What is wrong with the provider's declarations: write-only attributes that are computed, inside a
// set or outside managed resources. Empty when all is well.
std::vector<std::string> writeOnlyDeclarationErrors(const Provider& provider);

}  // namespace plugin

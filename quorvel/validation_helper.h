// The provider's own validation rules (keys, IDs, tags) built from the framework's generic ones,
// the import ID forms, and errors pointing at dotted attribute paths.
#pragma once

#include <string>
#include <vector>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/rules.h"

namespace quorvel {

plugin::ValidateFunc validateKey();
plugin::ValidateFunc validateID();
plugin::ValidateFunc validateTags();

// Import IDs: a key as validateKey accepts it; the service's 24 hexadecimal digits.
bool isKey(const std::string& text);
bool isHexId(const std::string& text);

// For resource-level checks: the host's path of a dotted attribute path ("policy_statements.0"
// has a list index), and an error diagnostic pointing there, its text led by that path.
plugin::AttributePath attributePath(const std::string& dotted);
plugin::Diagnostic configError(const std::string& dotted, const std::string& message);
// The same as a warning: the service takes the value, but it is probably a mistake.
plugin::Diagnostic configWarning(const std::string& dotted, const std::string& message);

}  // namespace quorvel

// Validation rules for attribute values: the provider's own key, ID and tag rules and the generic
// pattern, length, one-of, integer and all-of rules they are built from.
#pragma once

#include <string>
#include <vector>

#include "plugin/schema.h"

namespace quorvel {

plugin::ValidateFunc validateKey();
plugin::ValidateFunc validateID();
plugin::ValidateFunc validateTags();

// Matches an RE2 expression; `message` replaces the expression in the error when not empty.
plugin::ValidateFunc patternRule(const std::string& expression, const std::string& message);
plugin::ValidateFunc lengthRule(int minimum, int maximum);
plugin::ValidateFunc oneOfRule(std::vector<std::string> allowed, bool ignoreCase);
plugin::ValidateFunc intRangeRule(int64_t minimum, int64_t maximum);
plugin::ValidateFunc intAtLeastRule(int64_t minimum);
// Runs every rule and joins their errors in order.
plugin::ValidateFunc allOfRule(std::vector<plugin::ValidateFunc> rules);

}  // namespace quorvel

// Validation rules for attribute values: the provider's own key, ID and tag rules and the generic
// pattern, length, one-of, integer and all-of rules they are built from.
#pragma once

#include <string>
#include <vector>

#include "plugin/framework/diagnostics.h"
#include "plugin/framework/schema.h"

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
// Text rules of single attributes.
plugin::ValidateFunc nonEmptyRule();
plugin::ValidateFunc httpUrlRule();
plugin::ValidateFunc emailRule();
plugin::ValidateFunc colorRule();

// Import IDs: a key as validateKey accepts it; the service's 24 hexadecimal digits.
bool isKey(const std::string& text);
bool isHexId(const std::string& text);

// For resource-level checks: the host's path of a dotted attribute path ("policy_statements.0"
// has a list index), and an error diagnostic pointing there, its text led by that path.
plugin::AttributePath attributePath(const std::string& dotted);
plugin::Diagnostic configError(const std::string& dotted, const std::string& message);

}  // namespace quorvel

// Generic validation rules for attribute values: pattern, length, one-of, integer range, all-of and
// a few text forms. Each returns a ValidateFunc; rules hold no shared state and are thread safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/framework/attribute_schema.h"

namespace plugin {

// Matches an RE2 expression; `message` replaces the expression in the error when not empty.
ValidateFunc patternRule(const std::string& expression, const std::string& message);
ValidateFunc lengthRule(int minimum, int maximum);
ValidateFunc oneOfRule(std::vector<std::string> allowed, bool ignoreCase);
ValidateFunc intRangeRule(int64_t minimum, int64_t maximum);
ValidateFunc intAtLeastRule(int64_t minimum);
// Runs every rule and joins their errors in order.
ValidateFunc allOfRule(std::vector<ValidateFunc> rules);
// A value the service accepts but that is probably a mistake: the rule's errors become warnings.
ValidateFunc warningRule(ValidateFunc rule);
// Text rules of single attributes.
ValidateFunc nonEmptyRule();
ValidateFunc httpUrlRule();
ValidateFunc emailRule();
ValidateFunc colorRule();

}  // namespace plugin

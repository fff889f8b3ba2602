// The clause block shared by flag rules and segment rules: user attribute, operator, values and
// negation, with the operator check and the conversions to and from the wire `Clause`.
#pragma once

#include <vector>

#include "api-client/records.h"
#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/value.h"

namespace quorvel {

plugin::Schema clauseSchema();
// Accepts exactly one of the service's operator names (case-sensitive).
plugin::ValidateFunc validateOp();
qvapi::Clause clauseFromResourceData(const plugin::Value& clause);
plugin::Value clausesToResourceData(const std::vector<qvapi::Clause>& clauses);

}  // namespace quorvel

// The deprecated legacy `policy` set of custom roles: its schema and set hash, its conversions to
// and from the wire `Policy`, and the member-for-member mapping between `Policy` and `Statement`.
#pragma once

#include <cstdint>
#include <vector>

#include "api-client/records.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

plugin::Schema policySchema(const char* deprecation);
// One Policy per element, in the set's listing order.
std::vector<qvapi::Policy> policiesFromResourceData(const plugin::ResourceData& d);
// Resources and actions sorted, so that blocks differing only in order are one policy.
qvapi::Policy policyFromResourceData(const plugin::Value& block);
plugin::Value policiesToResourceData(const std::vector<qvapi::Policy>& policies);
// The string hash of the sorted policy's text form, e.g. {[proj/a proj/b] [] [*] [] allow}.
int64_t policyHash(const plugin::Value& block);

std::vector<qvapi::Policy> statementsToPolicies(const std::vector<qvapi::Statement>& statements);
std::vector<qvapi::Statement> policiesToStatements(const std::vector<qvapi::Policy>& policies);

}  // namespace quorvel

// AuditLogApiService: the operations on the audit log.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records_metrics.h"

namespace qvapi {

#define QV_OPTS_GetAuditLogEntriesOpts(F) \
  F(int64_t, Before, "before")            \
  F(int64_t, After, "after") F(std::string, Q, "q") F(float, Limit, "limit") F(std::string, Spec, "spec")
QV_OPTIONS(GetAuditLogEntriesOpts);

class AuditLogApiService : public service {
 public:
  // The provider calls none of these operations: the client keeps the service's whole API.
  Result<AuditLogEntries> GetAuditLogEntries(ContextArg ctx, const GetAuditLogEntriesOpts* localVarOptionals = nullptr);
  Result<AuditLogEntry> GetAuditLogEntry(ContextArg ctx, const std::string& resourceId);
};

}  // namespace qvapi

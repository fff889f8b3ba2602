/*
 * Reads the audit log through two GET endpoints: the list, narrowed by optional query values, and
 * a single entry picked by the id in its path.
 */
#include "api-client/api_audit_log.h"

#include "api-client/client.h"

namespace qvapi {

Result<AuditLogEntries> AuditLogApiService::GetAuditLogEntries(ContextArg ctx,
                                                               const GetAuditLogEntriesOpts* localVarOptionals) {
  static const Endpoint ep{"GET", "/auditlog"};
  // The nullptr fills the body slot, so that the query can follow it.
  return callEndpoint<AuditLogEntries>(*client, ep, ctx, {}, nullptr, queryOf(localVarOptionals));
}

Result<AuditLogEntry> AuditLogApiService::GetAuditLogEntry(ContextArg ctx, const std::string& resourceId) {
  static const Endpoint ep{"GET", "/auditlog/{resourceId}"};
  return callEndpoint<AuditLogEntry>(*client, ep, ctx, {{"resourceId", resourceId}});
}

}  // namespace qvapi

// WebhooksApiService: the operations on webhooks.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

// The position in the service's paged list (limit and offset, as its next links name them).
#define QV_OPTS_GetWebhooksOpts(F) F(int64_t, Limit, "limit") F(int64_t, Offset, "offset")
QV_OPTIONS(GetWebhooksOpts);

class WebhooksApiService : public service {
 public:
  NoResult DeleteWebhook(ContextArg ctx, const std::string& resourceId);
  Result<Webhook> GetWebhook(ContextArg ctx, const std::string& resourceId);
  Result<Webhooks> GetWebhooks(ContextArg ctx, const GetWebhooksOpts* localVarOptionals = nullptr);
  Result<Webhook> PatchWebhook(ContextArg ctx, const std::string& resourceId,
                               const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<Webhook> PostWebhook(ContextArg ctx, const WebhookBody& webhookBody);
};

}  // namespace qvapi

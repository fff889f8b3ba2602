// WebhooksApiService: the operations on webhooks.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {


class WebhooksApiService : public service {
 public:
  NoResult DeleteWebhook(ContextArg ctx, const std::string& resourceId);
  Result<Webhook> GetWebhook(ContextArg ctx, const std::string& resourceId);
  Result<Webhooks> GetWebhooks(ContextArg ctx);
  Result<Webhook> PatchWebhook(ContextArg ctx, const std::string& resourceId, const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<Webhook> PostWebhook(ContextArg ctx, const WebhookBody& webhookBody);
};

}  // namespace qvapi

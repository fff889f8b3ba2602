/*
 * Sends the webhook operations as HTTP requests, addressing one webhook by resource id and using
 * the bare /webhooks path to list and create; every method leaves response and error handling to
 * the shared call helper.
 */
#include "api-client/api_webhooks.h"

#include "api-client/client.h"

namespace qvapi {

NoResult WebhooksApiService::DeleteWebhook(ContextArg ctx, const std::string& resourceId) {
  static const Endpoint ep{"DELETE", "/webhooks/{resourceId}"};
  return callEndpointNoResult(*client, ep, ctx, {{"resourceId", resourceId}});
}

Result<Webhook> WebhooksApiService::GetWebhook(ContextArg ctx, const std::string& resourceId) {
  // The field is "_id" because webhooks are identified by an id; the braces before it leave the
  // error models empty.
  static const Endpoint ep{"GET", "/webhooks/{resourceId}", {}, "_id"};
  return callEndpoint<Webhook>(*client, ep, ctx, {{"resourceId", resourceId}});
}

Result<Webhooks> WebhooksApiService::GetWebhooks(ContextArg ctx, const GetWebhooksOpts* localVarOptionals) {
  static const Endpoint ep{"GET", "/webhooks"};
  // The query is the only input of this call; no path value or body goes with it.
  return callEndpoint<Webhooks>(*client, ep, ctx, {}, nullptr, queryOf(localVarOptionals));
}

Result<Webhook> WebhooksApiService::PatchWebhook(ContextArg ctx, const std::string& resourceId,
                                                 const std::optional<std::vector<PatchOperation>>& patchDelta) {
  static const Endpoint ep{"PATCH", "/webhooks/{resourceId}"};
  const RequestBody body = RequestBody::Of(patchDelta);
  return callEndpoint<Webhook>(*client, ep, ctx, {{"resourceId", resourceId}}, &body);
}

Result<Webhook> WebhooksApiService::PostWebhook(ContextArg ctx, const WebhookBody& webhookBody) {
  static const Endpoint ep{"POST", "/webhooks"};
  // Must outlive the call below, which receives only a pointer to it.
  const RequestBody body = RequestBody::Of(webhookBody);
  return callEndpoint<Webhook>(*client, ep, ctx, {}, &body);
}

}  // namespace qvapi

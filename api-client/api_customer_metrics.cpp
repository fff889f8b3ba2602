/*
 * Reads usage figures through GET endpoints under /usage, with no request body and no query. Every
 * endpoint here registers UsageError as the error model for status 403. Those with a placeholder
 * in the path also register a model for 404, since the item they name may not exist.
 */
#include "api-client/api_customer_metrics.h"

#include "api-client/client.h"

namespace qvapi {

Result<StreamSdkVersion> CustomerMetricsApiService::GetEvaluations(ContextArg ctx, const std::string& envId,
                                                                   const std::string& flagKey) {
  // The 404 model is EvaluationUsageError here, while the event and stream endpoints use
  // StreamUsageError, so code that inspects a 404 has to know which operation it came from.
  static const Endpoint ep{"GET",
                           "/usage/evaluations/{envId}/{flagKey}",
                           {errorModel<UsageError>(403), errorModel<EvaluationUsageError>(404)}};
  return callEndpoint<StreamSdkVersion>(*client, ep, ctx, {{"envId", envId}, {"flagKey", flagKey}});
}

// Returns the same record type as GetEvaluations and GetStreamSDKVersion, so a change to
// StreamSdkVersion affects all three.
Result<StreamSdkVersion> CustomerMetricsApiService::GetEvent(ContextArg ctx, const std::string& type) {
  static const Endpoint ep{
      "GET", "/usage/events/{type}", {errorModel<UsageError>(403), errorModel<StreamUsageError>(404)}};
  return callEndpoint<StreamSdkVersion>(*client, ep, ctx, {{"type", type}});
}

Result<Events> CustomerMetricsApiService::GetEvents(ContextArg ctx) {
  // The list path names no single item, so only the 403 model is registered.
  static const Endpoint ep{"GET", "/usage/events", {errorModel<UsageError>(403)}};
  return callEndpoint<Events>(*client, ep, ctx, {});
}

Result<Mau> CustomerMetricsApiService::GetMAU(ContextArg ctx) {
  static const Endpoint ep{"GET", "/usage/mau", {errorModel<UsageError>(403)}};
  return callEndpoint<Mau>(*client, ep, ctx, {});
}

Result<MaUbyCategory> CustomerMetricsApiService::GetMAUByCategory(ContextArg ctx) {
  static const Endpoint ep{"GET", "/usage/mau/bycategory", {errorModel<UsageError>(403)}};
  return callEndpoint<MaUbyCategory>(*client, ep, ctx, {});
}

Result<Stream> CustomerMetricsApiService::GetStream(ContextArg ctx, const std::string& source) {
  static const Endpoint ep{
      "GET", "/usage/streams/{source}", {errorModel<UsageError>(403), errorModel<StreamUsageError>(404)}};
  return callEndpoint<Stream>(*client, ep, ctx, {{"source", source}});
}

// Extends the path of GetStream by /bysdkversion: the source "server" gives
// /usage/streams/server/bysdkversion.
Result<StreamBySdk> CustomerMetricsApiService::GetStreamBySDK(ContextArg ctx, const std::string& source) {
  static const Endpoint ep{
      "GET", "/usage/streams/{source}/bysdkversion", {errorModel<UsageError>(403), errorModel<StreamUsageError>(404)}};
  return callEndpoint<StreamBySdk>(*client, ep, ctx, {{"source", source}});
}

// Differs from GetStreamBySDK in the last path segment and in the record that the answer is parsed
// into; the two must be changed as a pair, path and result type together.
Result<StreamSdkVersion> CustomerMetricsApiService::GetStreamSDKVersion(ContextArg ctx, const std::string& source) {
  static const Endpoint ep{
      "GET", "/usage/streams/{source}/sdkversions", {errorModel<UsageError>(403), errorModel<StreamUsageError>(404)}};
  return callEndpoint<StreamSdkVersion>(*client, ep, ctx, {{"source", source}});
}

Result<Streams> CustomerMetricsApiService::GetStreams(ContextArg ctx) {
  static const Endpoint ep{"GET", "/usage/streams", {errorModel<UsageError>(403)}};
  return callEndpoint<Streams>(*client, ep, ctx, {});
}

Result<Usage> CustomerMetricsApiService::GetUsage(ContextArg ctx) {
  static const Endpoint ep{"GET", "/usage", {errorModel<UsageError>(403)}};
  return callEndpoint<Usage>(*client, ep, ctx, {});
}

}  // namespace qvapi

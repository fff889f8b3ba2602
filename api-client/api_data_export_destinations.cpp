/*
 * Maps the destination operations onto HTTP requests under /destinations. A method names its
 * endpoint, pairs each path placeholder with an argument, wraps a body if it sends one, and
 * returns the result of the shared call helper unchanged. One destination is addressed by project,
 * environment and id together, while creating takes only the first two and listing takes none.
 */
#include "api-client/api_data_export_destinations.h"

#include "api-client/client.h"

namespace qvapi {

NoResult DataExportDestinationsApiService::DeleteDestination(ContextArg ctx, const std::string& projectKey,
                                                             const std::string& environmentKey,
                                                             const std::string& destinationId) {
  // Built on the first call and reused by later ones, so it may hold only the template; the values
  // of a single request belong in the pairs passed below.
  static const Endpoint ep{"DELETE", "/destinations/{projectKey}/{environmentKey}/{destinationId}"};
  return callEndpointNoResult(
      *client, ep, ctx,
      {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"destinationId", destinationId}});
}

Result<Destination> DataExportDestinationsApiService::GetDestination(ContextArg ctx, const std::string& projectKey,
                                                                     const std::string& environmentKey,
                                                                     const std::string& destinationId) {
  static const Endpoint ep{"GET", "/destinations/{projectKey}/{environmentKey}/{destinationId}", {}, "_id"};
  return callEndpoint<Destination>(
      *client, ep, ctx,
      {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"destinationId", destinationId}});
}

Result<Destinations> DataExportDestinationsApiService::GetDestinations(ContextArg ctx,
                                                                       const GetDestinationsOpts* localVarOptionals) {
  static const Endpoint ep{"GET", "/destinations"};
  // No path values and no body: {} and nullptr keep those places so that the query lands in the
  // last parameter. A null localVarOptionals is handed to queryOf without a check here.
  return callEndpoint<Destinations>(*client, ep, ctx, {}, nullptr, queryOf(localVarOptionals));
}

Result<Destination> DataExportDestinationsApiService::PatchDestination(
    ContextArg ctx, const std::string& projectKey, const std::string& environmentKey, const std::string& destinationId,
    const std::optional<std::vector<PatchOperation>>& patchDelta) {
  static const Endpoint ep{"PATCH", "/destinations/{projectKey}/{environmentKey}/{destinationId}"};
  const RequestBody body = RequestBody::Of(patchDelta);
  return callEndpoint<Destination>(
      *client, ep, ctx,
      {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"destinationId", destinationId}}, &body);
}

Result<Destination> DataExportDestinationsApiService::PostDestination(ContextArg ctx, const std::string& projectKey,
                                                                      const std::string& environmentKey,
                                                                      const DestinationBody& destinationBody) {
  // The caller has no id to give for a new destination, so the path stops at the environment:
  // projectKey web and environmentKey test give /destinations/web/test.
  static const Endpoint ep{"POST", "/destinations/{projectKey}/{environmentKey}"};
  const RequestBody body = RequestBody::Of(destinationBody);
  return callEndpoint<Destination>(*client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}},
                                   &body);
}

}  // namespace qvapi

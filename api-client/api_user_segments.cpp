/*
 * Translates the user segment operations into HTTP requests under /segments. Every path begins
 * with project and environment, so the same segment key in two environments names two different
 * resources. The list and the creation stop after those two parts, and the other methods add the
 * segment key. Each method builds its request from its own arguments and returns the helper's
 * result directly.
 */
#include "api-client/api_user_segments.h"

#include "api-client/client.h"

namespace qvapi {

NoResult UserSegmentsApiService::DeleteUserSegment(ContextArg ctx, const std::string& projectKey,
                                                   const std::string& environmentKey,
                                                   const std::string& userSegmentKey) {
  static const Endpoint ep{"DELETE", "/segments/{projectKey}/{environmentKey}/{userSegmentKey}"};
  // For project web, environment test and segment staff this deletes /segments/web/test/staff; the
  // same key in another environment is a separate path and is not addressed.
  return callEndpointNoResult(
      *client, ep, ctx,
      {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"userSegmentKey", userSegmentKey}});
}

Result<UserSegment> UserSegmentsApiService::GetUserSegment(ContextArg ctx, const std::string& projectKey,
                                                           const std::string& environmentKey,
                                                           const std::string& userSegmentKey) {
  static const Endpoint ep{"GET", "/segments/{projectKey}/{environmentKey}/{userSegmentKey}", {}, "key"};
  return callEndpoint<UserSegment>(
      *client, ep, ctx,
      {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"userSegmentKey", userSegmentKey}});
}

Result<UserSegments> UserSegmentsApiService::GetUserSegments(ContextArg ctx, const std::string& projectKey,
                                                             const std::string& environmentKey,
                                                             const GetUserSegmentsOpts* localVarOptionals) {
  static const Endpoint ep{"GET", "/segments/{projectKey}/{environmentKey}"};
  // Path values and a query but no body, hence the nullptr between them. The options pointer is
  // not tested here but left to queryOf.
  return callEndpoint<UserSegments>(*client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}},
                                    nullptr, queryOf(localVarOptionals));
}

Result<UserSegment> UserSegmentsApiService::PatchUserSegment(
    ContextArg ctx, const std::string& projectKey, const std::string& environmentKey, const std::string& userSegmentKey,
    const std::optional<std::vector<PatchOperation>>& patchDelta) {
  static const Endpoint ep{"PATCH", "/segments/{projectKey}/{environmentKey}/{userSegmentKey}"};
  // An optional without a value is not rejected at this point: the request is still made, with
  // whatever RequestBody::Of builds from it.
  const RequestBody body = RequestBody::Of(patchDelta);
  return callEndpoint<UserSegment>(
      *client, ep, ctx,
      {{"projectKey", projectKey}, {"environmentKey", environmentKey}, {"userSegmentKey", userSegmentKey}}, &body);
}

Result<UserSegment> UserSegmentsApiService::PostUserSegment(ContextArg ctx, const std::string& projectKey,
                                                            const std::string& environmentKey,
                                                            const UserSegmentBody& userSegmentBody) {
  // The segment key is missing from the path because the segment does not exist yet; it has to
  // travel in the body.
  static const Endpoint ep{"POST", "/segments/{projectKey}/{environmentKey}"};
  const RequestBody body = RequestBody::Of(userSegmentBody);
  return callEndpoint<UserSegment>(*client, ep, ctx, {{"projectKey", projectKey}, {"environmentKey", environmentKey}},
                                   &body);
}

}  // namespace qvapi

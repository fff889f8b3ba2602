/*
 * Fetches the service's root document, a set of links, with one GET.
 */
#include "api-client/api_root.h"

#include "api-client/client.h"

namespace qvapi {

Result<Links> RootApiService::GetRoot(ContextArg ctx) {
  static const Endpoint ep{"GET", "/"};
  return callEndpoint<Links>(*client, ep, ctx, {});
}

}  // namespace qvapi

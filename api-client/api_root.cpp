#include "api_root.h"

#include "client.h"

namespace qvapi {

Result<Links> RootApiService::GetRoot(ContextArg ctx) {
  static const Endpoint ep{"GET", "/"};
  return callEndpoint<Links>(*client, ep, ctx, {});
}

}  // namespace qvapi

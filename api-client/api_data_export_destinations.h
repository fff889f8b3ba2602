// DataExportDestinationsApiService: the operations on data-export destinations.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

// The position in the service's paged list (limit and offset, as its next links name them).
#define QV_OPTS_GetDestinationsOpts(F) F(int64_t, Limit, "limit") F(int64_t, Offset, "offset")
QV_OPTIONS(GetDestinationsOpts);

class DataExportDestinationsApiService : public service {
 public:
  NoResult DeleteDestination(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                             const std::string& destinationId);
  Result<Destination> GetDestination(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                     const std::string& destinationId);
  Result<Destinations> GetDestinations(ContextArg ctx, const GetDestinationsOpts* localVarOptionals = nullptr);
  Result<Destination> PatchDestination(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                       const std::string& destinationId,
                                       const std::optional<std::vector<PatchOperation>>& patchDelta);
  Result<Destination> PostDestination(ContextArg ctx, const std::string& projectKey, const std::string& environmentKey,
                                      const DestinationBody& destinationBody);
};

}  // namespace qvapi

// CustomerMetricsApiService: the operations on usage metrics.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records_metrics.h"

namespace qvapi {

class CustomerMetricsApiService : public service {
 public:
  // The provider calls none of these operations: the client keeps the service's whole API.
  Result<StreamSdkVersion> GetEvaluations(ContextArg ctx, const std::string& envId, const std::string& flagKey);
  Result<StreamSdkVersion> GetEvent(ContextArg ctx, const std::string& type);
  Result<Events> GetEvents(ContextArg ctx);
  Result<Mau> GetMAU(ContextArg ctx);
  Result<MaUbyCategory> GetMAUByCategory(ContextArg ctx);
  Result<Stream> GetStream(ContextArg ctx, const std::string& source);
  Result<StreamBySdk> GetStreamBySDK(ContextArg ctx, const std::string& source);
  Result<StreamSdkVersion> GetStreamSDKVersion(ContextArg ctx, const std::string& source);
  Result<Streams> GetStreams(ContextArg ctx);
  Result<Usage> GetUsage(ContextArg ctx);
};

}  // namespace qvapi

// RootApiService: the operations on the root document.
// Each follows the endpoint call template of call.h; results, responses and errors as there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api-client/call.h"
#include "api-client/records.h"

namespace qvapi {

class RootApiService : public service {
 public:
  // The provider calls none of these operations: the client keeps the service's whole API.
  Result<Links> GetRoot(ContextArg ctx);
};

}  // namespace qvapi

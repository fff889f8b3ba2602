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
  Result<Links> GetRoot(ContextArg ctx);
};

}  // namespace qvapi

// EphemeralResource: a value that lives for one run of the host only (never in a plan or a
// state), declared like a data source: a schema, open, and optionally renew and close.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/lifecycle.h"

namespace plugin {

// What open and renew hand back besides the values: bytes the host keeps for renew and close,
// and when the host should renew (none: never).
struct EphemeralSession {
  std::string privateData;
  std::optional<std::chrono::system_clock::time_point> renewAt;
};

// Reads the configuration through `d` and sets the computed attributes, as a data source's read.
using EphemeralOpenFunc = std::function<Error(ResourceData& d, const Meta& meta, EphemeralSession& session)>;
// Gets the private bytes open (or the last renew) left and may replace them and the renewal time.
using EphemeralRenewFunc = std::function<Error(EphemeralSession& session, const Meta& meta)>;
using EphemeralCloseFunc = std::function<Error(const std::string& privateData, const Meta& meta)>;

// Thread safety: a declaration, read-only once registered; open, renew and close run concurrently.
struct EphemeralResource {
  SchemaMap schema;  // no implicit `id`
  std::string description;
  EphemeralOpenFunc open;
  EphemeralRenewFunc renew;  // optional
  EphemeralCloseFunc close;  // optional
};

}  // namespace plugin

// The signatures of a resource's lifecycle functions: each reads and writes its ResourceData and
// returns an error text or nothing. Meta is the provider's session from configure.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace plugin {

class ResourceData;

// An error is its text; no value means success.
using Error = std::optional<std::string>;
// The provider's session handed to every lifecycle function.
// Thread safety: every call gets a copy of the one Meta configure returned, on its own thread at
// once, so what it points to must be safe for concurrent use (quorvel's Client is read-only).
using Meta = std::any;

using CreateFunc = std::function<Error(ResourceData& d, const Meta& meta)>;
using ReadFunc = CreateFunc;
using UpdateFunc = CreateFunc;
using DeleteFunc = CreateFunc;
using ExistsFunc = std::function<std::pair<bool, Error>(ResourceData& d, const Meta& meta)>;
// Prepares the resource data of an import; the host reads the resource afterwards.
using ImportFunc = std::function<Error(ResourceData& d, const Meta& meta)>;
// Builds the provider's session from its configuration.
using ConfigureFunc = std::function<std::pair<Meta, Error>(ResourceData& d)>;

}  // namespace plugin

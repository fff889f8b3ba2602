// Function: a provider-defined function the host calls as provider::<name>::<function>(...).
// Pure: the same arguments give the same result, with no session and no network call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/value.h"

namespace plugin {

struct FunctionParameter {
  std::string name;
  Type type;
  std::string description;
  bool allowNull = false;     // else a null argument is refused before the function runs
  bool allowUnknown = false;  // else an unknown argument gives an unknown result without a call
};

// An error a call returns; `argument` is the index of the argument at fault, when one is.
struct FunctionError {
  std::string text;
  std::optional<int64_t> argument;
};

struct FunctionResult {
  Value value;
  std::optional<FunctionError> error;
  static FunctionResult ok(Value v) { return {std::move(v), std::nullopt}; }
  static FunctionResult argumentError(int64_t index, std::string text) {
    return {Value::null(), FunctionError{std::move(text), index}};
  }
};

// Thread safety: a declaration, read-only once registered; `impl` runs on many threads at once.
struct Function {
  std::vector<FunctionParameter> parameters;
  std::optional<FunctionParameter> variadic;
  Type returnType;
  std::string summary;
  std::string description;
  // Gets one argument per parameter (then the variadic ones), each conforming to its type.
  std::function<FunctionResult(const std::vector<Value>& args)> impl;
};

}  // namespace plugin

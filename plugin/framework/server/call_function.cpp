// CallFunction: a provider function over the host's arguments. Arguments are checked against the
// parameters first; an unknown one a parameter does not take gives an unknown result, without a call.
#include "plugin/framework/codec.h"
#include "plugin/framework/function.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/server/helpers.h"

namespace plugin {

namespace {

std::optional<FunctionError> arityError(const std::string& name, const Function& f, size_t given) {
  const size_t fixed = f.parameters.size();
  if (given >= fixed && (f.variadic || given == fixed)) return std::nullopt;
  return FunctionError{name + " takes " + std::to_string(fixed) + (f.variadic ? " or more" : "") + " arguments, got " +
                           std::to_string(given),
                       std::nullopt};
}

// Decodes each argument by its parameter into `values`; the first one refused is the error, at its
// index. `unknown`: an argument is unknown where its parameter does not take one.
std::optional<FunctionError> decodeArguments(const Function& f, const std::vector<DynamicValue>& args,
                                             std::vector<Value>& values, bool& unknown) {
  for (size_t i = 0; i < args.size(); ++i) {
    const FunctionParameter& p = i < f.parameters.size() ? f.parameters[i] : *f.variadic;
    Diagnostics diags;
    Value v;
    if (!server::decode(args[i], p.type, "argument", v, diags))
      return FunctionError{diags.front().summary, static_cast<int64_t>(i)};
    if (v.isNull() && !p.allowNull)
      return FunctionError{"argument " + quote(p.name) + " must not be null", static_cast<int64_t>(i)};
    if (v.containsUnknown() && !p.allowUnknown) unknown = true;
    values.push_back(std::move(v));
  }
  return std::nullopt;
}

// Runs the function's code; an exception it lets out is the call's error.
FunctionResult guardedCall(const std::string& name, const Function& f, const std::vector<Value>& values) {
  FunctionResult out;
  if (Error failed = server::guarded(name.c_str(), [&]() -> Error {
        out = f.impl(values);
        return std::nullopt;
      }))
    return {Value::null(), FunctionError{*failed, std::nullopt}};
  return out;
}

}  // namespace

ProviderServer::CallResult ProviderServer::callFunction(const std::string& name,
                                                        const std::vector<DynamicValue>& args) const {
  CallResult res;
  auto it = provider_.functions.find(name);
  if (it == provider_.functions.end()) {
    res.error = FunctionError{"unknown function: " + name, std::nullopt};
    return res;
  }
  const Function& f = it->second;
  std::vector<Value> values;
  bool unknown = false;
  res.error = arityError(name, f, args.size());
  if (!res.error) res.error = decodeArguments(f, args, values, unknown);
  if (res.error) return res;
  if (unknown) {
    res.result = encodeMsgpack(Value::unknown(), f.returnType);
    return res;
  }
  FunctionResult out = guardedCall(name, f, values);
  if (out.error) {
    res.error = std::move(out.error);
    return res;
  }
  res.result = encodeMsgpack(out.value, f.returnType);
  return res;
}

}  // namespace plugin

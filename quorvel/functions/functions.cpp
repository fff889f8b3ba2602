/*
 * Builds the table of provider functions: one turns percentages into whole rollout weights, the
 * others join checked keys into import IDs. Each entry's lambda unpacks the framework's argument
 * values, hands them to a plain helper and wraps the answer, so the arithmetic itself works on
 * standard types only. Bad input comes back as an argument error that carries the index of the
 * argument at fault. Percentages are validated before they are split, because the split needs
 * shares that are not negative and have a positive sum.
 */
#include "quorvel/functions/functions.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::FunctionParameter;
using plugin::FunctionResult;
using plugin::Type;
using plugin::Value;

namespace {

constexpr int64_t kTotalWeight = 100000;  // thousandths of a percent

// Uses the framework's number formatting, so an error text is free of the padded decimals
// std::to_string would print.
std::string percentText(double v) { return plugin::formatNumber(plugin::Number::ofDouble(v)); }

// A key checked by the rule the resources apply to it; the text names the parameter.
std::optional<std::string> keyError(const Value& v, const std::string& parameter) {
  // Built on the first call and shared by later ones; C++ guards this initialisation against
  // concurrent first calls.
  static const plugin::ValidateFunc rule = validateKey();
  auto res = rule(v, parameter);
  if (res.errors.empty()) return std::nullopt;
  // Only the first error is passed on, since an argument error holds a single text.
  return res.errors.front();
}

FunctionParameter keyParameter(std::string name, std::string description) {
  return FunctionParameter{.name = std::move(name), .type = Type::string(), .description = std::move(description)};
}

// Joins checked keys with slashes; the first key at fault is the error.
FunctionResult importId(const std::vector<Value>& args, const std::vector<std::string>& names) {
  std::string id;
  // `names` runs parallel to `args` and is indexed without a check, so a caller's list must be at
  // least as long as its declared parameters.
  for (size_t i = 0; i < args.size(); ++i) {
    if (auto err = keyError(args[i], names[i])) return FunctionResult::argumentError(static_cast<int64_t>(i), *err);
    // The slash goes before each key but the first: "shop", "prod", "dark" become
    // "shop/prod/dark".
    id += (i ? "/" : "") + args[i].asString();
  }
  return FunctionResult::ok(Value::string(id));
}

}  // namespace

// For example, shares {1, 1, 1} and a total of 100 have exact parts of 33.33, floors of 33 and 99
// units given; the one left goes to the first share, giving {34, 33, 33}.
std::vector<int64_t> largestRemainder(const std::vector<double>& shares, int64_t total) {
  const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
  std::vector<int64_t> out(shares.size(), 0);
  // Without this, a zero sum would be the divisor below. Such input gets all zeros, which do not
  // add up to `total`.
  if (shares.empty() || sum <= 0) return out;
  std::vector<double> remainders(shares.size());
  int64_t given = 0;
  for (size_t i = 0; i < shares.size(); ++i) {
    const double exact = shares[i] * static_cast<double>(total) / sum;
    out[i] = static_cast<int64_t>(std::floor(exact));
    remainders[i] = exact - static_cast<double>(out[i]);
    given += out[i];
  }
  std::vector<size_t> order(shares.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indexes rather than values, so `out` keeps the order of the input; the stable sort
  // leaves equal remainders in input order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainders[a] > remainders[b]; });
  // Each floor drops less than one unit, so one round over the shares is enough; the bound on `k`
  // keeps the loop inside the list whatever floating-point rounding did.
  for (size_t k = 0; given < total && k < order.size(); ++k, ++given) ++out[order[k]];
  return out;
}

RolloutWeights rolloutWeights(const std::vector<std::optional<double>>& percentages) {
  RolloutWeights r;
  if (percentages.empty()) {
    r.error = "the list is empty; give one percentage per variation, adding up to 100";
    return r;
  }
  std::vector<double> thousandths;
  // Summed in whole thousandths, so binary noise cannot make a correct list miss the total.
  int64_t rounded = 0;
  for (size_t i = 0; i < percentages.size(); ++i) {
    const std::string at = "element " + std::to_string(i);
    if (!percentages[i]) {
      r.error = at + " is null; every percentage must be a number";
      return r;
    }
    const double p = *percentages[i];
    // NaN compares false with both bounds, so it needs the finite check to be refused.
    if (!std::isfinite(p) || p < 0 || p > 100) {
      r.error = at + " is " + percentText(p) + "; a percentage must be between 0 and 100";
      return r;
    }
    // 12.345 lands next to 12345 and passes; 12.3456 gives 12345.6, which is 0.4 away from a whole
    // number and is refused.
    const double t = p * 1000;
    // The host carries decimals in binary: 33.333 arrives as 33332.99999... thousandths.
    if (std::fabs(t - std::round(t)) > 1e-6) {
      r.error = at + " is " + percentText(p) + ", which has more than 3 decimals";
      return r;
    }
    thousandths.push_back(t);
    rounded += static_cast<int64_t>(std::llround(t));
  }
  if (rounded != kTotalWeight) {
    r.error = "the percentages add up to " + percentText(static_cast<double>(rounded) / 1000) + ", not 100";
    return r;
  }
  // A share of 33332.99999 may floor to 33332, but its remainder near 1 then puts it ahead for a
  // missing unit, which brings it to 33333.
  r.weights = largestRemainder(thousandths, kTotalWeight);
  return r;
}

std::map<std::string, plugin::Function> providerFunctions() {
  std::map<std::string, plugin::Function> out;

  plugin::Function weights;
  weights.summary = "Rollout percentages to the service's weights";
  weights.description =
      "Turns a list of percentages (numbers with up to 3 decimals that add up to 100) into the weights a "
      "percentage rollout takes, in thousandths of a percent, adding up to exactly 100000: [60, 40] gives "
      "[60000, 40000]. Leftover units from binary rounding go to the largest remainders.";
  weights.parameters = {FunctionParameter{.name = "percentages",
                                          .type = Type::list(Type::number()),
                                          .description = "One percentage per variation, in variation order"}};
  weights.returnType = Type::list(Type::number());
  weights.impl = [](const std::vector<Value>& args) {
    // A null element is carried as an empty optional, so that rolloutWeights can report its
    // position.
    std::vector<std::optional<double>> percentages;
    for (const auto& e : args[0].asList())
      percentages.push_back(e.isNull() ? std::nullopt : std::optional<double>(e.asDouble()));
    RolloutWeights r = rolloutWeights(percentages);
    if (r.error) return FunctionResult::argumentError(0, *r.error);
    Value::List items;
    for (int64_t w : r.weights) items.push_back(Value::integer(w));
    return FunctionResult::ok(Value::list(std::move(items)));
  };
  out["rollout_weights"] = std::move(weights);

  plugin::Function flagId;
  flagId.summary = "The import ID of a feature flag";
  flagId.description =
      "Joins a project key and a flag key into the ID of a quorvel_feature_flag (project_key/flag_key), with "
      "the keys checked as the resource checks them.";
  flagId.parameters = {keyParameter("project_key", "The flag's project key"),
                       keyParameter("flag_key", "The flag's key")};
  flagId.returnType = Type::string();
  // The names must follow the order of the parameters declared above, since importId pairs them by
  // index.
  flagId.impl = [](const std::vector<Value>& args) { return importId(args, {"project_key", "flag_key"}); };
  out["flag_id"] = std::move(flagId);

  plugin::Function flagEnvId;
  flagEnvId.summary = "The import ID of a feature flag's environment settings";
  flagEnvId.description =
      "Joins a project key, an environment key and a flag key into the import ID of a "
      "quorvel_feature_flag_environment (project_key/env_key/flag_key), with the keys checked as the "
      "resources check them.";
  flagEnvId.parameters = {keyParameter("project_key", "The flag's project key"),
                          keyParameter("env_key", "The environment's key"), keyParameter("flag_key", "The flag's key")};
  flagEnvId.returnType = Type::string();
  flagEnvId.impl = [](const std::vector<Value>& args) {
    return importId(args, {"project_key", "env_key", "flag_key"});
  };
  out["flag_environment_id"] = std::move(flagEnvId);
  return out;
}

}  // namespace quorvel

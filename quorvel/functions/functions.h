// The provider's functions: rollout_weights (percentages to the service's weights in thousandths
// of a percent), flag_id and flag_environment_id (import IDs from checked keys).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/function.h"

namespace quorvel {

std::map<std::string, plugin::Function> providerFunctions();

// Splits `total` in proportion to `shares` (not negative, not all zero): each gets the floor of its
// exact share, and the units left go one each to the largest remainders, ties to the earlier one.
std::vector<int64_t> largestRemainder(const std::vector<double>& shares, int64_t total);

// Percentages (up to 3 decimals, adding up to 100) to weights adding up to exactly 100000; the
// error text names what is wrong.
struct RolloutWeights {
  std::vector<int64_t> weights;
  std::optional<std::string> error;
};
RolloutWeights rolloutWeights(const std::vector<std::optional<double>>& percentages);

}  // namespace quorvel

// What one plan tells of a flag to the plans of resources that depend on it: the number of
// variations the flag will have, so their indexes are checked against the flag after the apply.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "sync/mutex.h"

namespace quorvel {

// Thread safety: safe for concurrent use: the plans of many resources note and read at once, under mu_.
class PlanNotes {
 public:
  // `count` empty: the flag's variations are not known until apply.
  void noteVariations(const std::string& flagId, std::optional<size_t> count);
  // Not noted: std::nullopt; noted: the count or, when unknown then, an empty count.
  std::optional<std::optional<size_t>> variations(const std::string& flagId) const;

 private:
  mutable qvsync::Mutex mu_;
  std::map<std::string, std::optional<size_t>> variations_ ABSL_GUARDED_BY(mu_);
};

}  // namespace quorvel

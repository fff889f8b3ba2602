/*
 * Keeps the latest variation count noted per flag ID, under one mutex; a flag not noted reads
 * differently from one noted without a count.
 */
#include "quorvel/plan_notes.h"

namespace quorvel {

void PlanNotes::noteVariations(const std::string& flagId, std::optional<size_t> count) {
  qvsync::MutexLock lock(mu_);
  variations_[flagId] = count;
}

std::optional<std::optional<size_t>> PlanNotes::variations(const std::string& flagId) const {
  qvsync::MutexLock lock(mu_);
  auto it = variations_.find(flagId);
  if (it == variations_.end()) return std::nullopt;
  return it->second;
}

}  // namespace quorvel

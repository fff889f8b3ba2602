/*
 * Lists where a flag's environments name variations by index, and turns risky changes into plan
 * diagnostics. variationReferences flattens the flag record into references, each marked with
 * whether it serves anyone at present. variationChangeDiagnostics takes that list together with
 * the variation values before and after a change, and answers with an error for named indexes that
 * vanish and a warning for served indexes whose value moves. variationIndexDiagnostics stands
 * apart: it checks planned targeting against a variation count and needs no references. The
 * functions share no changing state, so callers may use them in any order.
 */
#include "quorvel/blocks/variation_references.h"

#include <algorithm>
#include <optional>
#include <set>

#include "api-client/gofmt.h"

namespace quorvel {

namespace {

// Adds one reference per weight, zero weights included: a variation at weight 0 reaches nobody,
// yet its index is still named and blocks a removal. The path ends in the variation's index, not
// in the entry's position within the rollout.
void addRollout(std::vector<VariationReference>& out, const std::string& env, const std::string& prefix,
                const qvapi::Rollout& rollout, bool on) {
  for (const auto& wv : rollout.Variations) {
    out.push_back(
        {env, qvapi::Sprintf("%s.rollout_weights.%d", prefix, wv.Variation), wv.Variation, on && wv.Weight > 0});
  }
}

// Gives the first position that holds the value, so among duplicates the lowest index wins.
std::optional<size_t> indexOf(const std::vector<std::string>& values, const std::string& value) {
  auto it = std::find(values.begin(), values.end(), value);
  if (it == values.end()) return std::nullopt;
  return static_cast<size_t>(it - values.begin());
}

const char* kSafeOrder =
    "Rules, user targets, rollouts and off variations name variations by index. See \"Changing variations "
    "safely\" on the quorvel_feature_flag page for the order that keeps every environment serving what it should.";

}  // namespace

// Collects problems instead of stopping at the first, in a fixed order: off_variation,
// user_targets, flag_fallthrough, rules. With count 3, the indexes 3 and -1 are both reported, and
// so is a list of four weights, whose last one would go to variation 3.
plugin::Diagnostics variationIndexDiagnostics(const plugin::Value& planned, size_t count, const std::string& flagId) {
  using plugin::PathStep;
  plugin::Diagnostics out;
  const std::string has =
      qvapi::Sprintf("flag %q has %d variation%s (indexes 0 to %d)", flagId, static_cast<int64_t>(count),
                     count == 1 ? "" : "s", static_cast<int64_t>(count) - 1);
  // Takes the place twice: path is the text for the message, steps the attribute the diagnostic is
  // attached to. Null passes like unknown, as an unset variation names nothing.
  auto index = [&](const plugin::Value& v, const std::string& path, plugin::AttributePath steps) {
    if (!v.isKnown() || v.isNull() || (v.asInt() >= 0 && static_cast<size_t>(v.asInt()) < count)) return;
    out.push_back(plugin::errorDiag(
        qvapi::Sprintf("%s: %d names no variation, as %s; the service would refuse it", path, v.asInt(), has),
        std::move(steps)));
  };
  // Weight i and target i go to variation i: a list longer than the variations names one the flag lacks.
  auto longest = [&](const plugin::Value& list, const std::string& path, plugin::AttributePath steps,
                     const char* what) {
    // Only the length counts. The elements are not looked at, so even an empty target past the
    // last variation is reported.
    if (!list.isKnown() || list.isNull() || list.asList().size() <= count) return;
    out.push_back(plugin::errorDiag(qvapi::Sprintf("%s: %d %ss, but %s; %s i goes to variation i", path,
                                                   static_cast<int64_t>(list.asList().size()), what, has, what),
                                    std::move(steps)));
  };
  index(planned.get("off_variation"), "off_variation", {PathStep::attr("off_variation")});
  longest(planned.get("user_targets"), "user_targets", {PathStep::attr("user_targets")}, "target");
  auto served = [&](const plugin::Value& list, const std::string& name) {
    if (!list.isKnown() || list.isNull()) return;
    const auto& elements = list.asList();
    for (size_t i = 0; i < elements.size(); ++i) {
      // A skipped block still counts in i, so the paths of later blocks keep their position in the
      // list.
      if (!elements[i].isKnown() || elements[i].isNull()) continue;
      const std::string at = qvapi::Sprintf("%s.%d", name, static_cast<int64_t>(i));
      const plugin::AttributePath steps{PathStep::attr(name), PathStep::at(static_cast<int64_t>(i))};
      plugin::AttributePath variation = steps, weights = steps;
      variation.push_back(PathStep::attr("variation"));
      weights.push_back(PathStep::attr("rollout_weights"));
      index(elements[i].get("variation"), at + ".variation", variation);
      longest(elements[i].get("rollout_weights"), at + ".rollout_weights", weights, "weight");
    }
  };
  served(planned.get("flag_fallthrough"), "flag_fallthrough");
  served(planned.get("rules"), "rules");
  return out;
}

// References that serve nothing stay in the list with serves false, because
// variationChangeDiagnostics refuses to remove even an idle index.
std::vector<VariationReference> variationReferences(const qvapi::FeatureFlag& flag) {
  std::vector<VariationReference> out;
  for (const auto& [env, config] : flag.Environments) {
    // Targeting off serves the off variation alone; on, the off variation serves only when a
    // prerequisite fails.
    const bool on = config.On;
    out.push_back({env, "off_variation", config.OffVariation, !on || !config.Prerequisites.empty()});
    if (config.Fallthrough_) {
      // A rollout takes the place of the single variation: when there is one, the Variation field
      // is not read.
      if (config.Fallthrough_->Rollout)
        addRollout(out, env, "flag_fallthrough.0", *config.Fallthrough_->Rollout, on);
      else
        out.push_back({env, "flag_fallthrough.0.variation", config.Fallthrough_->Variation, on});
    }
    for (size_t i = 0; i < config.Rules.size(); ++i) {
      const qvapi::Rule& r = config.Rules[i];
      const std::string prefix = qvapi::Sprintf("rules.%d", i);
      if (r.Rollout)
        addRollout(out, env, prefix, *r.Rollout, on);
      else
        out.push_back({env, prefix + ".variation", r.Variation, on});
    }
    for (const auto& t : config.Targets) {
      // The path carries the variation's index, not the target's position, since entry i of
      // user_targets belongs to variation i: a lone target for variation 2 is user_targets.2.
      out.push_back({env, qvapi::Sprintf("user_targets.%d", t.Variation), t.Variation, on && !t.Values.empty()});
    }
  }
  return out;
}

// The two checks cover separate index ranges, so one change can give both an error and a warning,
// the error first. From a, b, c to a, c, index 2 lies past the planned list and index 1 turns from
// b into c.
plugin::Diagnostics variationChangeDiagnostics(const std::string& flagId, const std::vector<std::string>& prior,
                                               const std::vector<std::string>& planned,
                                               const std::vector<VariationReference>& references) {
  const plugin::AttributePath path = {plugin::PathStep::attr("variations")};
  plugin::Diagnostics out;

  // Removed: every index past the planned list that some environment names.
  std::set<int32_t> removed;
  std::string removedLines;
  for (const auto& r : references) {
    // The bound on prior keeps the lookup prior[i] below inside the list. The serves mark is not
    // asked here: an idle reference would be left naming an index that no longer exists.
    if (r.index < 0 || static_cast<size_t>(r.index) < planned.size() || static_cast<size_t>(r.index) >= prior.size())
      continue;
    removed.insert(r.index);
    removedLines += qvapi::Sprintf("\n  environment %q: %s is %d", r.environment, r.attribute, r.index);
  }
  if (!removed.empty()) {
    std::string which;
    // The set gives each index once and in ascending order, however many environments name it;
    // removedLines still has a line for each reference.
    for (int32_t i : removed) {
      if (!which.empty()) which += ", ";
      which += qvapi::Sprintf("%d (%q)", i, prior[static_cast<size_t>(i)]);
    }
    plugin::Diagnostic d = plugin::errorDiag(
        qvapi::Sprintf("Variation%s %s of flag %q cannot be removed while environments name %s",
                       removed.size() > 1 ? "s" : "", which, flagId, removed.size() > 1 ? "them" : "it"),
        path);
    d.detail = "These environments still name a variation this plan removes:" + removedLines +
               "\n\nFirst point each of them at a variation that stays (with quorvel_feature_flag_environment, "
               "or on the service for environments no configuration manages) and apply; then remove the "
               "variation. " +
               kSafeOrder;
    out.push_back(std::move(d));
  }

  // Moved: an index that some environment serves now holds another value, and either value is
  // found at another index of the other list (an in-place edit of a value moves nothing).
  std::string movedLines;
  const size_t common = std::min(prior.size(), planned.size());
  for (const auto& r : references) {
    // Indexes past the shorter list are either removed, and handled above, or new. Idle references
    // are passed over, as nobody would see their value change.
    if (!r.serves || r.index < 0 || static_cast<size_t>(r.index) >= common) continue;
    const size_t i = static_cast<size_t>(r.index);
    if (prior[i] == planned[i]) continue;
    const auto priorNow = indexOf(planned, prior[i]);
    const auto plannedBefore = indexOf(prior, planned[i]);
    // Editing b to B finds neither value elsewhere and stays silent. Putting x before b finds b at
    // index 2 of the planned list, so index 1 is reported.
    if (!priorNow && !plannedBefore) continue;
    // Only what holds whatever else the plan changes: what the service names and serves now, and
    // what that index means after this change (the plan may also change the index named).
    const std::string where = priorNow ? qvapi::Sprintf("%q is variation %d then", prior[i], *priorNow)
                                       : qvapi::Sprintf("%q is gone", prior[i]);
    movedLines += qvapi::Sprintf(
        "\n  environment %q: %s is %d on the service, serving %q now; after this change index %d "
        "is %q (%s)",
        r.environment, r.attribute, r.index, prior[i], r.index, planned[i], where);
  }
  if (!movedLines.empty()) {
    plugin::Diagnostic d = plugin::warningDiag(
        qvapi::Sprintf("Variations of flag %q move to other indexes while environments serve them", flagId), path);
    d.detail =
        "These environments serve a variation by an index that will hold another value; unless this plan "
        "also changes the index they name, they serve that other value after it:" +
        movedLines + "\n\nAdd new values at the end of the list to keep every index. " + kSafeOrder;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace quorvel

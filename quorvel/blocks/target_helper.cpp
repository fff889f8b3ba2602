/*
 * Converts user targets between a positional configuration list and wire targets that name their
 * variation. Going out, an element's position becomes the variation index. Coming back, the index
 * picks the position, and gaps are filled with elements that have an empty user list.
 */
#include "quorvel/blocks/target_helper.h"

#include <algorithm>

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/resource.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

Value targetElement(std::vector<std::string> users) { return Value::object({{"values", Value::strings(users)}}); }

}  // namespace

Schema targetsSchema() {
  plugin::SchemaMap element = {
      {"values", Schema{.type = ValueType::List,
                        .optional = true,
                        .description = "The keys of the users who receive the variation whose index is this "
                                       "element's position",
                        .elem = plugin::elemOf(Schema{.type = ValueType::String})}},
  };
  return Schema{.type = ValueType::List,
                .optional = true,
                .description =
                    "Individual user targets by variation: the first element lists the users of "
                    "variation 0, the second those of variation 1, and so on",
                .elemResource = plugin::blockOf(std::move(element))};
}

std::vector<qvapi::Target> targetsFromResourceData(const plugin::ResourceData& d) {
  std::vector<qvapi::Target> targets;
  auto [list, set] = d.getOk("user_targets");
  if (!set) return targets;
  const auto& elements = list.asList();
  // Elements without users are sent as well, so three elements give three targets with variations
  // 0, 1 and 2.
  for (size_t i = 0; i < elements.size(); ++i)
    targets.push_back(targetFromResourceData(static_cast<int>(i), elements[i]));
  return targets;
}

qvapi::Target targetFromResourceData(int position, const Value& element) {
  qvapi::Target t;
  t.Values = element.get("values").asStrings();
  t.Variation = position;
  qvapi::logLine(qvapi::Sprintf("[DEBUG] %+v\n", t));
  return t;
}

Value targetsToResourceData(const std::vector<qvapi::Target>& targets, size_t variations) {
  // Targets for variations 2 and 0 of a 3-variation flag start as two empty entries; the first
  // grows the list to three, and position 1 stays empty.
  Value::List out(std::min(targets.size(), variations), targetElement({}));
  for (const auto& t : targets) {
    // Checking the bound before resizing keeps the list no longer than the flag's variation count,
    // whatever index the reply holds.
    if (t.Variation < 0 || static_cast<size_t>(t.Variation) >= variations) continue;
    const size_t v = static_cast<size_t>(t.Variation);
    if (v >= out.size()) out.resize(v + 1, targetElement({}));
    // A later target for the same variation replaces the earlier users; they are not merged.
    out[v] = targetElement(t.Values);
  }
  return Value::list(std::move(out));
}

}  // namespace quorvel

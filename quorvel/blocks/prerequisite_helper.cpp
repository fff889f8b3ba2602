/*
 * Describes the flags that must serve a given variation before a flag's own targeting applies, and
 * converts them to and from API records. Both directions go element by element and keep the order,
 * without merging duplicates or checking values; key format and the lower bound of the index are
 * left to the schema.
 */
#include "quorvel/blocks/prerequisite_helper.h"

#include "api-client/gofmt.h"
#include "api-client/logger.h"
#include "plugin/framework/resource.h"
#include "quorvel/validation_helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

Schema prerequisitesSchema() {
  plugin::SchemaMap element = {
      {"flag_key", Schema{.type = ValueType::String,
                          .required = true,
                          .description = "The key of the prerequisite flag, in the same project",
                          .validateFunc = validateKey()}},
      {"variation", Schema{.type = ValueType::Int,
                           .required = true,
                           .description = "The index of the variation the prerequisite flag must serve",
                           .validateFunc = plugin::intAtLeastRule(0)}},
  };
  // There is no limit on the number of elements, and leaving the block out means no prerequisites.
  return Schema{.type = ValueType::List,
                .optional = true,
                .description = "Flags that must serve a given variation before this flag's targeting applies",
                .elemResource = plugin::blockOf(std::move(element))};
}

std::vector<qvapi::Prerequisite> prerequisitesFromResourceData(const plugin::ResourceData& d) {
  std::vector<qvapi::Prerequisite> out;
  for (const auto& element : d.getList("prerequisites")) out.push_back(prerequisiteFromResourceData(element));
  return out;
}

qvapi::Prerequisite prerequisiteFromResourceData(const Value& element) {
  qvapi::Prerequisite p;
  p.Key = element.get("flag_key").asString();
  p.Variation = static_cast<int32_t>(element.get("variation").asInt());
  // Every conversion writes a debug line with the field names and values, so converting a list of
  // three logs three lines.
  qvapi::logLine(qvapi::Sprintf("[DEBUG] %+v\n", p));
  return p;
}

Value prerequisitesToResourceData(const std::vector<qvapi::Prerequisite>& prerequisites) {
  Value::List out;
  for (const auto& p : prerequisites) {
    // Both attributes are written for each record, including variation 0, which is a real index
    // and not a sign that none was set.
    out.push_back(Value::object({{"flag_key", Value::string(p.Key)}, {"variation", Value::integer(p.Variation)}}));
  }
  // An empty input gives an empty list, not null.
  return Value::list(std::move(out));
}

}  // namespace quorvel

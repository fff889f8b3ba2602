/*
 * Builds the schema for tag sets and flattens set attributes into lists of texts, in the order the
 * set lists its elements.
 */
#include "quorvel/blocks/tags_helper.h"

#include "quorvel/validation_helper.h"

namespace quorvel {

plugin::Schema tagsSchema() {
  // The rule sits on the element, so each tag is checked on its own.
  plugin::Schema element{.type = plugin::ValueType::String, .validateFunc = validateTags()};
  plugin::Schema s{.type = plugin::ValueType::Set,
                   .optional = true,
                   .description = "Tags: a set of texts of 1 to 64 letters, digits, '.', '-' or '_' each"};
  s.elem = plugin::elemOf(element);
  return s;
}

std::vector<std::string> stringsFromResourceData(const plugin::ResourceData& d, const std::string& key) {
  return stringsFromSchemaSet(d.get(key));
}

std::vector<std::string> stringsFromSchemaSet(const plugin::Value& set) {
  std::vector<std::string> out;
  out.reserve(set.asList().size());
  for (const auto& e : set.asList()) out.push_back(e.asString());
  return out;
}

}  // namespace quorvel

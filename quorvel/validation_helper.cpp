/*
 * Checks keys, hexadecimal IDs and tags, and builds diagnostics that point at an attribute. isKey
 * and isHexId answer directly for import IDs, while the validate functions return framework rules
 * for use in a schema. The key pattern stands in both isKey and validateKey and has to be changed
 * in both.
 */
#include "quorvel/validation_helper.h"

#include <re2/re2.h>

#include "plugin/framework/diagnostics.h"
#include "plugin/framework/rules.h"

namespace quorvel {

bool isKey(const std::string& text) {
  static const RE2 key("^[a-zA-Z0-9][a-zA-Z0-9_.-]*$");
  return RE2::FullMatch(text, key);
}

bool isHexId(const std::string& text) {
  return text.size() == 24 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// A part made only of digits becomes a list index: "policy_statements.0" gives the attribute
// policy_statements and then index 0.
plugin::AttributePath attributePath(const std::string& dotted) {
  plugin::AttributePath out;
  size_t start = 0;
  // `<=` lets the part after a trailing dot count, so "a." ends in an empty attribute name and an
  // empty path gives one such step.
  while (start <= dotted.size()) {
    size_t dot = dotted.find('.', start);
    std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    bool index = !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    out.push_back(index ? plugin::PathStep::at(std::stoll(part)) : plugin::PathStep::attr(part));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

plugin::Diagnostic configError(const std::string& dotted, const std::string& message) {
  return plugin::errorDiag(dotted + ": " + message, attributePath(dotted));
}

plugin::Diagnostic configWarning(const std::string& dotted, const std::string& message) {
  return plugin::warningDiag(dotted + ": " + message, attributePath(dotted));
}

plugin::ValidateFunc validateKey() {
  return plugin::patternRule(
      "^[a-zA-Z0-9][a-zA-Z0-9_.-]*$",
      "Must contain only letters, numbers, '.', '-', or '_' and must start with an alphanumeric");
}

plugin::ValidateFunc validateID() {
  // The pattern accepts any length, leaving that to the length rule, so "ggg" gets both errors.
  return plugin::allOfRule(
      {plugin::patternRule("^[a-fA-F0-9]*$", "Must be a 24 character hexadecimal string"), plugin::lengthRule(24, 24)});
}

plugin::ValidateFunc validateTags() {
  return plugin::allOfRule(
      {plugin::lengthRule(1, 64), plugin::patternRule("^[a-zA-Z0-9_.-]*$",
                                                      "Must contain only letters, numbers, '.', '-', or '_' and be at "
                                                      "most 64 characters")});
}

}  // namespace quorvel

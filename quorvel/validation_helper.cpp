#include "quorvel/validation_helper.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include <re2/re2.h>

#include "plugin/framework/diagnostics.h"

namespace quorvel {

namespace {

plugin::ValidateResult fail(std::string message) {
  plugin::ValidateResult r;
  r.errors.push_back(std::move(message));
  return r;
}

bool isString(const plugin::Value& v) { return v.kind() == plugin::Value::Kind::String; }
bool isInt(const plugin::Value& v) { return v.kind() == plugin::Value::Kind::Number && v.asNumber().isInt; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Compiled on the rule's first use: the provider's schemas are built at every start, and
// compiling their patterns there took a quarter of the start's work.
struct LazyPattern {
  std::string expression;
  std::once_flag once;
  std::unique_ptr<const RE2> re;

  const RE2& get() {
    std::call_once(once, [this] { re = std::make_unique<const RE2>(expression); });
    return *re;
  }
};

}  // namespace

plugin::ValidateFunc patternRule(const std::string& expression, const std::string& message) {
  auto pattern = std::make_shared<LazyPattern>();
  pattern->expression = expression;
  return [pattern, expression, message](const plugin::Value& v, const std::string& path) {
    if (!isString(v)) return fail("expected type of " + path + " to be string");
    if (RE2::PartialMatch(v.asString(), pattern->get())) return plugin::ValidateResult{};
    if (!message.empty()) return fail("invalid value for " + path + " (" + message + ")");
    return fail("expected value of " + path + " to match regular expression " + plugin::quote(expression));
  };
}

plugin::ValidateFunc lengthRule(int minimum, int maximum) {
  return [minimum, maximum](const plugin::Value& v, const std::string& path) {
    if (!isString(v)) return fail("expected type of " + path + " to be string");
    auto n = static_cast<int64_t>(v.asString().size());
    if (n >= minimum && n <= maximum) return plugin::ValidateResult{};
    return fail("expected length of " + path + " to be in the range (" + std::to_string(minimum) + " - " +
                std::to_string(maximum) + "), got " + v.asString());
  };
}

plugin::ValidateFunc oneOfRule(std::vector<std::string> allowed, bool ignoreCase) {
  return [allowed = std::move(allowed), ignoreCase](const plugin::Value& v, const std::string& path) {
    if (!isString(v)) return fail("expected type of " + path + " to be string");
    for (const auto& a : allowed)
      if (a == v.asString() || (ignoreCase && lower(a) == lower(v.asString()))) return plugin::ValidateResult{};
    std::string list = "[";
    for (size_t i = 0; i < allowed.size(); ++i) list += (i ? " " : "") + allowed[i];
    return fail("expected " + path + " to be one of " + list + "], got " + v.asString());
  };
}

plugin::ValidateFunc intRangeRule(int64_t minimum, int64_t maximum) {
  return [minimum, maximum](const plugin::Value& v, const std::string& path) {
    if (!isInt(v)) return fail("expected type of " + path + " to be int");
    int64_t n = v.asInt();
    if (n >= minimum && n <= maximum) return plugin::ValidateResult{};
    return fail("expected " + path + " to be in the range (" + std::to_string(minimum) + " - " +
                std::to_string(maximum) + "), got " + std::to_string(n));
  };
}

plugin::ValidateFunc intAtLeastRule(int64_t minimum) {
  return [minimum](const plugin::Value& v, const std::string& path) {
    if (!isInt(v)) return fail("expected type of " + path + " to be int");
    if (v.asInt() >= minimum) return plugin::ValidateResult{};
    return fail("expected " + path + " to be at least (" + std::to_string(minimum) + "), got " +
                std::to_string(v.asInt()));
  };
}

plugin::ValidateFunc allOfRule(std::vector<plugin::ValidateFunc> rules) {
  return [rules = std::move(rules)](const plugin::Value& v, const std::string& path) {
    plugin::ValidateResult all;
    for (const auto& rule : rules) {
      auto r = rule(v, path);
      all.warnings.insert(all.warnings.end(), r.warnings.begin(), r.warnings.end());
      all.errors.insert(all.errors.end(), r.errors.begin(), r.errors.end());
    }
    return all;
  };
}

plugin::ValidateFunc nonEmptyRule() {
  return [](const plugin::Value& v, const std::string& path) {
    if (!isString(v)) return fail("expected type of " + path + " to be string");
    if (!v.asString().empty()) return plugin::ValidateResult{};
    return fail("expected " + plugin::quote(path) + " to not be an empty string");
  };
}

plugin::ValidateFunc httpUrlRule() {
  return patternRule("^[hH][tT][tT][pP][sS]?://[^/?#\\s]+([/?#]\\S*)?$",
                     "must be an absolute http or https URL, such as https://example.com/hooks");
}

plugin::ValidateFunc emailRule() {
  return patternRule("^[^@\\s]+@[^@\\s]+$", "must be an e-mail address, such as someone@example.com");
}

plugin::ValidateFunc colorRule() {
  return patternRule("^[0-9a-fA-F]{6}$", "must be six hexadecimal digits, such as ff00ff");
}

bool isKey(const std::string& text) {
  static const RE2 key("^[a-zA-Z0-9][a-zA-Z0-9_.-]*$");
  return RE2::FullMatch(text, key);
}

bool isHexId(const std::string& text) {
  return text.size() == 24 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

plugin::AttributePath attributePath(const std::string& dotted) {
  plugin::AttributePath out;
  size_t start = 0;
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

plugin::ValidateFunc validateKey() {
  return patternRule("^[a-zA-Z0-9][a-zA-Z0-9_.-]*$",
                     "Must contain only letters, numbers, '.', '-', or '_' and must start with an alphanumeric");
}

plugin::ValidateFunc validateID() {
  return allOfRule({patternRule("^[a-fA-F0-9]*$", "Must be a 24 character hexadecimal string"), lengthRule(24, 24)});
}

plugin::ValidateFunc validateTags() {
  return allOfRule({lengthRule(1, 64), patternRule("^[a-zA-Z0-9_.-]*$",
                                                   "Must contain only letters, numbers, '.', '-', or '_' and be at "
                                                   "most 64 characters")});
}

}  // namespace quorvel

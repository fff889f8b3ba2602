/*
 * Builds validation rules as closures that take a value and its path and return errors and
 * warnings. The basic rules check the value's kind first, then report at most one error.
 * `allOfRule` and `warningRule` wrap other rules, and the URL, e-mail and colour rules are
 * patterns handed to `patternRule`. The closures hold their own copies of the limits, and copies
 * of a pattern rule share one compiled expression.
 */
#include "plugin/framework/rules.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include <re2/re2.h>

#include "plugin/framework/diagnostics.h"

namespace plugin {

namespace {

ValidateResult fail(std::string message) {
  ValidateResult r;
  r.errors.push_back(std::move(message));
  return r;
}

bool isString(const Value& v) { return v.kind() == Value::Kind::String; }
// A number not flagged as an integer is refused here, so `asInt` never has to round.
bool isInt(const Value& v) { return v.kind() == Value::Kind::Number && v.asNumber().isInt; }

// The lambda takes `unsigned char` because `std::tolower` is undefined for negative values, which
// bytes above 127 can be as plain `char`. Folding goes byte by byte, so multi-byte letters are not
// matched across case.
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

  // Validations may run at once: `call_once` makes the first callers wait for a single compile,
  // and later calls reuse it.
  const RE2& get() {
    std::call_once(once, [this] { re = std::make_unique<const RE2>(expression); });
    return *re;
  }
};

}  // namespace

// The pattern sits behind a shared pointer because `once_flag` cannot be copied and a
// `std::function` must be. An expression RE2 cannot compile shows up only on first use, and then
// matches nothing.
ValidateFunc patternRule(const std::string& expression, const std::string& message) {
  auto pattern = std::make_shared<LazyPattern>();
  pattern->expression = expression;
  return [pattern, expression, message](const Value& v, const std::string& path) {
    if (!isString(v)) return fail("expected type of " + path + " to be string");
    // The match may start anywhere, so "[0-9]{2}" accepts "ab12cd"; an expression meant for the
    // whole value needs its own ^ and $.
    if (RE2::PartialMatch(v.asString(), pattern->get())) return ValidateResult{};
    if (!message.empty()) return fail("invalid value for " + path + " (" + message + ")");
    return fail("expected value of " + path + " to match regular expression " + quote(expression));
  };
}

ValidateFunc lengthRule(int minimum, int maximum) {
  return [minimum, maximum](const Value& v, const std::string& path) {
    if (!isString(v)) return fail("expected type of " + path + " to be string");
    // Counts bytes, not characters: "é" in UTF-8 has length 2. The signed cast keeps a negative
    // minimum from turning into a huge unsigned one.
    auto n = static_cast<int64_t>(v.asString().size());
    if (n >= minimum && n <= maximum) return ValidateResult{};
    return fail("expected length of " + path + " to be in the range (" + std::to_string(minimum) + " - " +
                std::to_string(maximum) + "), got " + v.asString());
  };
}

// An empty `allowed` refuses every string. The message shows the choices as written, separated by
// spaces: "[a b]".
ValidateFunc oneOfRule(std::vector<std::string> allowed, bool ignoreCase) {
  return [allowed = std::move(allowed), ignoreCase](const Value& v, const std::string& path) {
    if (!isString(v)) return fail("expected type of " + path + " to be string");
    for (const auto& a : allowed)
      if (a == v.asString() || (ignoreCase && lower(a) == lower(v.asString()))) return ValidateResult{};
    std::string list = "[";
    for (size_t i = 0; i < allowed.size(); ++i) list += (i ? " " : "") + allowed[i];
    return fail("expected " + path + " to be one of " + list + "], got " + v.asString());
  };
}

// Both ends are accepted; a minimum above the maximum refuses every integer.
ValidateFunc intRangeRule(int64_t minimum, int64_t maximum) {
  return [minimum, maximum](const Value& v, const std::string& path) {
    if (!isInt(v)) return fail("expected type of " + path + " to be int");
    int64_t n = v.asInt();
    if (n >= minimum && n <= maximum) return ValidateResult{};
    return fail("expected " + path + " to be in the range (" + std::to_string(minimum) + " - " +
                std::to_string(maximum) + "), got " + std::to_string(n));
  };
}

ValidateFunc intAtLeastRule(int64_t minimum) {
  return [minimum](const Value& v, const std::string& path) {
    if (!isInt(v)) return fail("expected type of " + path + " to be int");
    if (v.asInt() >= minimum) return ValidateResult{};
    return fail("expected " + path + " to be at least (" + std::to_string(minimum) + "), got " +
                std::to_string(v.asInt()));
  };
}

// Every rule runs even after one fails, so the user sees all problems at once, in rule order. Two
// string rules given a number therefore report the type error twice; an empty list accepts
// anything.
ValidateFunc allOfRule(std::vector<ValidateFunc> rules) {
  return [rules = std::move(rules)](const Value& v, const std::string& path) {
    ValidateResult all;
    for (const auto& rule : rules) {
      auto r = rule(v, path);
      all.warnings.insert(all.warnings.end(), r.warnings.begin(), r.warnings.end());
      all.errors.insert(all.errors.end(), r.errors.begin(), r.errors.end());
    }
    return all;
  };
}

ValidateFunc nonEmptyRule() {
  return [](const Value& v, const std::string& path) {
    if (!isString(v)) return fail("expected type of " + path + " to be string");
    if (!v.asString().empty()) return ValidateResult{};
    return fail("expected " + quote(path) + " to not be an empty string");
  };
}

ValidateFunc httpUrlRule() {
  return patternRule("^[hH][tT][tT][pP][sS]?://[^/?#\\s]+([/?#]\\S*)?$",
                     "must be an absolute http or https URL, such as https://example.com/hooks");
}

// Exactly one @ with text on both sides and no whitespace: "a@b" passes, "a@b@c" does not.
ValidateFunc emailRule() {
  return patternRule("^[^@\\s]+@[^@\\s]+$", "must be an e-mail address, such as someone@example.com");
}

ValidateFunc warningRule(ValidateFunc rule) {
  return [rule = std::move(rule)](const Value& v, const std::string& path) {
    ValidateResult r = rule(v, path);
    // Errors go after the rule's own warnings and must be copied before the clear, or their
    // messages would be lost.
    r.warnings.insert(r.warnings.end(), r.errors.begin(), r.errors.end());
    r.errors.clear();
    return r;
  };
}

// A leading # or the three-digit short form is refused.
ValidateFunc colorRule() { return patternRule("^[0-9a-fA-F]{6}$", "must be six hexadecimal digits, such as ff00ff"); }

}  // namespace plugin

/*
 * Carries a flag's variations between configuration text, API records and patch operations. Each
 * value is text in the configuration and a typed JSON value in the record, and variation_type
 * decides how one becomes the other. On the way in, variationsFromSchemaData picks a builder by
 * type, and variationValueDiagnostics uses the same number and json builders to report bad text at
 * plan time. On the way back, variationsToResourceData writes text in the normal form that
 * normalizeVariationValue gives configured values, so both sides can be compared as strings.
 * variationPatchesFromResourceData builds the old and new lists and pairs them by index.
 */
#include "quorvel/blocks/variations_helper.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "api-client/gofmt.h"
#include "api-client/json_text.h"
#include "api-client/record.h"
#include "gotext/shortest.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/resource.h"
#include "quorvel/helper.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

// Covers the spaces beyond ASCII too, such as the no-break space 0xA0. The default branch takes
// the run from 0x2000 to 0x200A; the zero-width space 0x200B is not part of it.
bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The code point that starts at s[i] and its length; invalid bytes count as one non-space byte.
std::pair<char32_t, size_t> decodeAt(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
  char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return {cp, n};
}

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimUnicodeSpace(std::string_view s) {
  while (!s.empty()) {
    auto [cp, n] = decodeAt(s, 0);
    if (!isUnicodeSpace(cp)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back to the start of the last code point.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    // The decoded code point must end exactly at the end of the text. For a space followed by a
    // stray byte 80, the step back lands on the space, whose length 1 does not reach the end, so
    // nothing is cut.
    auto [cp, n] = decodeAt(s, start);
    if (start + n != s.size() || !isUnicodeSpace(cp)) break;
    s.remove_suffix(n);
  }
  return s;
}

// The JSON reader's message without its internal exception tag.
std::string readerError(const std::exception& e) {
  std::string what = e.what();
  if (!what.empty() && what[0] == '[') {
    size_t close = what.find("] ");
    if (close != std::string::npos) return what.substr(close + 2);
  }
  return what;
}

// Parses one JSON value with every number read as a double.
std::pair<qvapi::Any, plugin::Error> parseJson(std::string_view text) {
  if (qvapi::jsonNestedDeeper(text, qvapi::kMaxJsonValueDepth))
    return {nullptr, qvapi::Sprintf("it nests arrays and objects more than %d levels deep", qvapi::kMaxJsonValueDepth)};
  try {
    return {qvapi::toGenericTree(qvapi::JsonIn::parse(text)), std::nullopt};
  } catch (const std::exception& e) {
    return {nullptr, readerError(e)};
  }
}

// Optional sign, digits, optional fraction, optional exponent; the whole text, finite.
std::pair<double, std::string> parseDecimal(const std::string& text) {
  std::string_view s = text;
  bool negative = false;
  // from_chars takes no leading plus, so the sign is cut off here and put back at the end. A
  // second sign, as in "+-5", then fails the digit test below.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // from_chars would also take "inf" and "nan": only digits or a point may start a number here.
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) {
    std::string word(s);
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (word == "inf" || word == "infinity" || word == "nan")
      return {0, "infinity and not-a-number cannot be sent as JSON"};
    return {0, "invalid syntax"};
  }
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (res.ptr != s.data() + s.size() || res.ec == std::errc::invalid_argument) return {0, "invalid syntax"};
  // from_chars leaves v untouched when the result is out of range, whichever way, so strtod tells
  // the two apart: "1e400" becomes infinity and is refused, "1e-400" becomes 0 and passes.
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow rounds to zero or a subnormal; only overflow is out of range.
    v = std::strtod(std::string(s).c_str(), nullptr);
    if (std::isinf(v)) return {0, "value out of range"};
  }
  return {negative ? -v : v, ""};
}

// A whole number of 64 bits keeps every digit; a double holds only 53 bits of them.
std::optional<qvapi::Any> exactInteger(std::string_view s) {
  if (s.empty() || s.find_first_not_of("-0123456789") != std::string_view::npos) return std::nullopt;
  const char* end = s.data() + s.size();
  int64_t i = 0;
  if (auto r = std::from_chars(s.data(), end, i); r.ec == std::errc() && r.ptr == end) return qvapi::Any(i);
  uint64_t u = 0;
  if (auto r = std::from_chars(s.data(), end, u); r.ec == std::errc() && r.ptr == end) return qvapi::Any(u);
  return std::nullopt;
}

qvapi::Variation variationOf(const Value& element, qvapi::Any value) {
  qvapi::Variation v;
  v.Name = element.get("name").asString();
  v.Description = element.get("description").asString();
  v.Value = std::move(value);
  return v;
}

const std::string& valueText(const Value& element) { return element.get("value").asString(); }

}  // namespace

// The order is part of the contract: the schema description and the error of validateVariationType
// read the four entries by position.
const std::vector<std::string>& variationTypes() {
  static const std::vector<std::string> types = {"boolean", "string", "number", "json"};
  return types;
}

plugin::Schema variationTypeSchema() {
  const auto& t = variationTypes();
  return Schema{.type = ValueType::String,
                .required = true,
                .forceNew = true,
                .description = qvapi::Sprintf("The uniform type for all variations. Can be either %q, %q, %q, or %q.",
                                              t[0], t[1], t[2], t[3]),
                .validateFunc = validateVariationType};
}

// Tells whether values of this flag are to be normalised as JSON. An unknown type gives no answer
// yet. For a string flag the answer is false, since its text "1.0" is the value itself and must
// not turn into another spelling of a number.
std::optional<bool> variationValuesAreJson(const Value& flag) {
  const Value& type = flag.get("variation_type");
  if (type.isUnknown()) return std::nullopt;
  return type.kind() == Value::Kind::String && (type.asString() == "number" || type.asString() == "json");
}

plugin::Schema variationsSchema() {
  plugin::SchemaMap element = {
      {"name", Schema{.type = ValueType::String, .optional = true, .description = "The variation's display name"}},
      {"description",
       Schema{.type = ValueType::String, .optional = true, .description = "A description of the variation"}},
      {"value", Schema{.type = ValueType::String,
                       .required = true,
                       .description = "The value served, as text: true or false for boolean flags, a decimal number "
                                      "for number flags, a JSON object for json flags. Kept in normalised form "
                                      "(JSON without blanks, members sorted, shortest numbers)",
                       .validateFunc = validateVariationValue,
                       .stateFunc = normalizeVariationValue,
                       .stateFuncWhen = variationValuesAreJson}},
  };
  return Schema{.type = ValueType::List,
                .optional = true,
                .computed = true,
                .description =
                    "The values the flag can serve, in order; rules and targets refer to them by index "
                    "(0 is the first). At least 2. Left out, the service's variations are kept",
                .minItems = 2,
                .elemResource = plugin::blockOf(std::move(element))};
}

// A match returns at once with an empty result; the comparison is exact, so "Boolean" is refused.
plugin::ValidateResult validateVariationType(const Value& value, const std::string& path) {
  plugin::ValidateResult r;
  const std::string& text = value.asString();
  for (const auto& t : variationTypes())
    if (text == t) return r;
  const auto& t = variationTypes();
  r.errors.push_back(qvapi::Sprintf("%q contains an invalid value %q. Valid values are %q, %q, %q, or %q", path, text,
                                    t[0], t[1], t[2], t[3]));
  return r;
}

// Only warns, because the flag's type is not known here and a string variation may well start with
// a brace. Trimming serves the check and the message; the value itself stays as written.
plugin::ValidateResult validateVariationValue(const Value& value, const std::string& path) {
  plugin::ValidateResult r;
  std::string_view trimmed = trimUnicodeSpace(value.asString());
  if (!trimmed.empty() && trimmed[0] == '{' && !qvapi::JsonIn::accept(trimmed)) {
    r.warnings.push_back(
        qvapi::Sprintf("%q starts with a '{' but is not valid JSON. received: %q", path, std::string(trimmed)));
  }
  return r;
}

// The reader takes "-0" for the integer 0 but "-0e1" or "-0.0" for negative zero, so the normal
// form writes every zero as 0; otherwise normalising its own output would change it again.
void zeroWithoutSign(qvapi::Any& v) {
  if (v.is_number_float() && v.get<double>() == 0) v = 0.0;
  if (v.is_structured())
    for (auto& e : v) zeroWithoutSign(e);
}

namespace {

// Takes the tree by value because it rewrites the zeros before encoding. The walk recurses with
// the tree's depth, which is why both callers test the nesting of the text first.
std::pair<std::string, plugin::Error> normalTree(qvapi::Any tree) {
  zeroWithoutSign(tree);
  std::string out;
  if (!qvapi::appendJsonAny(out, tree)) return {"", "the value holds a number JSON cannot carry"};
  return {out, std::nullopt};
}

}  // namespace

// Empty text is passed through as empty without an error; any other text that does not parse is an
// error, unlike in normalizeVariationValue, which hands it back.
std::pair<std::string, plugin::Error> normalizeJson(std::string_view text) {
  if (text.empty()) return {"", std::nullopt};
  auto [tree, err] = parseJson(text);
  if (err) return {"", err};
  return normalTree(std::move(tree));
}

// Never fails: whatever cannot be read or written as JSON is returned unchanged, leaving the
// complaint to variationValueDiagnostics. For example, {"b": -0.0, "a": 1} becomes {"a":1,"b":0}.
std::string normalizeVariationValue(const Value& value) {
  const std::string& text = value.asString();
  if (text.empty() || qvapi::jsonNestedDeeper(text, qvapi::kMaxJsonValueDepth)) return text;
  // Most values are no JSON (every string variation's): the parser is asked not to throw, as
  // unwinding once per variation on every plan cost more than the rest of the plan.
  auto parsed = qvapi::JsonIn::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return text;
  // Turning off exceptions covers the parser alone; the conversion to the generic tree may still
  // throw, and then the text is kept too.
  try {
    auto [normalized, err] = normalTree(qvapi::toGenericTree(parsed));
    return err ? text : normalized;
  } catch (const std::exception&) {
    return text;
  }
}

// Skips what is unknown or null, as there is no text to judge yet, and reports every bad value
// rather than just the first. A string flag has nothing to check, since any text is a valid value.
// A type outside the four adds no error here; validateVariationType reports it.
plugin::Diagnostics variationValueDiagnostics(const Value& variationType, const Value& variations) {
  plugin::Diagnostics out;
  if (variationType.isUnknown() || variationType.isNull() || variations.isUnknown() || variations.isNull()) return out;
  const std::string& type = variationType.asString();
  const auto& list = variations.asList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].isUnknown() || list[i].isNull()) continue;
    const Value& value = list[i].get("value");
    if (value.isUnknown() || value.isNull()) continue;
    const std::string path = qvapi::Sprintf("variations.%d.value", i);
    plugin::Error problem;
    if (type == "boolean") {
      if (value.asString() != "true" && value.asString() != "false")
        problem = qvapi::Sprintf("%q must be true or false for a boolean flag, got %q", path, value.asString());
    } else if (type == "number") {
      problem = numberVariationFromResourceData(list[i]).second;
    } else if (type == "json") {
      problem = jsonVariationFromResourceData(list[i]).second;
    }
    if (!problem) continue;
    // The boolean message already names the path, while those from the builders do not, so only
    // the latter get it in front.
    if (type != "boolean") problem = qvapi::Sprintf("%q: %s", path, *problem);
    out.push_back(plugin::errorDiag(*problem, plugin::AttributePath{plugin::PathStep::attr("variations"),
                                                                    plugin::PathStep::at(static_cast<int64_t>(i)),
                                                                    plugin::PathStep::attr("value")}));
  }
  return out;
}

std::pair<VariationList, plugin::Error> variationsFromResourceData(const plugin::ResourceData& d) {
  return variationsFromSchemaData(d.get("variations"), d.getString("variation_type"));
}

// All or nothing: the first element that fails drops the variations built so far and returns its
// error. The type is only refused once there is an element to build, so an empty list passes with
// any type.
std::pair<VariationList, plugin::Error> variationsFromSchemaData(const Value& raw, const std::string& variationType) {
  using Builder = std::pair<qvapi::Variation, plugin::Error> (*)(const Value&);
  Builder build = variationType == "boolean"  ? boolVariationFromResourceData
                  : variationType == "string" ? stringVariationFromResourceData
                  : variationType == "number" ? numberVariationFromResourceData
                  : variationType == "json"   ? jsonVariationFromResourceData
                                              : nullptr;
  VariationList out;
  out.reserve(raw.asList().size());
  for (const auto& element : raw.asList()) {
    if (!build) return {{}, qvapi::Sprintf("invalid variation type: %q", variationType)};
    auto [variation, err] = build(element);
    if (err) return {{}, err};
    out.push_back(std::move(variation));
  }
  return {std::move(out), std::nullopt};
}

// Everything except the exact text "true" becomes false without an error;
// variationValueDiagnostics is where other spellings are refused.
std::pair<qvapi::Variation, plugin::Error> boolVariationFromResourceData(const Value& element) {
  return {variationOf(element, valueText(element) == "true"), std::nullopt};
}

std::pair<qvapi::Variation, plugin::Error> stringVariationFromResourceData(const Value& element) {
  return {variationOf(element, valueText(element)), std::nullopt};
}

// parseDecimal decides whether the text is valid, and exactInteger then replaces the double where
// it can. "5" is sent as an integer, "5.0" and "+5" as doubles.
std::pair<qvapi::Variation, plugin::Error> numberVariationFromResourceData(const Value& element) {
  const std::string& text = valueText(element);
  auto [number, problem] = parseDecimal(text);
  if (!problem.empty()) return {{}, qvapi::Sprintf("%q is an invalid number variation value. %v", text, problem)};
  if (auto exact = exactInteger(text)) return {variationOf(element, std::move(*exact)), std::nullopt};
  return {variationOf(element, number), std::nullopt};
}

std::pair<qvapi::Variation, plugin::Error> jsonVariationFromResourceData(const Value& element) {
  const std::string& text = valueText(element);
  auto [tree, err] = parseJson(text);
  // Only an object or a JSON null may stand at the top; an array, string, number or boolean is
  // refused even though it parses.
  if (!err && !tree.is_object() && !tree.is_null()) {
    err = qvapi::Sprintf("expected a JSON object, got %s", std::string(tree.type_name()));
  }
  if (err) return {{}, qvapi::Sprintf("%q is an invalid json variation value. %v", text, *err)};
  return {variationOf(element, std::move(tree)), std::nullopt};
}

// Looks at the first variation alone, relying on all variations of a flag having one type. An
// empty list or a null first value gives an error, as neither tells the type.
std::pair<std::string, plugin::Error> variationsToVariationType(const VariationList& variations) {
  if (variations.empty()) return {"", std::string("the flag has no variations")};
  const qvapi::Any& v = variations.front().Value;
  if (v.is_number()) return {"number", std::nullopt};
  if (v.is_string()) return {"string", std::nullopt};
  if (v.is_object()) return {"json", std::nullopt};
  if (v.is_boolean()) return {"boolean", std::nullopt};
  if (v.is_null()) return {"", std::string("nil variation value: <nil>")};
  return {"", qvapi::Sprintf("unknown variation type: %q", std::string(v.type_name()))};
}

// A null value of a json flag is written as empty text.
std::pair<Value, plugin::Error> variationsToResourceData(const VariationList& variations,
                                                         const std::string& variationType) {
  Value::List out;
  for (const auto& v : variations) {
    std::string text;
    if (variationType == "json" && !v.Value.is_null()) {
      std::string encoded;
      if (!qvapi::appendJsonAny(encoded, v.Value))
        return {Value(), std::string("unable to marshal json variation: the value holds a number JSON cannot carry")};
      // The encoded text goes through normalizeJson once more so that numbers are read as doubles
      // and zeros lose their sign, just as for configured text. Without this, equal values could
      // show up as a difference.
      auto [normalized, err] = normalizeJson(encoded);
      if (err) return {Value(), qvapi::Sprintf("unable to normalize json variation: %v", *err)};
      text = normalized;
    } else if (variationType != "json") {
      text = stringifyValue(v);
    }
    out.push_back(Value::object({{"name", Value::string(v.Name)},
                                 {"description", Value::string(v.Description)},
                                 {"value", Value::string(text)}}));
  }
  return {Value::list(std::move(out)), std::nullopt};
}

// Goes by the value's own kind, not by the flag's type. Null, objects, arrays and numbers that are
// not finite give empty text.
std::string stringifyValue(const qvapi::Variation& variation) {
  const qvapi::Any& v = variation.Value;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Must come before the general number case, which would pass the integer through a double and
  // lose digits above 53 bits.
  if (v.is_number_integer()) return v.dump();
  if (v.is_number() && std::isfinite(v.get<double>())) return gotext::shortestPlain(v.get<double>());
  return "";
}

// Pairs old and new variations by position and does not look for moved values: a value inserted in
// the middle rewrites each later index. This is the kind of change variationChangeDiagnostics
// warns about. Both lists are read with the one variation_type that d gives.
std::pair<std::vector<qvapi::PatchOperation>, plugin::Error> variationPatchesFromResourceData(
    const plugin::ResourceData& d) {
  const std::string variationType = d.getString("variation_type");
  auto [priorRaw, plannedRaw] = d.getChange("variations");
  auto [prior, priorErr] = variationsFromSchemaData(priorRaw, variationType);
  if (priorErr) return {{}, priorErr};
  auto [planned, plannedErr] = variationsFromSchemaData(plannedRaw, variationType);
  if (plannedErr) return {{}, plannedErr};

  std::vector<qvapi::PatchOperation> ops;
  // With no earlier variations there is nothing to patch against, so the result is empty even when
  // some are planned.
  if (prior.empty()) return {ops, std::nullopt};
  const size_t n = planned.size(), m = prior.size();
  // Removes from the end downwards, because a JSON Patch removal shifts all later elements. From 4
  // to 2 it removes index 3, then 2; the other way round, the second path would miss. Counting i
  // one above the index keeps the unsigned counter from wrapping when n is 0.
  for (size_t i = m; i > n; --i) ops.push_back(patchRemove(qvapi::Sprintf("/variations/%d", i - 1)));
  for (size_t i = 0; i < n; ++i) {
    const qvapi::Variation& v = planned[i];
    if (i < m) {
      // Kept entries are replaced whether or not they changed, so the operations do not depend on
      // a comparison.
      ops.push_back(patchReplace(qvapi::Sprintf("/variations/%d/value", i), v.Value));
      ops.push_back(patchReplace(qvapi::Sprintf("/variations/%d/name", i), v.Name));
      ops.push_back(patchReplace(qvapi::Sprintf("/variations/%d/description", i), v.Description));
    } else {
      // New entries are added in ascending order, each at the list's current length: from 2 to 4
      // that is /variations/2, then /variations/3. JSON Patch refuses an add beyond the end, so
      // this order is needed.
      ops.push_back(patchAdd(qvapi::Sprintf("/variations/%d", i), v));
    }
  }
  return {ops, std::nullopt};
}

}  // namespace quorvel

// Variation values as users write them in a configuration, through the JSON normalisation kept in
// the state. Normalising must never crash, must be stable (normalising the result changes
// nothing, or the next plan would show a diff), and must keep the value: the normalised text reads
// back as the same JSON as the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugin/framework/value.h"
#include "quorvel/blocks/variations_helper.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Equal JSON, numbers compared as the doubles the normalised text holds.
bool same(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_array() || a.is_object()) {
    if (a.size() != b.size()) return false;
    if (a.is_array()) {
      for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
      return true;
    }
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !same(it.value(), b[it.key()])) return false;
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string stored = quorvel::normalizeVariationValue(plugin::Value::string(text));
  check(quorvel::normalizeVariationValue(plugin::Value::string(stored)) == stored);

  const auto [normal, err] = quorvel::normalizeJson(text);
  if (err) return 0;
  check(stored == normal);
  const auto [again, againErr] = quorvel::normalizeJson(normal);
  check(!againErr && again == normal);
  if (normal.empty()) return 0;
  const auto in = nlohmann::json::parse(text, nullptr, false);
  const auto out = nlohmann::json::parse(normal, nullptr, false);
  check(!out.is_discarded());
  if (!in.is_discarded()) check(same(in, out));
  return 0;
}

// A feature flag's `variation_type` and `variations`: validation, the normalised text kept in the
// state, and conversion to wire records (create), from replies (read) and into patches (update).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api-client/records.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

// "boolean", "string", "number", "json", in that order.
const std::vector<std::string>& variationTypes();

plugin::Schema variationTypeSchema();
plugin::Schema variationsSchema();

plugin::ValidateResult validateVariationType(const plugin::Value& value, const std::string& path);
// Warns (never fails) about a text that starts with "{" but is not JSON.
plugin::ValidateResult validateVariationValue(const plugin::Value& value, const std::string& path);

// Values the flag's type cannot carry, each an error at its path (variations.N.value): a boolean
// other than true or false, a number or JSON text that does not parse. Unknowns pass.
plugin::Diagnostics variationValueDiagnostics(const plugin::Value& variationType, const plugin::Value& variations);

// One JSON value re-encoded canonically: no blanks, members sorted by key, whole numbers of 64 bits
// with every digit, other numbers as the shortest text of their double. The empty text stays empty; a text that is not
// JSON yields an error.
std::pair<std::string, plugin::Error> normalizeJson(std::string_view text);
// The state conversion of a variation value: its normalised form, or the text itself if not JSON.
std::string normalizeVariationValue(const plugin::Value& value);
// Where that conversion holds: number and json flags; a string value is kept byte for byte.
std::optional<bool> variationValuesAreJson(const plugin::Value& flag);

using VariationList = std::vector<qvapi::Variation>;

std::pair<VariationList, plugin::Error> variationsFromResourceData(const plugin::ResourceData& d);
std::pair<VariationList, plugin::Error> variationsFromSchemaData(const plugin::Value& raw,
                                                                 const std::string& variationType);
std::pair<qvapi::Variation, plugin::Error> boolVariationFromResourceData(const plugin::Value& element);
std::pair<qvapi::Variation, plugin::Error> stringVariationFromResourceData(const plugin::Value& element);
// Fails for texts that are not decimal numbers and for values JSON cannot carry (infinity, NaN).
std::pair<qvapi::Variation, plugin::Error> numberVariationFromResourceData(const plugin::Value& element);
std::pair<qvapi::Variation, plugin::Error> jsonVariationFromResourceData(const plugin::Value& element);

// The type is decided by the first variation's value.
std::pair<std::string, plugin::Error> variationsToVariationType(const VariationList& variations);
std::pair<plugin::Value, plugin::Error> variationsToResourceData(const VariationList& variations,
                                                                 const std::string& variationType);
// A text unchanged, a boolean as true/false, a number in plain decimal; anything else empty.
std::string stringifyValue(const qvapi::Variation& variation);

// Removals of surplus indexes (highest first), then per planned index three replacements or one
// add. Nothing when the prior state has no variations (create sends them in its body).
std::pair<std::vector<qvapi::PatchOperation>, plugin::Error> variationPatchesFromResourceData(
    const plugin::ResourceData& d);

}  // namespace quorvel

#include "gotext/printable.h"

#include <algorithm>
#include <iterator>

namespace gotext {
namespace {

struct Range {
  char32_t first, last;
};

// Regenerate with `go run ./tools/goquote -printable` when the Unicode version matters.
constexpr Range kPrintable[] = {
#include "gotext/printable_table.inc"
};

}  // namespace

bool isPrint(char32_t r) {
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), r,
                             [](char32_t v, const Range& g) { return v < g.first; });
  return it != std::begin(kPrintable) && r <= std::prev(it)->last;
}

}  // namespace gotext

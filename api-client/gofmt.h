// Go-style message formatting: Sprintf with the verbs %s, %q, %v, %+v and %d over texts,
// numbers, booleans, errors and wire records, and goQuote (a text in Go's quoted form).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api-client/error.h"
#include "api-client/record.h"

namespace qvapi {

std::string goQuote(std::string_view s);  // gotext::quote under the client's name
// A value a message inserts with %s or %v, cut past a readable length with its length said
// (gotext::shortText). Called where the value is inserted: %s itself also builds data.
std::string shortText(std::string_view s);

// One argument with its type erased: the closure owns a copy of the value or its text, so it can
// be rendered after the caller's variable is gone.
class FmtArg {
 public:
  using Render = std::function<void(std::string& out, char verb, bool plus)>;
  explicit FmtArg(Render r) : render_(std::move(r)) {}
  void render(std::string& out, char verb, bool plus) const { render_(out, verb, plus); }

 private:
  Render render_;
};

void renderText(std::string& out, std::string_view s, char verb);
void renderInt(std::string& out, long long v, char verb);
void renderBadVerb(std::string& out, char verb, const std::string& value);

// Picks the rendering from the type at compile time. The order of the branches counts: bool is
// integral too, so it must be caught before the integers, or true would print as 1.
template <class T>
FmtArg fmtArg(const T& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    std::string s{std::string_view(v)};
    return FmtArg([s](std::string& o, char verb, bool) { renderText(o, s, verb); });
  } else if constexpr (std::is_same_v<D, bool>) {
    return FmtArg([v](std::string& o, char verb, bool) {
      if (verb == 'v' || verb == 't')
        o += v ? "true" : "false";
      else
        renderBadVerb(o, verb, v ? "true" : "false");
    });
  } else if constexpr (std::is_integral_v<D>) {
    // Character types land here as well, so a char prints as its number.
    long long x = static_cast<long long>(v);
    return FmtArg([x](std::string& o, char verb, bool) { renderInt(o, x, verb); });
  } else if constexpr (std::is_floating_point_v<D>) {
    double x = static_cast<double>(v);
    // Keeps the width of the original type, which x no longer shows: 32 for a float, 64 for a
    // double.
    int bits = sizeof(D) == 4 ? 32 : 64;
    return FmtArg([x, bits](std::string& o, char verb, bool) {
      if (verb == 'v' || verb == 'g')
        o += formatFloatV(x, bits);
      else
        renderBadVerb(o, verb, formatFloatV(x, bits));
    });
  } else if constexpr (std::is_same_v<D, error>) {
    std::string s = v ? v.Error() : "<nil>";
    return FmtArg([s](std::string& o, char verb, bool) { renderText(o, s, verb); });
  } else {
    // Both forms are built now, because only the closure learns whether the verb is %v or %+v, and
    // it keeps no reference to v.
    std::string plain = toString(v, false), plus = toString(v, true);
    return FmtArg([plain, plus](std::string& o, char verb, bool p) {
      if (verb == 'v')
        o += p ? plus : plain;
      else
        renderBadVerb(o, verb, plain);
    });
  }
}

std::string sprintfArgs(std::string_view format, const std::vector<FmtArg>& args);

// Arguments match verbs by position: "%s=%d" with "a" and 5 gives a=5.
template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return sprintfArgs(format, std::vector<FmtArg>{fmtArg(args)...});
}

}  // namespace qvapi

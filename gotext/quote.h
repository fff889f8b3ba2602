// Go's %q of a text (strconv.Quote): a double-quoted literal with Go escapes for control and
// non-printable runes, and each byte of invalid UTF-8 as \xNN. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace gotext {

std::string quote(std::string_view s);

}  // namespace gotext

// Go's %q of a text (strconv.Quote): a double-quoted literal with Go escapes for control and
// non-printable runes, and each byte of invalid UTF-8 as \xNN. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace gotext {

std::string quote(std::string_view s);

// The longest text messages quote whole; a longer one would bury the message (a 3 MB name).
inline constexpr size_t kMaxQuotedBytes = 200;
// quote for messages: a text past kMaxQuotedBytes as its quoted start (cut before a rune),
// followed by "... (N bytes)".
std::string quoteShort(std::string_view s);
// A text messages insert bare (%s), cut as quoteShort cuts it: its start followed by
// "... (N bytes)". Only where it is inserted: Sprintf's %s also builds data (attribute paths).
std::string shortText(std::string_view s);

}  // namespace gotext

// Whether Go's strconv.IsPrint accepts a rune: letters, marks, numbers, punctuation, symbols and
// the ASCII space. Thread-safe (a constant table).
#pragma once

namespace gotext {

bool isPrint(char32_t r);

}  // namespace gotext

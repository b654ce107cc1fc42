// Window titles on their way into an escape sequence.
#pragma once

#include <string>
#include <string_view>

namespace win::terminal {

// The UTF-8 text with every control character (C0, DEL, C1) left out and every
// malformed sequence replaced by '?', so that a title can neither end the
// sequence that carries it nor start another.
std::string PrintableTitle(std::string_view utf8);

}  // namespace win::terminal

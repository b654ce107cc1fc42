// Text from the command line, in the locale's encoding, as the files store
// it: code page 437, one byte a character, as the monitor stores what is typed
// into Node Edit or the Settings dialog. For the tools that take texts to store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// nullopt when the text is not valid in the locale's encoding (LC_CTYPE, as
// setlocale set it) or holds a character code page 437 lacks. Plain ASCII is
// kept as it is. A locale of plain ASCII ("C", "POSIX") reads the text as
// UTF-8, as the monitor's terminal then does.
std::optional<std::string> LocaleTextToCp437(std::string_view text);

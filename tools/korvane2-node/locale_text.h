// Text from the command line, in the locale's encoding, as code page 437.
#pragma once

#include <optional>
#include <string>

// nullopt when the text is not in the locale's encoding or holds a character
// that code page 437 lacks.
std::optional<std::string> LocaleTextToCp437(const std::string& text);

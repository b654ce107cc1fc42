// Texts from the command line as the records and the settings store them: the
// characters the locale's encoding spells, in code page 437, as the monitor
// stores what is typed into Node Edit or the Settings dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Call once at start: the locale's character encoding from the environment.
void UseLocaleEncoding();

// The text in code page 437; nullopt when it is not valid in the locale's
// encoding or holds a character code page 437 lacks. Plain ASCII is kept as it
// is. A locale of plain ASCII ("C", "POSIX") reads the text as UTF-8, as the
// monitor's terminal then does.
std::optional<std::string> LocaleTextToCp437(std::string_view text);

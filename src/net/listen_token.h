// The token a listener on a non-loopback address asks of every request. It
// comes from a file that only its owner may read, never from the command line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest token taken: it must fit a browser's cookie with room to spare.
inline constexpr std::size_t kMaxListenToken = 1024;

// Reads the token from path: its first line, without trailing white space.
// Refuses a file that group or others can read, an empty token, one longer
// than kMaxListenToken, and one with
// characters other than letters, digits and - . _ ~ + / = (which keeps it
// usable as a cookie value and a bearer token as it is). On a refusal returns
// false with the reason in error, naming the file.
bool ReadListenToken(const std::string& path, std::string& token, std::string& error);

// Whether given equals expected, in a time that depends only on their lengths.
bool TokensEqual(std::string_view given, std::string_view expected);

// What the terminal probe and the tests that drive it agree on.
#pragma once

// Written by the probe's "mark" command between flushes. An APC string, so
// that it could not be mistaken for anything ncurses sends.
inline constexpr char kMark[] = "\033_mark\033\\";

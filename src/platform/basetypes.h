// Fixed-width integer names shared by the control-program and window-system
// layers.
#pragma once

#include <cstdint>

using UCHAR = std::uint8_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using APIRET = ULONG;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

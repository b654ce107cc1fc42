// The files' integers: little-endian, unaligned, whatever the host's order.
#pragma once

#include "platform/basetypes.h"

inline USHORT ReadUShortLe(const unsigned char* p) {
    // The bytes 34 12 give 0x34 | 0x1200 = 0x1234.
    return static_cast<USHORT>(p[0] | (p[1] << 8));
}

inline void WriteUShortLe(unsigned char* p, USHORT value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline ULONG ReadULongLe(const unsigned char* p) {
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would run into
    // the sign bit.
    return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
           (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24);
}

inline void WriteULongLe(unsigned char* p, ULONG value) {
    // The lowest byte goes first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Two's complement, as the files store them.
inline LONG ReadLongLe(const unsigned char* p) {
    return static_cast<LONG>(ReadULongLe(p));
}

inline void WriteLongLe(unsigned char* p, LONG value) {
    // The unsigned cast keeps the bit pattern, so -2 is stored as FE FF FF FF.
    WriteULongLe(p, static_cast<ULONG>(value));
}

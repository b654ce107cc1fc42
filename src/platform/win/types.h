// Plain types of the window system: handles, message parameters and the
// position records with their flags. No functions here, so that the usernet and settings code
// can hold handles and an SWP without seeing the window system itself.
#pragma once

#include <cstdint>

#include "platform/basetypes.h"

// Handles are 32-bit because the settings file stores two of them in an SWP.
using HAB = ULONG;
using HMQ = ULONG;
using HWND = ULONG;
using HPS = ULONG;
using HMODULE = ULONG;

using MPARAM = std::intptr_t;
using MRESULT = std::intptr_t;

inline constexpr ULONG NULLHANDLE = 0;

struct POINTL {
    LONG x;
    LONG y;
};

struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};

// Window position record, nine 32-bit words in this order.
struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};

// Its fl flags; the settings file stores them with the rest of the record.
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;

using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Message parameter packing, low word first.
constexpr MPARAM MPFROMSHORT(USHORT s) {
    return static_cast<MPARAM>(s);
}
constexpr MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
    return static_cast<MPARAM>(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
constexpr MPARAM MPFROMLONG(LONG l) {
    return static_cast<MPARAM>(l);
}
constexpr MPARAM MPFROMHWND(HWND h) {
    return static_cast<MPARAM>(h);
}
inline MPARAM MPFROMP(const void* p) {
    return reinterpret_cast<MPARAM>(p);
}
constexpr USHORT SHORT1FROMMP(MPARAM mp) {
    return static_cast<USHORT>(static_cast<ULONG>(mp) & 0xFFFF);
}
constexpr USHORT SHORT2FROMMP(MPARAM mp) {
    return static_cast<USHORT>(static_cast<ULONG>(mp) >> 16);
}
constexpr LONG LONGFROMMP(MPARAM mp) {
    return static_cast<LONG>(mp);
}
constexpr HWND HWNDFROMMP(MPARAM mp) {
    return static_cast<HWND>(mp);
}
inline void* PVOIDFROMMP(MPARAM mp) {
    return reinterpret_cast<void*>(mp);
}
constexpr MRESULT MRFROMLONG(LONG l) {
    return static_cast<MRESULT>(l);
}
constexpr LONG LONGFROMMR(MRESULT mr) {
    return static_cast<LONG>(mr);
}

// How a node's line is shown beside its text: what the sysop should make of
// the status at a glance. The terminal maps each class to colours or
// attributes; the feed counts nodes per class.
#pragma once

#include <cstdint>
#include <string_view>

enum class DisplayClass : std::uint8_t {
    NeedsSysop,     // paging the sysop: stands out most
    ActionPending,  // a drop to DOS the sysop asked for or must answer
    SysopBusy,      // the sysop is chatting with the caller
    CallerOnLine,   // any other activity of a caller
    Free,           // waiting for a caller
    Down,           // offline, running an event, recycling
    Unknown,        // a code with no name
    NotCurrent,     // the record could not be read at the latest poll
};

inline constexpr int kDisplayClassCount = 8;

DisplayClass DisplayClassOf(unsigned char statusCode);

// Lower-case identifier used by the feed and the web page ("needs_sysop", ...).
std::string_view DisplayClassName(DisplayClass displayClass);

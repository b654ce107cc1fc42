// How a node's line is shown beside its text: what the sysop should make of
// the status at a glance. The terminal maps each class to colours or
// attributes; the feed counts nodes per class.
#pragma once

#include <array>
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

// Every class with the lower-case identifier the feed, the metrics and the
// web page use for it, in the enum's order: the one list of them. The page's
// list is generated from this one when it is built into the exporter.
struct DisplayClassEntry {
    DisplayClass displayClass;
    std::string_view name;
};
inline constexpr std::array<DisplayClassEntry, kDisplayClassCount> kDisplayClasses = {{
    {DisplayClass::NeedsSysop, "needs_sysop"},
    {DisplayClass::ActionPending, "action_pending"},
    {DisplayClass::SysopBusy, "sysop_busy"},
    {DisplayClass::CallerOnLine, "caller_on_line"},
    {DisplayClass::Free, "free"},
    {DisplayClass::Down, "down"},
    {DisplayClass::Unknown, "unknown"},
    {DisplayClass::NotCurrent, "not_current"},
}};

DisplayClass DisplayClassOf(unsigned char statusCode);

// Its identifier in kDisplayClasses ("needs_sysop", ...).
std::string_view DisplayClassName(DisplayClass displayClass);

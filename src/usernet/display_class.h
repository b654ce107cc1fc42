// How a node's line is shown beside its text: what the sysop should make of
// the status at a glance. The terminal maps each class to colours or
// attributes; the feed counts nodes per class.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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
    ProbablyHung,   // a caller's record that has not been updated for a long time
};

inline constexpr int kDisplayClassCount = 9;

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
    {DisplayClass::ProbablyHung, "probably_hung"},
}};

DisplayClass DisplayClassOf(unsigned char statusCode);

// The classes whose status says a caller is on the node.
bool HasCaller(DisplayClass displayClass);

// How old a record's time of day is at the local time of day now (both in
// seconds since midnight), taking lastUpdate as the latest such time that is
// not in the future: 23:39 seen at 00:10 is 31 minutes old. None when
// lastUpdate is not a time of day (below 0, or from 24:00:00 on).
std::optional<std::int64_t> TimeOfDayAge(std::int32_t lastUpdate, std::int32_t secondsOfDay);

// Minutes without an update after which a node with a caller is probably
// hung; 0 never judges one so. Each program's --hung-after, 30 unless given.
inline constexpr unsigned kDefaultHungAfterMinutes = 30;

// The class a node is shown in: its status's, or ProbablyHung when that
// class has a caller and the record is more than hungAfterMinutes old.
DisplayClass NodeDisplayClass(unsigned char statusCode, std::optional<std::int64_t> ageSeconds,
                              unsigned hungAfterMinutes);

// Its identifier in kDisplayClasses ("needs_sysop", ...).
std::string_view DisplayClassName(DisplayClass displayClass);

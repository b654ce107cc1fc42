#include "usernet/display_class.h"

#include <array>

#include "platform/tick_path.h"
#include "usernet/status_table.h"

namespace {

// Indexed by the status byte, so a tick's lookup is one load.
constexpr std::array<DisplayClass, 256> kClassOfCode = [] {
    std::array<DisplayClass, 256> classes{};
    classes.fill(DisplayClass::Unknown);
    for (const StatusEntry& entry : kStatusTable) classes[entry.code] = entry.displayClass;
    return classes;
}();

}  // namespace

DisplayClass DisplayClassOf(unsigned char statusCode) {
    return kClassOfCode[statusCode];
}

bool HasCaller(DisplayClass displayClass) {
    switch (displayClass) {
        case DisplayClass::NeedsSysop:
        case DisplayClass::ActionPending:
        case DisplayClass::SysopBusy:
        case DisplayClass::CallerOnLine:
            return true;
        default:
            return false;
    }
}

namespace {

constexpr std::int32_t kSecondsPerDay = 86400;

}  // namespace

TICK_PATH std::optional<std::int64_t> TimeOfDayAge(std::int32_t lastUpdate,
                                                   std::int32_t secondsOfDay) {
    if (lastUpdate < 0 || lastUpdate >= kSecondsPerDay) return std::nullopt;
    std::int64_t age = std::int64_t{secondsOfDay} - lastUpdate;
    if (age < 0) age += kSecondsPerDay;  // written before midnight
    return age;
}

TICK_PATH DisplayClass NodeDisplayClass(unsigned char statusCode,
                                        std::optional<std::int64_t> ageSeconds,
                                        unsigned hungAfterMinutes) {
    const DisplayClass own = DisplayClassOf(statusCode);
    // A page or a pending drop already calls for the sysop, and the bell, the
    // title's count and N follow those looks: an old one stays what it is.
    const bool callsForSysop =
        own == DisplayClass::NeedsSysop || own == DisplayClass::ActionPending;
    if (hungAfterMinutes == 0 || !ageSeconds || !HasCaller(own) || callsForSysop) return own;
    return *ageSeconds > std::int64_t{hungAfterMinutes} * 60 ? DisplayClass::ProbablyHung : own;
}

// The table is indexed by the enum's value.
constexpr bool TableInEnumOrder() {
    for (int i = 0; i < kDisplayClassCount; ++i) {
        if (static_cast<int>(kDisplayClasses[static_cast<std::size_t>(i)].displayClass) != i) {
            return false;
        }
    }
    return true;
}
static_assert(TableInEnumOrder());

std::string_view DisplayClassName(DisplayClass displayClass) {
    const auto index = static_cast<std::size_t>(displayClass);
    return index < kDisplayClasses.size() ? kDisplayClasses[index].name : "unknown";
}

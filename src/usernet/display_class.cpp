#include "usernet/display_class.h"

#include <array>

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

std::string_view DisplayClassName(DisplayClass displayClass) {
    switch (displayClass) {
        case DisplayClass::NeedsSysop:
            return "needs_sysop";
        case DisplayClass::ActionPending:
            return "action_pending";
        case DisplayClass::SysopBusy:
            return "sysop_busy";
        case DisplayClass::CallerOnLine:
            return "caller_on_line";
        case DisplayClass::Free:
            return "free";
        case DisplayClass::Down:
            return "down";
        case DisplayClass::Unknown:
            return "unknown";
        case DisplayClass::NotCurrent:
            return "not_current";
    }
    return "unknown";
}

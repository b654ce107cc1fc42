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

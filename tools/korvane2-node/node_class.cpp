/*
 * Decides whether a record is in a class by decoding it, working out its age and sorting the
 * display class that NodeDisplayClass gives; one name table serves lookups in both directions.
 */
#include "node_class.h"

#include "platform/dos/doscalls.h"
#include "usernet/display_class.h"

const std::map<std::string, NodeClass>& NodeClassNames() {
    static const std::map<std::string, NodeClass> names = {
        {"needs-sysop", NodeClass::NeedsSysop},
        {"hung", NodeClass::Hung},
        {"callers", NodeClass::Callers},
    };
    return names;
}

// Searches the table by value; the pointer stays good after the return because the map is static.
const char* NodeClassName(NodeClass nodeClass) {
    for (const auto& [name, value] : NodeClassNames()) {
        if (value == nodeClass) return name.c_str();
    }
    return "?";
}

bool RecordInClass(NodeClass nodeClass, const RecordImage& image,
                   std::optional<std::int32_t> secondsOfDay, unsigned hungAfterMinutes) {
    const NodeRecord record = DecodeNodeRecord(image);
    const std::optional<std::int64_t> age =
        secondsOfDay ? TimeOfDayAge(record.lastUpdate, *secondsOfDay) : std::nullopt;
    const DisplayClass shown = NodeDisplayClass(record.status, age, hungAfterMinutes);
    switch (nodeClass) {
        case NodeClass::NeedsSysop:
            return shown == DisplayClass::NeedsSysop || shown == DisplayClass::ActionPending ||
                   shown == DisplayClass::ProbablyHung;
        case NodeClass::Hung:
            return shown == DisplayClass::ProbablyHung;
        case NodeClass::Callers:
            // ProbablyHung is tested separately, so such a node counts here whatever HasCaller
            // says of it.
            return HasCaller(shown) || shown == DisplayClass::ProbablyHung;
    }
    return false;
}

std::optional<std::int32_t> SecondsOfDayNow() {
    DATETIME now{};
    if (DosGetDateTime(&now) != NO_ERROR) return std::nullopt;
    // 13:05:09 gives 46800 + 300 + 9 = 47109, and midnight gives 0.
    return now.hours * 3600 + now.minutes * 60 + now.seconds;
}

/*
 * Splits a count of seconds into hours, minutes and seconds by integer division and joins them as
 * padded decimals.
 */
#include "usernet/time_of_day.h"

#include "platform/text/decimal.h"

namespace {

void AppendTwoDigits(std::string& out, LONG value) {
    if (value < 10) out += '0';
    out += FormatDecimal(value);
}

}  // namespace

std::string TimeOfDayText(LONG lastUpdate) {
    const LONG hours = lastUpdate / 3600;
    // 3725 leaves 125 after the hour: 2 minutes, 5 seconds, "01:02:05".
    const LONG minutes = (lastUpdate - hours * 3600) / 60;
    const LONG seconds = lastUpdate - hours * 3600 - minutes * 60;
    std::string text;
    AppendTwoDigits(text, hours);
    text += ':';
    AppendTwoDigits(text, minutes);
    text += ':';
    AppendTwoDigits(text, seconds);
    return text;
}

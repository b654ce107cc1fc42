// A lastUpdate value as the Node Edit dialog shows it.
#pragma once

#include <string>

#include "platform/basetypes.h"

// Hours, minutes and seconds, each in decimal with a leading 0 when below 10,
// joined by ':'. Hours are not reduced modulo 24: 25 * 3600 gives "25:00:00".
std::string TimeOfDayText(LONG lastUpdate);

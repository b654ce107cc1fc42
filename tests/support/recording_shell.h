// Recording stand-ins for what the shell hands the layers below: its message
// box and fatal stop (UseFailureRoutines) and its node list (MonitorCalls), so
// the engine runs with no window system. The stop throws FatalStopCalled, which a test catches
// where the program would have ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "usernet/display_class.h"

namespace testshell {

struct FatalStopCalled {};

// Texts passed to the message box, in order.
std::vector<std::string>& Shown();
// The node list: appended lines, replaced in place.
std::vector<std::string>& Lines();
// Indexes of the lines replaced, in order.
std::vector<int>& Replaced();
// The class of each line, NotCurrent from its append until a poll reads it.
std::vector<DisplayClass>& Classes();
// Runs inside the message box after recording, as the user would act while the box shows.
void SetShowErrorHook(std::function<void(const char*)> hook);

// Empties the records and hands the recorders over, as the shell hands its own
// at start-up.
void Reset();

}  // namespace testshell

// Recording stand-ins for the shell's ShowError, FatalStop and node list, so the
// usernet and settings code run with no window system. FatalStop throws
// FatalStopCalled, which a test catches where the program would have ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "usernet/display_class.h"

namespace testshell {

struct FatalStopCalled {};

// Texts passed to ShowError, in order.
std::vector<std::string>& Shown();
// The node list: appended lines, replaced in place.
std::vector<std::string>& Lines();
// Indexes passed to NodeListReplace, in order.
std::vector<int>& Replaced();
// The class of each line, NotCurrent from its append until a poll reads it.
std::vector<DisplayClass>& Classes();
// Runs inside ShowError after recording, as the user would act while the box shows.
void SetShowErrorHook(std::function<void(const char*)> hook);

void Reset();

}  // namespace testshell

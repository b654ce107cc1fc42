/*
 * Stands in for the shell: the message box, fatal stop and node list calls land in process-wide
 * lists that a test reads back. Reset has to run before the code under test, since it installs the
 * recorders as well as emptying the lists.
 */
#include "recording_shell.h"

#include <utility>

#include "app/error.h"
#include "monitor/monitor_calls.h"

namespace testshell {
namespace {

// Built on first use, so it does not depend on static initialisation order; an empty function
// means no hook.
std::function<void(const char*)>& Hook() {
    static std::function<void(const char*)> hook;
    return hook;
}

}  // namespace

std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
}

std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

std::vector<int>& Replaced() {
    static std::vector<int> replaced;
    return replaced;
}

std::vector<DisplayClass>& Classes() {
    static std::vector<DisplayClass> classes;
    return classes;
}

namespace {

void RecordError(const char* text) {
    // Recorded before the hook runs, so the hook already finds its text in Shown().
    Shown().emplace_back(text);
    if (Hook()) Hook()(text);
}

void ThrowFatalStop() {
    throw FatalStopCalled{};
}

void NodeListAppendLines(const char* const* texts, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // Lines and Classes grow together, so one index fits both.
        Lines().emplace_back(texts[i]);
        Classes().push_back(DisplayClass::NotCurrent);
    }
}

void NodeListSetClass(int index, DisplayClass displayClass) {
    if (index >= 0 && static_cast<std::size_t>(index) < Classes().size()) {
        Classes()[static_cast<std::size_t>(index)] = displayClass;
    }
}

void NodeListNoteUnchanged() {}

void NodeListReplace(int index, const char* text) {
    // Noted even when the index is out of range and no line changes.
    Replaced().push_back(index);
    if (index >= 0 && static_cast<std::size_t>(index) < Lines().size()) {
        Lines()[static_cast<std::size_t>(index)] = text;
    }
}

int NodeListTopLine() {
    return 0;
}

void NodeListClear() {
    Lines().clear();
    Classes().clear();  // as the list box forgets its items' styles
}

constexpr MonitorCalls kRecorder{
    .appendLines = NodeListAppendLines,
    .replaceLine = NodeListReplace,
    .setLineClass = NodeListSetClass,
    .noteUnchanged = NodeListNoteUnchanged,
    .topLine = NodeListTopLine,
    .clearLines = NodeListClear,
};

}  // namespace

void SetShowErrorHook(std::function<void(const char*)> hook) {
    Hook() = std::move(hook);
}

void Reset() {
    Shown().clear();
    Lines().clear();
    Replaced().clear();
    Classes().clear();
    // Dropped so that a hook set by an earlier test does not run in the next.
    Hook() = nullptr;
    UseFailureRoutines({.showError = RecordError, .fatalStop = ThrowFatalStop});
    UseMonitorCalls(kRecorder);
}

}  // namespace testshell

#include "recording_shell.h"

#include <utility>

#include "app/error.h"
#include "monitor/node_list.h"

namespace testshell {
namespace {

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

void SetShowErrorHook(std::function<void(const char*)> hook) {
    Hook() = std::move(hook);
}

void Reset() {
    Shown().clear();
    Lines().clear();
    Replaced().clear();
    Classes().clear();
    Hook() = nullptr;
}

}  // namespace testshell

void ShowError(const char* text) {
    testshell::Shown().emplace_back(text);
    if (testshell::Hook()) testshell::Hook()(text);
}

void FatalStop() {
    throw testshell::FatalStopCalled{};
}

void NodeListAppendLines(const char* const* texts, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        testshell::Lines().emplace_back(texts[i]);
        testshell::Classes().push_back(DisplayClass::NotCurrent);
    }
}

void NodeListSetClass(int index, DisplayClass displayClass) {
    if (index >= 0 && static_cast<std::size_t>(index) < testshell::Classes().size()) {
        testshell::Classes()[static_cast<std::size_t>(index)] = displayClass;
    }
}

void NodeListNoteUnchanged() {}

void NodeListReplace(int index, const char* text) {
    testshell::Replaced().push_back(index);
    if (index >= 0 && static_cast<std::size_t>(index) < testshell::Lines().size()) {
        testshell::Lines()[static_cast<std::size_t>(index)] = text;
    }
}

int NodeListTopLine() {
    return 0;
}

void NodeListClear() {
    testshell::Lines().clear();
    testshell::Classes().clear();  // as the list box forgets its items' styles
}

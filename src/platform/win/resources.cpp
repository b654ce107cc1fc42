/*
 * Keeps one table per resource type, from id to the registered object, which the finders search
 * and the WinRegister functions fill. An id that was not registered gives null.
 */
#include "platform/win/resources.h"

#include <unordered_map>

namespace win {

namespace {

template <typename T>
std::unordered_map<ULONG, const T*>& Registry() {
    // Built on first use, so registering from another file's static initialiser works in whatever
    // order those run.
    static std::unordered_map<ULONG, const T*> registry;
    return registry;
}

template <typename T>
const T* Lookup(ULONG id) {
    auto& registry = Registry<T>();
    auto it = registry.find(id);
    return it == registry.end() ? nullptr : it->second;
}

}  // namespace

const DLGTEMPLATE* FindDialogTemplate(ULONG id) {
    return Lookup<DLGTEMPLATE>(id);
}

const MENUTEMPLATE* FindMenuTemplate(ULONG id) {
    return Lookup<MENUTEMPLATE>(id);
}

const ACCELTABLE* FindAccelTable(ULONG id) {
    return Lookup<ACCELTABLE>(id);
}

}  // namespace win

void WinRegisterDialogTemplate(const DLGTEMPLATE& tmpl) {
    // Keeps the address, not a copy, so the template must outlive its use. Registering an id again
    // replaces the earlier entry.
    win::Registry<DLGTEMPLATE>()[tmpl.id] = &tmpl;
}

void WinRegisterMenuTemplate(const MENUTEMPLATE& menu) {
    win::Registry<MENUTEMPLATE>()[menu.id] = &menu;
}

void WinRegisterAccelTable(const ACCELTABLE& table) {
    win::Registry<ACCELTABLE>()[table.id] = &table;
}

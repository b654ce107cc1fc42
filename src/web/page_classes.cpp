// Run at build time: copies the page's script with its list of display
// classes filled in from the one table in C++, so the page cannot drift from
// what the feed sends. Usage: korvane_page_classes IN OUT.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "usernet/display_class.h"

namespace {

constexpr std::string_view kMarker = "@DISPLAY_CLASSES@";

std::string ClassList() {
    std::string list = "[";
    for (const DisplayClassEntry& entry : kDisplayClasses) {
        if (list.size() > 1) list += ", ";
        list += '\'';
        list += entry.name;
        list += '\'';
    }
    return list + "]";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvane_page_classes IN OUT\n";
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    const auto at = script.find(kMarker);
    if (!in || at == std::string::npos || script.find(kMarker, at + 1) != std::string::npos) {
        std::cerr << argv[1] << ": needs " << kMarker << " exactly once\n";
        return 1;
    }
    script.replace(at, kMarker.size(), ClassList());
    const std::string temporary = std::string(argv[2]) + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << script;
    out.close();
    if (!out || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}

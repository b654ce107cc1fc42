// The two texts that name the node actions by their keys, made from
// kNodeActions, so that a new row shows in both.
#pragma once

#include <string>

// The Keys window's line: the keys, then their short names.
std::string KeysWindowActionLine();

// The end of korvane2 --help's paragraph on the keys, from "the default): "
// to the sentence on U and its line end: each key and its menu item, wrapped
// as the paragraph always was.
std::string HelpActionLines();

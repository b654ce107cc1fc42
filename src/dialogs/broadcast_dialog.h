// Asks for the text of a broadcast message to one node.
#pragma once

#include <string>

#include "platform/win/types.h"

// Runs the message dialog modally, owned by owner, with the prompt shown above
// the field. True with the text (code page 437, at most the 79 characters the
// monitor writes into the message field) on OK; false on Cancel.
bool AskBroadcastText(HWND owner, const std::string& prompt, std::string& text);

// The text of one server-sent event.
#pragma once

#include <string>
#include <string_view>

// "event: NAME" when name is not empty, the data on one line (the JSON has no
// raw line breaks), and the blank line that ends it.
std::string EventText(std::string_view name, std::string_view data);

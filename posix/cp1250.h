// Windows-1250 to UTF-8, for showing the notices where the terminal speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

// Every byte is converted; the five bytes that Windows-1250 leaves unassigned become U+FFFD.
std::string Cp1250ToUtf8(std::string_view text);

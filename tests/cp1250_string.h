// The Windows-1250 converter with a string for its result, for the tests.
#pragma once

#include <string>
#include <string_view>

#include "cp1250.h"

inline std::string Utf8(std::string_view text)
{
    std::string out(Utf8Room(text.size()), '\0');
    out.resize(Cp1250ToUtf8(text, out.data()));
    return out;
}

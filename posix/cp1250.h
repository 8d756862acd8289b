// Windows-1250 to UTF-8, for showing the notices where the terminal or the desktop speaks UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

// Bytes of UTF-8 that one byte of Windows-1250 becomes, at most.
constexpr std::size_t Utf8BytesPerByte = 3;

// Room that Cp1250ToUtf8 needs for `size` bytes of Windows-1250, the closing NUL included.
constexpr std::size_t Utf8Room(std::size_t size)
{
    return Utf8BytesPerByte * size + 1;
}

// Writes `text` as UTF-8 to `out`, which holds at least Utf8Room(text.size()) bytes, and ends
// it with a NUL; returns its length without the NUL. Every byte is converted; the five bytes
// that Windows-1250 leaves unassigned become U+FFFD. Allocates nothing.
std::size_t Cp1250ToUtf8(std::string_view text, char* out);

// The Windows-1250 converter against the system's iconv, byte by byte.
#include "cp1250_string.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include <iconv.h>

namespace {

// What iconv makes of one byte; U+FFFD where Windows-1250 assigns nothing.
std::string IconvUtf8(unsigned char byte)
{
    // Opened and closed for each byte, so no conversion state carries over between bytes.
    const iconv_t cd = iconv_open("UTF-8", "CP1250");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_NE(reinterpret_cast<std::intptr_t>(cd), -1) << "iconv has no CP1250";
    char in[1] = {static_cast<char>(byte)};
    std::array<char, 8> out{};
    char* inPtr = in;
    char* outPtr = out.data();
    std::size_t inLeft = 1;
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Saved before iconv_close, which may change errno.
    const int error = errno;
    iconv_close(cd);
    // A return of (size_t)-1 means iconv refused the byte; EILSEQ marks it unassigned, reported as
    // U+FFFD's UTF-8 bytes.
    if (done == static_cast<std::size_t>(-1)) {
        EXPECT_EQ(error, EILSEQ);
        return "\xEF\xBF\xBD";
    }
    // Bytes written are the buffer size minus what is left; for 0xB3, "ł" takes 2 of the 8.
    return std::string(out.data(), out.size() - outLeft);
}

TEST(Cp1250ToUtf8, AgreesWithIconvOnEveryByte)
{
    int unassigned = 0;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        // The view has an explicit length of 1, so byte 0 is converted too rather than read as a
        // terminator.
        const char c = static_cast<char>(byte);
        const std::string expected = IconvUtf8(static_cast<unsigned char>(byte));
        unassigned += expected == "\xEF\xBF\xBD" ? 1 : 0;
        EXPECT_EQ(Utf8(std::string_view(&c, 1)), expected) << "byte " << byte;
    }
    EXPECT_EQ(unassigned, 5) << "iconv's table differs from the one this test assumes";
}

TEST(Cp1250ToUtf8, KeepsLineFeedsAndOrder)
{
    EXPECT_EQ(Utf8(".::R\xD3J::.\n\nZ\xB3oty \x9C\x77iat"), ".::RÓJ::.\n\nZłoty świat");
    EXPECT_EQ(Utf8(""), "");
}

}  // namespace

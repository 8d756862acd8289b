// Test fixture run under Wine: shows one box through the program's own MessageBoxA layer, with
// a text that the calendar never holds, chosen by the command line:
//   undefined  a text with a byte that Windows-1250 leaves undefined
//   N          a valid Windows-1250 text of N bytes (Polish letters included)
#include <windows.h>

#include <cstdlib>

namespace {

constexpr char Caption[] = "Vevedozaduzud";
// "Księżyca " in Windows-1250, repeated to make the long texts.
constexpr char Pattern[] = "Ksi\352\277yca ";
constexpr int PatternLength = sizeof Pattern - 1;
// 0x98 has no letter in Windows-1250.
constexpr char Undefined[] = "Ksi\352\277yca \230";
constexpr int LongestText = 4096;

char text[LongestText + 1];

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    if (lstrcmpA(commandLine, "undefined") == 0)
        return MessageBoxA(nullptr, Undefined, Caption, MB_OK) == IDOK ? 0 : 1;
    const int length = std::atoi(commandLine);
    if (length <= 0 || length > LongestText)
        return 2;
    for (int i = 0; i < length; ++i)
        text[i] = Pattern[i % PatternLength];
    return MessageBoxA(nullptr, text, Caption, MB_OK) == IDOK ? 0 : 1;
}

// Start-up for systems without Windows: hands the command line to WinMain.
#include <windows.h>

#include <cstring>

int main(int argc, char* argv[])
{
    // Like Windows, WinMain gets the arguments after the program's name as one line. The
    // system lays them out one after another, so they are joined where they lie, without
    // allocating: each NUL between two of them becomes a space.
    char none[] = "";
    char* const line = argc > 1 ? argv[1] : none;
    for (int i = 2; i < argc; ++i) {
        char* const end = argv[i - 1] + std::strlen(argv[i - 1]);
        if (end + 1 != argv[i])
            break;  // not laid out in one piece: the line ends here
        *end = ' ';
    }
    return WinMain(nullptr, nullptr, line, SW_SHOWNORMAL);
}

// Start-up for systems without Windows: hands the command line to WinMain.
#include <windows.h>

#include <string>

int main(int argc, char* argv[])
{
    // Like Windows, WinMain gets the arguments after the program's name as one line.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
}

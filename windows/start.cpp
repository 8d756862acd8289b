// Start-up on Windows, the image's entry point: hands WinMain what Windows' own start-up would
// and ends the process with its result. No C runtime runs before or after it.
#include <windows.h>

#include "command_line.h"

namespace {

int ShowCommand()
{
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace

// Named as the entry point in the link options (stdcall, no arguments: _Start@0).
extern "C" [[noreturn]] void WINAPI Start()
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    ExitProcess(WinMain(instance, nullptr, SkipProgramName(GetCommandLineA()), ShowCommand()));
}

// Test helper run under Wine: starts the command line that follows its own name with the limited
// token linked to its own, as Windows starts an administrator's programs before elevation, waits
// for it and ends with its exit code. Prints the token's elevation type ("limited 3") and the exit
// code ("exit 740"), which Wine's own exit status cuts to its low 8 bits.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// The command line after this program's own name, as Windows splits off the first word.
wchar_t* CommandTail(wchar_t* line)
{
    const bool quoted = *line == L'"';
    ++line;
    while (*line && (quoted ? *line != L'"' : *line != L' ' && *line != L'\t'))
        ++line;
    if (*line == L'"')
        ++line;
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

}  // namespace

int wmain()
{
    HANDLE own = nullptr;
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) ||
        !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
        std::printf("no linked token: %lu\n", GetLastError());
        return 1;
    }
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    GetTokenInformation(linked.LinkedToken, TokenElevationType, &type, sizeof type, &size);
    std::printf("limited %d\n", static_cast<int>(type));
    std::fflush(stdout);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessAsUserW(linked.LinkedToken, nullptr, CommandTail(GetCommandLineW()), nullptr,
                              nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("not started: %lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit %lu\n", code);
    return static_cast<int>(code);
}

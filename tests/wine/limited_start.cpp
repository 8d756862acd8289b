// Test helper run under Wine: starts the command line that follows its own name with a limited
// token (its own, or the one linked to its own full token), as Windows starts an administrator's
// programs before elevation, waits for it and ends with its exit code. Prints the token's
// elevation type ("limited 3") and the exit code ("exit 740"), which Wine's own exit status cuts
// to its low 8 bits. "--elevation" instead reports what this Wine gives: this process's own
// elevation type ("own 2": full, "own 3": limited) and that of a copy started through "runas".
#include <windows.h>

#include <shellapi.h>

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

int ElevationType(HANDLE token)
{
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
    return static_cast<int>(type);
}

int OwnElevationType()
{
    HANDLE own = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own);
    return ElevationType(own);
}

// Starts this program again through "runas" with `arguments`; its exit code, or -1.
long RunAs(const wchar_t* arguments)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = self;
    info.lpParameters = arguments;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || !info.hProcess)
        return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return static_cast<long>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 2 && !std::wcscmp(argv[1], L"--type"))
        return OwnElevationType();
    if (argc == 2 && !std::wcscmp(argv[1], L"--elevation")) {
        std::printf("own %d\nrunas %ld\n", OwnElevationType(), RunAs(L"--type"));
        return 0;
    }

    // A limited token is linked to the full one, and the full one to the limited one: a Wine that
    // starts programs limited already, as Windows does, needs no other.
    HANDLE own = nullptr;
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own);
    const bool limited = ElevationType(own) == TokenElevationTypeLimited;
    if (!limited && !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
        std::printf("no linked token: %lu\n", GetLastError());
        return 1;
    }
    std::printf("limited %d\n", limited ? ElevationType(own) : ElevationType(linked.LinkedToken));
    std::fflush(stdout);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    wchar_t* command = CommandTail(GetCommandLineW());
    const BOOL started =
        limited ? CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process)
                : CreateProcessAsUserW(linked.LinkedToken, nullptr, command, nullptr, nullptr,
                                       FALSE, 0, nullptr, nullptr, &startup, &process);
    if (!started) {
        std::printf("not started: %lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit %lu\n", code);
    return static_cast<int>(code);
}

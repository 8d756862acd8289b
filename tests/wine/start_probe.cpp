// Test helper run under Wine: the program's own start-up with a WinMain that reports what it was
// handed, as one line "instance=<0|1> previous=<0|1> show=<n> line=<command tail>" written to the
// file named by START_PROBE_OUT ("instance=1": the handle is the executable's module).
#include <windows.h>

namespace {

constexpr char OutputVariable[] = "START_PROBE_OUT";
constexpr DWORD MaxLine = 40000;

char report[MaxLine];
DWORD used = 0;

void Append(const char* text)
{
    while (*text != '\0' && used < MaxLine)
        report[used++] = *text++;
}

void AppendNumber(int number)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0 && used < MaxLine)
        report[used++] = digits[--count];
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    Append(instance == GetModuleHandleA(nullptr) ? "instance=1" : "instance=0");
    Append(previous == nullptr ? " previous=0" : " previous=1");
    Append(" show=");
    AppendNumber(showCommand);
    Append(" line=");
    Append(commandLine);

    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA(OutputVariable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    const HANDLE out =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(out, report, used, &written, nullptr);
    CloseHandle(out);
    return ok != FALSE && written == used ? 0 : 1;
}

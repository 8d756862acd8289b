// Test fixture: a DLL named user32.dll, planted beside a program. When loaded it leaves a file
// "user32.dll.loaded" beside itself, so a test can tell whether anything picked it up.
#include <windows.h>

namespace {

constexpr char MarkerSuffix[] = ".loaded";

void LeaveMarker(HINSTANCE self)
{
    char path[MAX_PATH + sizeof MarkerSuffix];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    for (DWORD i = 0; i < sizeof MarkerSuffix; ++i)
        path[length + i] = MarkerSuffix[i];
    const HANDLE marker =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);
}

}  // namespace

// The entry point itself (linked without the C runtime): nothing but the marker.
extern "C" BOOL WINAPI PlantedEntry(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        LeaveMarker(self);
    return TRUE;
}

// Loads the user-interface library only when a notice is shown, so that the many starts
// without a notice cost no more than a process that does nothing.
#include <windows.h>

namespace {

constexpr char User32[] = "\\user32.dll";

// Loaded by full path from the system folder: a user32.dll planted beside the program is
// never picked up.
int WINAPI LoadUser32AndShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + sizeof User32 > MAX_PATH)
        return 0;
    for (UINT i = 0; i < sizeof User32; ++i)
        path[length + i] = User32[i];

    const HMODULE user32 = LoadLibraryA(path);
    if (user32 == nullptr)
        return 0;
    const FARPROC found = GetProcAddress(user32, "MessageBoxA");
    if (found == nullptr)
        return 0;
    // Through the generic function type, which converts to any other without a warning.
    const auto show = reinterpret_cast<decltype(&MessageBoxA)>(reinterpret_cast<void (*)()>(found));
    return show(owner, text, caption, style);
}

}  // namespace

// The import slot that every call of MessageBoxA goes through. It is filled here rather than
// by the loader, so USER32.dll is not in the import table and the entry routine calls
// MessageBoxA as usual.
extern "C" const decltype(&MessageBoxA) ImportedMessageBoxA __asm__("__imp__MessageBoxA@16");
extern "C" const decltype(&MessageBoxA) ImportedMessageBoxA = LoadUser32AndShowMessageBox;

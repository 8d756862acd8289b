// Loads the user-interface library only when a notice is shown, so that the many starts
// without a notice cost no more than a process that does nothing, and shows the notice in the
// right letters whatever the system's language for non-Unicode programs.
#include <windows.h>

namespace {

constexpr char User32[] = "\\user32.dll";

// The encoding of the notices and the caption.
constexpr UINT NoticeCodePage = 1250;

// UTF-16 units for text and caption together, NULs included. Code page 1250 gives one unit
// per byte, and the notices are under 200 bytes; anything longer is shown as bytes, never cut.
// 1 KiB of stack, left uninitialised.
constexpr int WideCapacity = 512;

// Loaded by full path from the system folder: a user32.dll planted beside the program is
// never picked up.
HMODULE LoadUser32()
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + sizeof User32 > MAX_PATH)
        return nullptr;
    for (UINT i = 0; i < sizeof User32; ++i)
        path[length + i] = User32[i];
    return LoadLibraryA(path);
}

template <typename Function> Function Find(HMODULE library, const char* name)
{
    const FARPROC found = GetProcAddress(library, name);
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// Asks to draw at the display's own DPI, so that on a scaled display (125 %, 150 %, ...) the box is
// laid out for it rather than drawn at 96 DPI and stretched, blurred, by the system: per monitor
// (Windows 10 1703 and later), else for the whole system (Vista to 8.1). The manifest declares
// none, so it is asked here, on the notice path only. A refusal (already aware, access denied)
// leaves the box as it would have been.
void AskForOwnDpi(HMODULE user32)
{
    using SetContext = BOOL(WINAPI*)(HANDLE);
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, a pseudo-handle.
    const auto perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    const auto setContext = Find<SetContext>(user32, "SetProcessDpiAwarenessContext");
    if (setContext != nullptr && setContext(perMonitorV2))
        return;
    // Windows 10 before 1703 has the function but not version 2; there, and where the process is
    // already aware, this asks for no more than it has or changes nothing.
    const auto setAware = Find<BOOL(WINAPI*)()>(user32, "SetProcessDPIAware");
    if (setAware != nullptr)
        setAware();
}

// Converts NUL-terminated Windows-1250 bytes into `wide`. Returns the units written, NUL
// included, or 0 when the bytes are not valid in that code page or do not fit in `room`.
int ToUtf16(LPCSTR bytes, wchar_t* wide, int room)
{
    const int needed =
        MultiByteToWideChar(NoticeCodePage, MB_ERR_INVALID_CHARS, bytes, -1, nullptr, 0);
    if (needed <= 0 || needed > room)
        return 0;
    return MultiByteToWideChar(NoticeCodePage, MB_ERR_INVALID_CHARS, bytes, -1, wide, needed);
}

// Where the system reads bytes as Windows-1250, the bytes go to MessageBoxA unchanged; elsewhere
// they are turned into UTF-16 for MessageBoxW. If that fails, the bytes are shown anyway: wrong
// letters are better than no box.
int WINAPI ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    const HMODULE user32 = LoadUser32();
    if (user32 == nullptr)
        return 0;
    AskForOwnDpi(user32);
    if (GetACP() != NoticeCodePage) {
        wchar_t wide[WideCapacity];
        const int textUnits = ToUtf16(text, wide, WideCapacity);
        if (textUnits > 0 && ToUtf16(caption, wide + textUnits, WideCapacity - textUnits) > 0) {
            const auto showWide = Find<decltype(&MessageBoxW)>(user32, "MessageBoxW");
            if (showWide != nullptr)
                return showWide(owner, wide, wide + textUnits, style);
        }
    }
    const auto show = Find<decltype(&MessageBoxA)>(user32, "MessageBoxA");
    if (show == nullptr)
        return 0;
    return show(owner, text, caption, style);
}

}  // namespace

// The import slot that every call of MessageBoxA goes through. It is filled here rather than
// by the loader, so USER32.dll is not in the import table and the entry routine calls
// MessageBoxA as usual.
extern "C" const decltype(&MessageBoxA) ImportedMessageBoxA __asm__("__imp__MessageBoxA@16");
extern "C" const decltype(&MessageBoxA) ImportedMessageBoxA = ShowMessageBox;

// Stand-in for the few Windows declarations the shell uses, on systems without Windows.
#pragma once

#include <cstdint>

#define WINAPI

using WORD = std::uint16_t;
using UINT = unsigned int;
using LPSTR = char*;
using LPCSTR = const char*;
using HWND = struct WindowHandle*;
using HINSTANCE = struct InstanceHandle*;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

constexpr UINT MB_OK = 0;
constexpr int IDOK = 1;
constexpr int SW_SHOWNORMAL = 1;

// The wall clock in the process's local time zone (TZ honoured).
void WINAPI GetLocalTime(LPSYSTEMTIME time);

// Shows the caption and the text, turned from Windows-1250 into UTF-8, in a dialog with one OK
// button where there is a desktop and GTK, otherwise on standard output, and waits until the
// dialog is dismissed or one line arrives on standard input (or its end). Returns IDOK, or 0
// when the text could not be shown.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// The program's entry routine, called by the start-up.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Entry routine: shows the notice of the day, if there is one, and ends.
#include <windows.h>

#include "notice_calendar.h"

// Caption of every notice box.
constexpr char NoticeCaption[] = "Vevedozaduzud by v_u (2006)";

// Names the build inside the executable; nothing reads it, so it is kept explicitly.
[[gnu::used]] const char* BuildMarker = "Vevedozaduzud build 013";

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    const NoticeText notice = FindNotice(CalendarDay{now.wMonth, now.wDay});
    if (notice != nullptr)
        MessageBoxA(nullptr, notice, NoticeCaption, MB_OK);
    return 0;
}

// Test helper run under Wine: finds message boxes, reports them as JSON (UTF-8) and presses OK on
// request.
//
//   box_reader acp
//   box_reader list  [filters]
//   box_reader wait  [filters] [--timeout S] [--count N] [--settle MS] [--press [--command ID]]
//   box_reader press --hwnd H [--timeout S] [--command ID]
//   box_reader faces [--face NAME]...  (the face each name and the message font are drawn with)
//   box_reader ideal --hwnd H          (BCM_GETIDEALSIZE asked of the OK button of box H)
//   box_reader dpi --hwnd H            (box H's DPI; its window's, client area's and text's
//                                       rectangles in the screen's pixels, read per-monitor aware)
// filters: --pid P (Windows process id), --image NAME (file name of the owning process), --desktop
// NAME
//
// Exit status: 0 done, 2 nothing found in time, 1 bad usage or failure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Button {
    HWND hwnd;
    int id;
    std::wstring text;
    bool visible;
};

struct Box {
    HWND hwnd;
    DWORD pid;
    DWORD tid;
    std::wstring image;
    std::wstring caption;
    std::wstring text;
    std::vector<Button> buttons;
    bool icon;
    bool topmost;
    HWND owner;
    RECT rect;
};

struct Filter {
    DWORD pid = 0;
    std::wstring image;
    std::wstring desktop;
};

// Message box parts as Wine and Windows number them.
constexpr int kMessageId = 0xFFFF;
constexpr int kIconId = 0x0440;

std::string Utf8(const std::wstring& w)
{
    if (w.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

std::string Json(const std::wstring& w)
{
    std::string out = "\"";
    for (unsigned char c : Utf8(w)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

// Raw bytes to stdout: the CRT's text mode would turn \n into \r\n.
void Emit(const std::string& line)
{
    std::string s = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), (DWORD)s.size(), &written, nullptr);
}

std::wstring WindowText(HWND h)
{
    int n = GetWindowTextLengthW(h);
    std::wstring s(n + 1, L'\0');
    n = GetWindowTextW(h, &s[0], n + 1);
    s.resize(n > 0 ? n : 0);
    return s;
}

std::wstring ClassOf(HWND h)
{
    wchar_t buf[256];
    int n = GetClassNameW(h, buf, 256);
    return std::wstring(buf, n > 0 ? n : 0);
}

std::wstring ImageOf(DWORD pid)
{
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p)
        return {};
    wchar_t buf[MAX_PATH * 2];
    DWORD n = MAX_PATH * 2;
    std::wstring out;
    if (QueryFullProcessImageNameW(p, 0, buf, &n)) {
        out.assign(buf, n);
        size_t slash = out.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            out = out.substr(slash + 1);
    }
    CloseHandle(p);
    return out;
}

// The message is long enough to outgrow any fixed buffer; grow until it fits.
std::wstring MessageOf(HWND box)
{
    HWND item = GetDlgItem(box, kMessageId);
    int hint = item ? GetWindowTextLengthW(item) : 0;
    for (int size = hint + 64;; size *= 2) {
        std::wstring s(size, L'\0');
        UINT n = GetDlgItemTextW(box, kMessageId, &s[0], size);
        if ((int)n < size - 1) {
            s.resize(n);
            return s;
        }
    }
}

BOOL CALLBACK CollectButton(HWND child, LPARAM param)
{
    if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0) {
        auto* out = reinterpret_cast<std::vector<Button>*>(param);
        out->push_back(
            {child, GetDlgCtrlID(child), WindowText(child), IsWindowVisible(child) != FALSE});
    }
    return TRUE;
}

Box Describe(HWND h)
{
    Box b{};
    b.hwnd = h;
    b.tid = GetWindowThreadProcessId(h, &b.pid);
    b.image = ImageOf(b.pid);
    b.caption = WindowText(h);
    b.text = MessageOf(h);
    EnumChildWindows(h, CollectButton, reinterpret_cast<LPARAM>(&b.buttons));
    // The icon control exists in every box; only a box with an icon has an image in it.
    HWND icon = GetDlgItem(h, kIconId);
    DWORD_PTR image = 0;
    if (icon && IsWindowVisible(icon))
        SendMessageTimeoutW(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &image);
    b.icon = image != 0;
    b.topmost = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    b.owner = GetWindow(h, GW_OWNER);
    GetWindowRect(h, &b.rect);
    return b;
}

std::string BoxJson(const Box& b)
{
    std::string s = "{\"hwnd\":" + std::to_string((unsigned long)(ULONG_PTR)b.hwnd);
    s += ",\"pid\":" + std::to_string(b.pid);
    s += ",\"tid\":" + std::to_string(b.tid);
    s += ",\"image\":" + Json(b.image);
    s += ",\"caption\":" + Json(b.caption);
    s += ",\"text\":" + Json(b.text);
    s += ",\"buttons\":[";
    for (size_t i = 0; i < b.buttons.size(); ++i) {
        if (i)
            s += ",";
        s += "{\"hwnd\":" + std::to_string((unsigned long)(ULONG_PTR)b.buttons[i].hwnd) +
             ",\"id\":" + std::to_string(b.buttons[i].id) + ",\"text\":" + Json(b.buttons[i].text) +
             ",\"visible\":" + (b.buttons[i].visible ? "true" : "false") + "}";
    }
    s += "],\"icon\":";
    s += b.icon ? "true" : "false";
    s += ",\"topmost\":";
    s += b.topmost ? "true" : "false";
    s += ",\"owner\":" + std::to_string((unsigned long)(ULONG_PTR)b.owner);
    s += ",\"rect\":[" + std::to_string(b.rect.left) + "," + std::to_string(b.rect.top) + "," +
         std::to_string(b.rect.right) + "," + std::to_string(b.rect.bottom) + "]";
    return s + "}";
}

struct Scan {
    const Filter* filter;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectBox(HWND h, LPARAM param)
{
    auto* scan = reinterpret_cast<Scan*>(param);
    if (!IsWindowVisible(h) || ClassOf(h) != L"#32770")
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (scan->filter->pid && pid != scan->filter->pid)
        return TRUE;
    if (!scan->filter->image.empty() &&
        _wcsicmp(ImageOf(pid).c_str(), scan->filter->image.c_str()) != 0)
        return TRUE;
    scan->found.push_back(h);
    return TRUE;
}

std::vector<HWND> FindBoxes(const Filter& f)
{
    Scan scan{&f, {}};
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&scan));
    return scan.found;
}

// Another desktop's windows are only listed from a thread attached to it. The desktop may
// not exist yet when its program is still starting: keep trying until the time limit.
bool JoinDesktop(const std::wstring& name, double timeout)
{
    if (name.empty())
        return true;
    const ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(timeout * 1000);
    for (;;) {
        HDESK desk = OpenDesktopW(name.c_str(), 0, FALSE, GENERIC_ALL);
        if (desk && SetThreadDesktop(desk))
            return true;
        if (desk)
            CloseDesktop(desk);
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(100);
    }
}

std::string BoxesJson(const std::vector<HWND>& boxes)
{
    std::string s = "[";
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (i)
            s += ",";
        s += BoxJson(Describe(boxes[i]));
    }
    return s + "]";
}

struct Args {
    Filter filter;
    double timeout = 10;
    int count = 1;
    int settle_ms = 0;
    bool press = false;
    WPARAM command = IDOK;  // the button that --press and press click
    HWND hwnd = nullptr;
    std::vector<std::wstring> faces;
};

bool Parse(int argc, wchar_t** argv, Args& a)
{
    for (int i = 2; i < argc; ++i) {
        std::wstring k = argv[i];
        if (k == L"--press") {
            a.press = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const wchar_t* v = argv[++i];
        if (k == L"--pid")
            a.filter.pid = wcstoul(v, nullptr, 10);
        else if (k == L"--image")
            a.filter.image = v;
        else if (k == L"--desktop")
            a.filter.desktop = v;
        else if (k == L"--timeout")
            a.timeout = wcstod(v, nullptr);
        else if (k == L"--count")
            a.count = _wtoi(v);
        else if (k == L"--settle")
            a.settle_ms = _wtoi(v);
        else if (k == L"--command")
            a.command = wcstoul(v, nullptr, 10);
        else if (k == L"--hwnd")
            a.hwnd = (HWND)(ULONG_PTR)wcstoul(v, nullptr, 10);
        else if (k == L"--face")
            a.faces.push_back(v);
        else
            return false;
    }
    return true;
}

int Wait(const Args& a)
{
    const ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(a.timeout * 1000);
    std::vector<HWND> boxes = FindBoxes(a.filter);
    while ((int)boxes.size() < a.count && GetTickCount64() < deadline) {
        Sleep(50);
        boxes = FindBoxes(a.filter);
    }
    const bool enough = (int)boxes.size() >= a.count;
    if (enough && a.settle_ms > 0) {
        // Give a late extra box the chance to show up before the list is final.
        Sleep(a.settle_ms);
        boxes = FindBoxes(a.filter);
    }
    Emit("{\"timed_out\":" + std::string(enough ? "false" : "true") +
         ",\"boxes\":" + BoxesJson(boxes) + "}");
    if (a.press)
        for (HWND h : boxes)
            PostMessageW(h, WM_COMMAND, a.command, 0);
    return enough ? 0 : 2;
}

int Press(const Args& a)
{
    if (!a.hwnd || !IsWindow(a.hwnd)) {
        Emit("{\"pressed\":false,\"gone\":true}");
        return 2;
    }
    BOOL posted = PostMessageW(a.hwnd, WM_COMMAND, a.command, 0);
    const ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(a.timeout * 1000);
    while (IsWindow(a.hwnd) && GetTickCount64() < deadline)
        Sleep(20);
    const bool gone = !IsWindow(a.hwnd);
    Emit(std::string("{\"pressed\":") + (posted ? "true" : "false") +
         ",\"gone\":" + (gone ? "true" : "false") + "}");
    return posted && gone ? 0 : 2;
}

// The face a font of this name is realised with: the name itself only when it is installed.
std::wstring RealisedFace(const LOGFONTW& wanted)
{
    HFONT font = CreateFontIndirectW(&wanted);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = L"";
    int n = GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return std::wstring(face, n > 0 ? wcsnlen(face, LF_FACESIZE) : 0);
}

int Faces(const Args& a)
{
    constexpr LONG kProbeHeight = -11;  // 8 points at 96 dots per inch, as in a message box
    std::string s = "{\"faces\":{";
    for (size_t i = 0; i < a.faces.size(); ++i) {
        LOGFONTW wanted{};
        wanted.lfHeight = kProbeHeight;
        wanted.lfCharSet = DEFAULT_CHARSET;
        wcsncpy(wanted.lfFaceName, a.faces[i].c_str(), LF_FACESIZE - 1);
        s += (i ? "," : "") + Json(a.faces[i]) + ":" + Json(RealisedFace(wanted));
    }
    // The message box draws its text with the message font of the non-client metrics.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    s += "},\"message_font\":" + Json(metrics.lfMessageFont.lfFaceName) +
         ",\"message_face\":" + Json(RealisedFace(metrics.lfMessageFont)) + "}";
    Emit(s);
    return 0;
}

// Only a button of the common controls 6 answers BCM_GETIDEALSIZE. Its SIZE must live in the
// button's process, since the message carries a pointer that is not translated between processes.
int IdealSize(const Args& a)
{
    constexpr UINT kGetIdealSize = 0x1601;  // BCM_GETIDEALSIZE
    HWND button = a.hwnd ? GetDlgItem(a.hwnd, IDOK) : nullptr;
    DWORD pid = 0;
    if (!button || !GetWindowThreadProcessId(button, &pid)) {
        Emit("{\"error\":\"no OK button in that box\"}");
        return 2;
    }
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    void* remote = process ? VirtualAllocEx(process, nullptr, sizeof(SIZE),
                                            MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                           : nullptr;
    if (!remote) {
        Emit("{\"error\":\"cannot reserve memory in the box's process\"}");
        if (process)
            CloseHandle(process);
        return 1;
    }
    DWORD_PTR answer = 0;
    LRESULT sent = SendMessageTimeoutW(button, kGetIdealSize, 0, (LPARAM)remote, SMTO_ABORTIFHUNG,
                                       5000, &answer);
    SIZE size{};
    SIZE_T read = 0;
    const bool got =
        ReadProcessMemory(process, remote, &size, sizeof size, &read) && read == sizeof size;
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    if (!sent || !got) {
        Emit("{\"error\":\"" +
             std::string(!sent ? "no answer from the button" : "cannot read the size") + "\"}");
        return 1;
    }
    Emit("{\"answer\":" + std::to_string((unsigned long)answer) + ",\"size\":[" +
         std::to_string(size.cx) + "," + std::to_string(size.cy) + "]}");
    return 0;
}

std::string RectJson(const RECT& r)
{
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
}

RECT OffsetBy(RECT r, POINT by)
{
    OffsetRect(&r, by.x, by.y);
    return r;
}

// Read as a per-monitor-aware program: the rectangles are in the screen's pixels whatever the
// box's own awareness, and GetDpiForWindow tells the DPI the box is laid out for (96 when the
// system stretches it). Both functions are looked up, as older systems lack them.
int Dpi(const Args& a)
{
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using GetDpi = UINT(WINAPI*)(HWND);
    const auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    const auto getDpi = reinterpret_cast<GetDpi>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDpiForWindow")));
    const bool aware =
        setContext != nullptr && setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    HWND text = a.hwnd ? GetDlgItem(a.hwnd, kMessageId) : nullptr;
    RECT box{}, client{}, message{};
    POINT origin{};
    if (!text || !GetWindowRect(a.hwnd, &box) || !GetWindowRect(text, &message) ||
        !GetClientRect(a.hwnd, &client) || !ClientToScreen(a.hwnd, &origin)) {
        Emit("{\"error\":\"no such box\"}");
        return 2;
    }
    Emit("{\"aware\":" + std::string(aware ? "true" : "false") +
         ",\"dpi\":" + std::to_string(getDpi ? getDpi(a.hwnd) : 0) + ",\"rect\":" + RectJson(box) +
         ",\"client_rect\":" + RectJson(OffsetBy(client, origin)) +
         ",\"text_rect\":" + RectJson(message) + "}");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fputs("usage: box_reader acp|list|wait|press|faces|ideal|dpi [options]\n", stderr);
        return 1;
    }
    std::wstring cmd = argv[1];
    Args a;
    if (!Parse(argc, argv, a)) {
        std::fputs("box_reader: bad arguments\n", stderr);
        return 1;
    }
    if (!JoinDesktop(a.filter.desktop, a.timeout)) {
        std::fputs("box_reader: cannot attach to that desktop\n", stderr);
        return 1;
    }
    if (cmd == L"acp") {
        Emit("{\"acp\":" + std::to_string(GetACP()) + ",\"oemcp\":" + std::to_string(GetOEMCP()) +
             "}");
        return 0;
    }
    if (cmd == L"list") {
        Emit("{\"timed_out\":false,\"boxes\":" + BoxesJson(FindBoxes(a.filter)) + "}");
        return 0;
    }
    if (cmd == L"wait")
        return Wait(a);
    if (cmd == L"press")
        return Press(a);
    if (cmd == L"faces")
        return Faces(a);
    if (cmd == L"ideal")
        return IdealSize(a);
    if (cmd == L"dpi")
        return Dpi(a);
    std::fputs("box_reader: unknown command\n", stderr);
    return 1;
}

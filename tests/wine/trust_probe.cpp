// Test helper run under Wine: asks WinVerifyTrust about each file named on the command line and
// prints its answer, one line per file: "0x<HRESULT> <path>" (0x00000000: signed and intact).
#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cwchar>

namespace {

LONG verify(const wchar_t* path)
{
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;

    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG answer = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return answer;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::wprintf(L"0x%08lX %ls\n", static_cast<unsigned long>(verify(argv[i])), argv[i]);
    }
    return argc > 1 ? 0 : 1;
}

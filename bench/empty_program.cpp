// The baseline of the start-up benchmark: the least a Windows program can be, an entry point
// that only ends the process, linked like the real one (same toolchain, KERNEL32.dll only).
#include <windows.h>

extern "C" [[noreturn]] void WINAPI Start()
{
    ExitProcess(0);
}

// The baseline of the start-up benchmark: a Windows program that does nothing, built like the
// real one.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}

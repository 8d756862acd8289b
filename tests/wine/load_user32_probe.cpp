// Test helper run under Wine: loads "user32.dll" by its bare name, through the search order that
// also looks beside the program. Exit status 0 if something was loaded, 1 if not.
#include <windows.h>

int main()
{
    return LoadLibraryA("user32.dll") != nullptr ? 0 : 1;
}

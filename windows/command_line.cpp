// Finds the arguments in a command line the way Windows' own start-up does for WinMain.
#include "command_line.h"

namespace {

constexpr char Quote = '"';

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

char* SkipProgramName(char* commandLine)
{
    char* at = commandLine;
    if (*at == Quote) {
        // Blanks inside the quotes belong to the name; an unclosed quote takes the whole line.
        ++at;
        while (*at != '\0' && *at != Quote)
            ++at;
        if (*at == Quote)
            ++at;
    } else {
        while (*at != '\0' && !IsBlank(*at))
            ++at;
    }
    while (IsBlank(*at))
        ++at;
    return at;
}

// The part of a process's command line that WinMain receives: what follows the program's name.
#pragma once

// Returns the tail of `commandLine` after the program's name and the blanks that follow it,
// by Windows' rules: a name that opens with a double quote ends at the closing quote, any
// other at the first space or tab. Never reads past the terminating NUL.
char* SkipProgramName(char* commandLine);

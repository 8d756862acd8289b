// The notice box drawn in a terminal, where there is no desktop to show a dialog on.
#pragma once

// Writes the caption, underlined as a title bar, the text and an OK button to standard
// output, both texts turned from Windows-1250 into UTF-8, then waits for one line on standard
// input (or its end). Returns false, at once, when the box could not be written.
bool ShowTerminalBox(const char* text, const char* caption);

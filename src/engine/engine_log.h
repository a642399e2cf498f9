// The engine's diagnostic log: one line per message, appended to
// "kordo_log.txt" in the working directory. The file is opened and closed for
// every line so that each line is on disk at once, even if the program dies.
#pragma once

#include <cstdint>

// Every call site tests this first; nothing in the engine turns it on.
extern std::uint8_t g_logEnabled;
// Makes the next WriteLog start the file afresh; cleared by that call.
extern std::uint8_t g_logTruncate;

// Writes the text and a newline. A file that cannot be opened drops the line.
void WriteLog(const char* text);

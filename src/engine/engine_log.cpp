/*
 * Opens, prints and closes on each call; a failed open returns early and keeps the truncate
 * request pending.
 */
#include "engine/engine_log.h"

#include <cstdio>

std::uint8_t g_logEnabled = 0;
std::uint8_t g_logTruncate = 0;

void WriteLog(const char* text) {
    std::FILE* file = std::fopen("kordo_log.txt", g_logTruncate ? "w" : "a");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", text != nullptr ? text : "");
    std::fclose(file);
    g_logTruncate = 0;
}

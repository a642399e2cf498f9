#include "model/model_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

bool ReadModelFile(const char* fileName, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (fileName == nullptr) return false;
    // A named pipe would block the open until a writer comes, a device might
    // never end: only regular files are read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return false;
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) return false;
    bool ok = true;
    uint8_t chunk[1 << 16];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (bytes.size() + got > kMaxModelFileBytes) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    if (!ok) bytes.clear();
    return ok;
}

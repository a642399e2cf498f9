// Replays a fuzz target's committed corpus: every file of the folder given on the
// command line goes through LLVMFuzzerTestOneInput once. A crash or sanitizer report
// fails the test, and so does a missing folder or one without inputs: a target whose
// corpus was renamed or lost would otherwise replay nothing and pass.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(argv[1], error)) {
        std::fprintf(stderr, "no corpus folder at %s\n", argv[1]);
        return 1;
    }
    int count = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++count;
    }
    if (count == 0) {
        std::fprintf(stderr, "no inputs in the corpus folder %s\n", argv[1]);
        return 1;
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}

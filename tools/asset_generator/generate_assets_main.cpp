// generate_assets <folder>: writes the demo's images and feather model into the
// folder, the same bytes on every run.
#include <cstdio>
#include <string>

#include "asset_set.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!assets::WriteAssets(argv[1], error)) {
        std::fprintf(stderr, "generate_assets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

/*
 * Builds the data files in memory with the painters, the PNG encoder and the model writer, then
 * writes them into a folder one by one, stopping at the first failure.
 */
#include "asset_set.h"

#include <cstdio>

#include "feather_model.h"
#include "painters.h"

namespace assets {

std::vector<AssetFile> BuildAssets() {
    std::vector<AssetFile> files;
    files.push_back({"wexa.png", EncodePng(PaintFeatherColour())});
    files.push_back({"bump.png", EncodePng(PaintFeatherHeight())});
    files.push_back({"phong.png", EncodePng(PaintHighlight())});
    files.push_back({"fond.png", EncodePng(PaintBackdrop())});
    files.push_back({"plume.3d", WriteFeatherModel()});
    return files;
}

bool WriteAssets(const std::string& folder, std::string& error) {
    for (const AssetFile& file : BuildAssets()) {
        const std::string path = folder + "/" + file.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            error = "cannot create " + path;
            return false;
        }
        const size_t written = std::fwrite(file.bytes.data(), 1, file.bytes.size(), f);
        // fclose runs before the checks so that the file is closed either way, and its result
        // counts because buffered bytes may fail to be written only then.
        const bool closed = std::fclose(f) == 0;
        if (written != file.bytes.size() || !closed) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace assets

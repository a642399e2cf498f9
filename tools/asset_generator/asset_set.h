// The demo's data files, by name, and writing them into a folder.
#pragma once

#include <string>
#include <vector>

#include "byte_buffer.h"

namespace assets {

struct AssetFile {
    std::string name;  // file name inside the data folder
    ByteBuffer bytes;
};

// All five files, in a fixed order: wexa.png, bump.png, phong.png, fond.png, plume.3d.
std::vector<AssetFile> BuildAssets();

// Writes every file into `folder` (which must exist). On failure returns false
// and puts the reason into `error`.
bool WriteAssets(const std::string& folder, std::string& error);

}  // namespace assets

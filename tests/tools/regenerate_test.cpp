// Regenerating the data files writes exactly the committed bytes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "asset_generator/asset_set.h"
#include "tools/png_chunks.h"

namespace assets_test {
namespace {

namespace fs = std::filesystem;

TEST(AssetGenerator, RegeneratingWritesTheCommittedBytes) {
    std::string pattern = (fs::temp_directory_path() / "wexa_assets_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name only after this
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    std::string error;
    ASSERT_TRUE(assets::WriteAssets(folder.string(), error)) << error;
    for (const char* name : {"wexa.png", "bump.png", "phong.png", "fond.png", "plume.3d"}) {
        SCOPED_TRACE(name);
        const Bytes fresh = ReadFileBytes((folder / name).string());
        const Bytes committed = ReadFileBytes(std::string("data/") + name);
        // A missing file reads as empty, so this keeps two unreadable files from counting as
        // equal.
        ASSERT_FALSE(committed.empty());
        EXPECT_TRUE(fresh == committed)
            << "data/" << name << " differs from what the generator writes; "
            << "rerun the regenerate_assets target";
    }
    fs::remove_all(folder);
}

TEST(AssetGenerator, ReportsAFolderItCannotWriteInto) {
    std::string error;
    // WriteAssets creates no folders, so opening the first file fails and the error reads "cannot
    // create no-such-folder/for/assets/wexa.png".
    EXPECT_FALSE(assets::WriteAssets("no-such-folder/for/assets", error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos);
}

}  // namespace
}  // namespace assets_test

// A scratch copy of the demo's data folder, made the working directory for one
// test, so that a test can remove or replace the files the set-up reads.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_generator/png_writer.h"
#include "model/model_file_writer.h"

class DataFolder {
public:
    // Copies data/ of the current directory (the repository's root).
    DataFolder() {
        original_ = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "wexa_demo_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        std::filesystem::copy(original_ / "data", root_ / "data");
        std::filesystem::current_path(root_);
    }
    ~DataFolder() {
        std::filesystem::current_path(original_);
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    bool ok() const { return !root_.empty(); }

    void Remove(const std::string& name) { std::filesystem::remove(root_ / "data" / name); }

    bool Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return model_writer::WriteFile((root_ / "data" / name).string(), bytes);
    }

    bool WritePng(const std::string& name, const assets::Image& image) {
        return Write(name, assets::EncodePng(image));
    }

private:
    std::filesystem::path original_;
    std::filesystem::path root_;
};

#pragma once
// Helpers of the render tests: a temporary folder and the artefact folder for screenshots.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace hf::test {

// A fresh folder under the system temp folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("hf-render-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // Writes text to a file below the folder (creating sub-folders).
    void Write(const std::string& rel, const std::string& text) const {
        const auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

// Where screenshots of the tests are kept (created on first use).
inline std::string ArtifactPath(const std::string& file) {
    const std::filesystem::path dir = HF_TEST_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    return (dir / file).string();
}

}  // namespace hf::test

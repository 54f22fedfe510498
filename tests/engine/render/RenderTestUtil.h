#pragma once
// Helpers of the render tests: a temporary folder and the artefact folder for screenshots.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace hf::test {

// A fresh folder under the system temp folder, removed with the object.
// Writes text to a file below folder (creating sub-folders).
inline void WriteBelow(const std::filesystem::path& folder, const std::string& rel,
                       const std::string& text) {
    const auto p = folder / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Where screenshots of the tests are kept (created on first use).
inline std::string ArtifactPath(const std::string& file) {
    const std::filesystem::path dir = HF_TEST_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    return (dir / file).string();
}

}  // namespace hf::test

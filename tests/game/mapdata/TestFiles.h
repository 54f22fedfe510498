#pragma once
// Reads the hand-written map files kept beside these tests.

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace hf::mapdata::test {

inline std::string ReadTestFile(const std::string& name) {
    std::ifstream in(std::string(HF_MAPDATA_TEST_DATA) + "/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing test file " + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace hf::mapdata::test

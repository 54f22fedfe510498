// The hollowfen client run as a program: a map played alone from the command line, the pictures
// it saves, and the refusal to open a window where there is no display.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Image.h"

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace hf {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::ReadFile;
using testing::RunClient;
using testing::TempDir;

class ClientCommandLine : public ::testing::Test {
protected:
    // Runs the client with `args` and the data folder of this test; `video` is the video driver
    // asked for ("" asks for none, as on a desktop).
    Outcome Client(std::vector<std::string> args, const std::string& video = "dummy") {
        return RunClient(HF_CLIENT_EXE, std::move(args), dir.path() / "data", dir.path(),
                         "run" + std::to_string(runs++), video);
    }

    // A copy of the built-in house whose map id is `id`.
    fs::path HouseCopy(const fs::path& file, const std::string& id) {
        std::string text = ReadFile(fs::path(HF_ASSETS_DIR) / "maps" / "hollowfen-house.json");
        const std::string key = R"("mapID": "hollowfen-house")";
        const std::size_t at = text.find(key);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            text.replace(at, key.size(), R"("mapID": ")" + id + "\"");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return file;
    }

    TempDir dir{"client-cli"};
    int runs = 0;
};

// A played map fills the picture round the survivor, whom the camera follows: most pixels are
// the map's, not the empty background, and the middle holds the character's bright head and hands
// (a still view of the map has no one there).
void ExpectAPlayedMap(const Image& img) {
    ASSERT_EQ(img.Width(), 1280);
    ASSERT_EQ(img.Height(), 720);
    int map = 0;
    for (const Rgba8 c : img.Pixels()) {
        if (c.r + c.g + c.b > 30)
            ++map;
    }
    EXPECT_GT(map, img.Width() * img.Height() / 2);
    int bright = 0;
    for (int y = 360 - 30; y < 360 + 30; ++y) {
        for (int x = 640 - 30; x < 640 + 30; ++x) {
            const Rgba8 c = img.At(x, y);
            if (0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 120)
                ++bright;
        }
    }
    EXPECT_GE(bright, 20) << "no character in the middle of the picture";
}

TEST_F(ClientCommandLine, HeadlessLoadMapPlaysItAndSavesWhatTheCameraSees) {
    const fs::path shot = dir.path() / "house.png";
    const Outcome r = Client({"--headless", "--load-map", "HOLLOWFEN-HOUSE", "--frames", "100",
                              "--screenshot", shot.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("LOADING WORLD: OK"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HOLLOWFEN: PLAYING hollowfen-house AS "), std::string::npos) << r.err;
    ExpectAPlayedMap(Image::LoadFile(shot.string()));
}

TEST_F(ClientCommandLine, WindowedLoadMapSpawnsTheCharacterAndPlays) {
    // The same in a window (SDL's dummy video driver): the map is played, not shown still.
    const fs::path shot = dir.path() / "window.png";
    const Outcome r = Client({"--load-map", "hollowfen-house", "--frames", "100", "--screenshot",
                              shot.string(), "--in-process-services"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("HOLLOWFEN: PLAYING hollowfen-house AS "), std::string::npos) << r.err;
    ExpectAPlayedMap(Image::LoadFile(shot.string()));
}

TEST_F(ClientCommandLine, LoadMapTakesMapFilesAndTheMapsOfTheMapList) {
    // A file anywhere, an editor map by its id, and the built-in map's own file.
    const fs::path file = HouseCopy(dir.path() / "elsewhere" / "copy.json", "house-copy");
    HouseCopy(dir.path() / "data" / "map-editor" / "mine.json", "my-house");
    const fs::path builtIn = fs::path(HF_ASSETS_DIR) / "maps" / "hollowfen-house.json";
    const std::vector<std::pair<std::string, std::string>> cases{
        {file.string(), "house-copy"},
        {"my-house", "my-house"},
        {builtIn.string(), "hollowfen-house"},
    };
    for (const auto& [map, id] : cases) {
        const Outcome r = Client({"--headless", "--load-map", map, "--frames", "400"});
        EXPECT_EQ(r.code, 0) << map << "\n" << r.err;
        EXPECT_NE(r.err.find("HOLLOWFEN: PLAYING " + id + " AS "), std::string::npos) << map << "\n"
                                                                                      << r.err;
    }
}

TEST_F(ClientCommandLine, MapsThatCannotBePlayedFailWithAReason) {
    const fs::path broken = dir.path() / "broken.json";
    std::ofstream(broken) << "{ not a map";
    // Another map with the id of the built-in one: a room would name the wrong map.
    const fs::path twin = HouseCopy(dir.path() / "twin.json", "hollowfen-house");
    std::ofstream(twin, std::ios::app) << "\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {broken.string(), "hollowfen: cannot read the map file "},
        {twin.string(), "has the id 'hollowfen-house' of another listed map"},
        {(dir.path() / "missing.json").string(), "is neither in the map list nor a map file"},
    };
    for (const auto& [map, why] : cases) {
        const Outcome r = Client({"--headless", "--load-map", map, "--frames", "5"});
        EXPECT_EQ(r.code, 1) << map;
        EXPECT_NE(r.err.find(why), std::string::npos) << map << "\n" << r.err;
    }
}

TEST_F(ClientCommandLine, AnEmptyMapIsABadArgument) {
    const Outcome r = Client({"--load-map", "", "--frames", "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--load-map: needs a map id or a map file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
}

TEST_F(ClientCommandLine, DemoScreenshotShowsLampsLightingTheirRooms) {
    const fs::path shot = dir.path() / "demo.png";
    const Outcome r =
        Client({"--headless", "--demo", "render", "--frames", "20", "--screenshot", shot.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const Image img = Image::LoadFile(shot.string());
    ASSERT_EQ(img.Width(), 1280);
    ASSERT_EQ(img.Height(), 720);
    // Round the middle lamp (world 0.6, 3.9 at 64 pixels a tile) against the whole picture.
    const double nearLamp = img.MeanLuma(678 - 40, 110 - 40, 678 + 40, 110 + 40);
    EXPECT_GT(nearLamp, 60.0);
    EXPECT_GT(nearLamp, 2.0 * img.MeanLuma(0, 0, 1280, 720));
}

TEST_F(ClientCommandLine, AWindowWithoutADisplayIsRefusedAtOnce) {
    // No display and no driver asked for: SDL would fall back to an invisible window.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const std::vector<std::vector<std::string>> cases{
        {"--host", "crypt"},
        {"--join", "crypt"},
        {"--load-map", "hollowfen-house"},
        {},
    };
    for (const auto& args : cases) {
        const Outcome r = Client(args, "");
        ASSERT_TRUE(r.code.has_value()) << "still running";
        EXPECT_EQ(*r.code, 1);
        EXPECT_NE(r.err.find("hollowfen: no display to open the window on"), std::string::npos)
            << r.err;
    }
    if (!saved.empty())
        ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace hf

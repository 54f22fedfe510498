/*
 * Drives the hollowfen-map command line tool inside the test process and checks its exit code,
 * standard output and standard error. RunTool hands an argument list to Run and captures both
 * streams. The fixture class gives a test its own scratch directory and the text of a sample map,
 * which Put writes out as input files and Slurp helps to compare with what the tool produced.
 * Expected texts come partly from literals and partly from World and WorldRaw, so a change in
 * either the tool or the map serialisation can break these tests.
 */
#include "tools/mapcli/MapCli.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Image.h"

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"
#include "game/mapdata/TestFiles.h"

namespace hf::mapcli {
namespace {

namespace fs = std::filesystem;
using mapdata::World;
using mapdata::WorldRaw;

struct Result {
    int code;
    std::string out;
    std::string err;
};

// Run writes to string streams instead of the process streams, so its messages can be compared as
// text. The call must finish before the streams are read, hence the separate variable for the
// code.
Result RunTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = Run(args, out, err);
    return {code, out.str(), err.str()};
}

class MapCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs of the binary apart, and the test name keeps the
        // tests of one run apart, so no two share files.
        dir_ = fs::temp_directory_path() /
               ("hf-mapcli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a directory of the same name, since
        // process ids are reused. Its old files would upset the checks that an output does not
        // exist.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fixture_ = mapdata::test::ReadTestFile("fixture.json");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes text into the scratch directory and returns the full path for use as an argument. The
    // stream is a temporary that is flushed and closed at the end of its statement, so the file is
    // complete on return. Using a name twice replaces the earlier content.
    std::string Put(const std::string& name, const std::string& text) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Reads raw bytes, whitespace and line ends included, so results can be compared byte for
    // byte. A file that cannot be opened gives an empty string, not an error.
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    // Kept as unparsed text because some tests need the exact bytes, for hashing and for
    // comparison with normalised output.
    std::string fixture_;
};

TEST_F(MapCliTest, UsageErrorsExitTwoWithAUsageLine) {
    // In order: no command, an unknown command, a missing file, one file too many, an unknown
    // option, and an option that info does not take. The file names are made up, so EXIT_USAGE
    // instead of EXIT_ERROR also shows that the arguments are judged before a file is read.
    const std::vector<std::vector<std::string>> cases = {{},
                                                         {"frobnicate", "x.json"},
                                                         {"validate"},
                                                         {"hash", "a", "b"},
                                                         {"validate", "--bogus", "a"},
                                                         {"info", "-o", "x", "a.json"}};
    for (const auto& args : cases) {
        Result r = RunTool(args);
        EXPECT_EQ(r.code, EXIT_USAGE) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("usage: hollowfen-map"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // Help that was asked for is a success and goes to standard output, unlike the usage line
    // after a mistake, which goes to standard error.
    Result help = RunTool({"--help"});
    EXPECT_EQ(help.code, EXIT_OK);
    EXPECT_NE(help.out.find("validate"), std::string::npos);
}

TEST_F(MapCliTest, UnreadableAndBadFilesExitOneWithPathAndReason) {
    // The closing brace is the 16th character and stands where the first array element should
    // begin, which is why the expected message names column 16 and worldData[0].
    std::string bad = Put("bad.json", "{\"worldData\": [}");
    std::string badPacked = Put("bad.map", "{\"mapInfo\":{},\"data\":\"***\"}");
    struct Case {
        std::vector<std::string> args;
        // Only a fragment of the error text, so a case can pin the path and reason without fixing
        // the whole message.
        std::string part;
    };
    const std::vector<Case> cases = {
        {{"validate", (dir_ / "missing.json").string()},
         "cannot read '" + (dir_ / "missing.json").string() + "': No such file or directory"},
        {{"hash", dir_.string()}, "cannot read '" + dir_.string() + "': Is a directory"},
        {{"validate", bad},
         bad + ": expected '{' but found '}' at line 1, column 16 (in worldData[0])"},
        {{"info", bad}, bad + ": expected"},
        {{"normalize", badPacked}, badPacked + ": the packed map's data is not valid base64"},
        {{"pack", bad}, bad + ": expected"},
        {{"unpack", badPacked}, "not valid base64"},
    };
    for (const Case& c : cases) {
        Result r = RunTool(c.args);
        EXPECT_EQ(r.code, EXIT_ERROR) << c.args[0];
        EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
        // A command that fails must not leave partial output, or a caller redirecting it would get
        // a broken file.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(MapCliTest, ValidateSummarisesPlainAndPackedMaps) {
    std::string plain = Put("manor.json", fixture_);
    World w = World::Read(fixture_);
    // The upper-case ending checks that a packed map is accepted whatever the letter case of its
    // extension.
    std::string packed = Put("manor.MAP", WorldRaw::Write(w));
    // Both forms must give the same summary, differing only in the file name at its start.
    for (const std::string& file : {plain, packed}) {
        Result r = RunTool({"validate", file});
        EXPECT_EQ(r.code, EXIT_OK) << r.err;
        EXPECT_EQ(r.out, file +
                             ": ok, \"Hollow Manor — Старый дом\" (id hollow-manor), 2 floors, 14 "
                             "objects, 1 survivor spawn points, 1 enemy spawn points\n");
    }
}

TEST_F(MapCliTest, ValidateRefusesMapsPastTheLimitsAndListsWhatIsWrong) {
    World w = World::Read(fixture_);
    // Two more floors of a size the game refuses, one of them numbered out of turn.
    for (int index : {2, 5}) {
        // The sample map already has floors 0 and 1, so these land at positions 2 and 3 while
        // carrying the indices 2 and 5. Position and index therefore differ for the last one,
        // which gives the gap warning.
        mapdata::Floor f;
        f.index = index;
        f.width = 1638;
        f.height = 1638;
        w.worldData.push_back(f);
    }
    // Index 9 matches none of 0, 1, 2 and 5. The message counts spawn points from one, so element
    // 0 is reported as survivor spawn point 1.
    w.playerSpawnPoints[0].floor = 9;
    // Stairs up on the top floor, found as stairs through the installed templates.
    mapdata::Entity stairs;
    stairs.id = 50;
    stairs.objectName = "stairs up";
    // Position 3 holds the floor with index 5, the highest one, so nothing lies above these
    // stairs.
    w.worldData[3].props.push_back(stairs);
    for (const std::string& file :
         {Put("large.json", World::Write(w)), Put("large.map", WorldRaw::Write(w))}) {
        Result r = RunTool({"validate", file});
        EXPECT_EQ(r.code, EXIT_ERROR) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Comparing the whole text fixes the order of the findings as well as their wording. Three
        // errors and three warnings are listed, but the closing line counts only the errors. The
        // Vent warning comes from the sample map itself, not from the changes made here.
        EXPECT_EQ(r.err,
                  file +
                      ": error: floor 2 is 1638 x 1638 units; a floor is 1 to 80 units wide and "
                      "high\n" +
                      file +
                      ": error: floor 5 is 1638 x 1638 units; a floor is 1 to 80 units wide "
                      "and high\n" +
                      file +
                      ": warning: the floor indices 0, 1, 2, 5 have gaps (expected 0 to 3)\n" +
                      file +
                      ": error: survivor spawn point 1 stands on floor 9, which the map does not "
                      "have\n" +
                      file +
                      ": warning: stairs 'stairs up' (id 50) on floor 5 lead up to no visible "
                      "floor\n" +
                      file +
                      ": warning: 'Vent' (id 10) on floor 0 names the id 20, which no object "
                      "has\n"
                      "hollowfen-map: " +
                      file + ": not a valid map (3 errors)\n");
    }
    // Past the floor count the count alone is reported.
    w.worldData.resize(10'000, w.worldData.back());
    // The added floors are copies of the 1638 x 1638 one, yet no size error may appear: the count
    // is checked first and ends the validation. Otherwise this file would yield thousands of
    // lines.
    std::string many = Put("many.json", World::Write(w));
    Result r = RunTool({"validate", many});
    EXPECT_EQ(r.code, EXIT_ERROR);
    EXPECT_EQ(r.err, many + ": error: the map has 10000 floors; at most 5 are allowed\n" +
                         "hollowfen-map: " + many + ": not a valid map (1 error)\n");
}

// Warnings go to standard error but leave the exit code at EXIT_OK; only errors make validate
// fail.
TEST_F(MapCliTest, ValidateListsWarningsOfAPlayableMapAndSucceeds) {
    std::string plain = Put("manor.json", fixture_);
    Result r = RunTool({"validate", plain});
    EXPECT_EQ(r.code, EXIT_OK);
    EXPECT_EQ(r.err, plain +
                         ": warning: 'Vent' (id 10) on floor 0 names the id 20, which no "
                         "object has\n");
}

TEST_F(MapCliTest, CheckExitsOneWithTheListWhenTheMapCannotBeWon) {
    // One 10 x 10 floor is within the size limits, so the complaints concern what is missing from
    // it. Asking for one generator while placing none triggers the generator problem.
    World w;
    w.mapInfo.mapName = "Empty";
    w.mapInfo.maxGenerators = 1;
    mapdata::Floor f;
    f.width = 10;
    f.height = 10;
    w.worldData.push_back(f);
    const std::string file = Put("empty.json", World::Write(w));
    Result r = RunTool({"check", file});
    EXPECT_EQ(r.code, EXIT_ERROR);
    for (const char* line : {"problem: No survivor spawn point", "problem: No generator placed",
                             "problem: No exit", "the map cannot be played as it is"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << " in\n" << r.err;
}

TEST_F(MapCliTest, HashIsTheMapListHashOfTheText) {
    std::string plain = Put("manor.json", fixture_);
    // A leading byte order mark must not change the hash, so this file and the plain one share one
    // expected value. The last check compares with a fixed digest, which would catch a change in
    // CalculateHash that the other two follow along with.
    std::string bom = Put("bom.json", "\xEF\xBB\xBF" + fixture_);
    std::string expected = World::CalculateHash(fixture_).value() + "\n";
    EXPECT_EQ(RunTool({"hash", plain}).out, expected);
    EXPECT_EQ(RunTool({"hash", bom}).out, expected);
    // Any text hashes, map or not.
    EXPECT_EQ(RunTool({"hash", Put("abc.txt", "abc")}).out, "900150983CD24FB0D6963F7D28E17F72\n");
}

TEST_F(MapCliTest, NormalizeWritesThePlainForm) {
    std::string compact = Put("c.json", R"({"mapInfo":{"jsonAPIVersion":4,"mapName":"C"},"x":1})");
    Result r = RunTool({"normalize", compact});
    ASSERT_EQ(r.code, EXIT_OK) << r.err;
    // The compact input and this one must end up as the same text: the unknown key x is dropped,
    // and stating version 4 gives the same result as stating none.
    World w = World::Read(R"({"mapInfo":{"mapName":"C"}})");
    EXPECT_EQ(r.out, World::Write(w));
    // The sample map is already in plain form, so normalising returns it unchanged. The unpack
    // test relies on this when it compares with the same text.
    EXPECT_EQ(RunTool({"normalize", Put("f.json", fixture_)}).out, fixture_);
}

TEST_F(MapCliTest, PackAndUnpackConvertBothWays) {
    std::string plain = Put("manor.json", fixture_);
    fs::path packedPath = dir_ / "manor.map";
    Result packed = RunTool({"pack", plain, "-o", packedPath.string()});
    ASSERT_EQ(packed.code, EXIT_OK) << packed.err;
    EXPECT_TRUE(packed.out.empty());
    std::string packedText = Slurp(packedPath);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The map info stays readable as indented JSON, while the rest sits in the data string.
    EXPECT_EQ(packedText.rfind("{\n  \"mapInfo\": {\n", 0), 0u);
    EXPECT_NE(packedText.find("\n  \"data\": \""), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "manor.map.tmp"));

    Result unpacked = RunTool({"unpack", packedPath.string()});
    ASSERT_EQ(unpacked.code, EXIT_OK) << unpacked.err;
    EXPECT_EQ(unpacked.out, fixture_);

    Result toStdout = RunTool({"pack", plain});
    EXPECT_EQ(toStdout.out, packedText);

    // Missing parent directories are not created; the write fails with EXIT_ERROR.
    Result noDir = RunTool({"pack", plain, "-o", (dir_ / "no" / "such" / "x.map").string()});
    EXPECT_EQ(noDir.code, EXIT_ERROR);
    EXPECT_NE(noDir.err.find("cannot write"), std::string::npos);
}

TEST_F(MapCliTest, InfoDescribesFloorsSpawnsAndGenerators) {
    Result r = RunTool({"info", Put("manor.json", fixture_)});
    ASSERT_EQ(r.code, EXIT_OK) << r.err;
    for (const char* line :
         {"name: Hollow Manor — Старый дом\n", "id: hollow-manor\n", "generators required: 3\n",
          "floors: 2\n", "  floor 0: 7 x 5, 14 objects\n", "  floor 1: 10 x 8, 0 objects, hidden\n",
          "survivor spawn points: 1\n", "enemy spawn points: 1\n",
          "  Pig Killer on floor 1, spawn type 1, id 30\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("hash: " + World::CalculateHash(fixture_).value()), std::string::npos);
}

TEST_F(MapCliTest, EveryBuiltInMapPassesEachCommand) {
    // A set but empty variable counts as unset and falls back to the compiled-in directory.
    const char* env = std::getenv("HF_ASSETS_DIR");
    fs::path maps = fs::path(env && *env ? env : HF_ASSETS_DIR) / "maps";
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code overload a missing directory gives an empty range instead of an
    // exception, so the test reaches the skip below.
    for (const auto& entry : fs::directory_iterator(maps, ec))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    if (files.empty())
        GTEST_SKIP() << "no built-in maps in " << maps;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        Result validated = RunTool({"validate", file.string()});
        EXPECT_EQ(validated.code, EXIT_OK);
        EXPECT_EQ(validated.err, "") << "a built-in map has no findings";
        EXPECT_EQ(RunTool({"info", file.string()}).code, EXIT_OK);
        Result checked = RunTool({"check", file.string()});
        EXPECT_EQ(checked.code, EXIT_OK) << checked.err;
        EXPECT_NE(checked.out.find(": playable"), std::string::npos) << checked.out;
        Result normalized = RunTool({"normalize", file.string()});
        // An assertion, because the comparisons below all build on this text; a failure ends the
        // test for the remaining maps too.
        ASSERT_EQ(normalized.code, EXIT_OK) << normalized.err;
        // The plain form is stable, and packing keeps everything but the map info's layout.
        std::string plain = Put("plain.json", normalized.out);
        EXPECT_EQ(RunTool({"normalize", plain}).out, normalized.out);
        // The same name serves every map, so from the second one on, pack also has to replace an
        // existing file.
        fs::path packed = dir_ / "packed.map";
        ASSERT_EQ(RunTool({"pack", file.string(), "-o", packed.string()}).code, EXIT_OK);
        EXPECT_EQ(RunTool({"unpack", packed.string()}).out, normalized.out);
        std::string text = Slurp(file);
        // CalculateHash is given the text without the byte order mark, since the hash command
        // leaves it out as well.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        EXPECT_EQ(RunTool({"hash", file.string()}).out, World::CalculateHash(text).value() + "\n");
    }
}

TEST_F(MapCliTest, ThumbnailWritesTheGroundFloorAsASquarePng) {
    // The built-in house: 30 x 22 with walls, so the picture shows wall pixels on its floor.
    const fs::path house = fs::path(HF_ASSETS_DIR) / "maps" / "hollowfen-house.json";
    if (!fs::exists(house))
        GTEST_SKIP() << "no built-in house map";
    const fs::path png = dir_ / "house.png";
    Result r = RunTool({"thumbnail", house.string(), "-o", png.string(), "--size", "96"});
    ASSERT_EQ(r.code, EXIT_OK) << r.err;
    EXPECT_NE(r.out.find("96 x 96"), std::string::npos) << r.out;
    const Image img = Image::LoadFile(png.string());
    ASSERT_EQ(img.Width(), 96);
    // The picture is square although the floor is not. The longer side sets the scale: 96 / 30 =
    // 3.2 pixels per unit, so 22 units take about 70 rows, leaving roughly 13 clear rows above and
    // below when centred.
    ASSERT_EQ(img.Height(), 96);
    // 30 x 22 in 96 pixels: the rows above and below the floor are clear, its middle is not.
    EXPECT_EQ(img.At(48, 2).a, 0) << "above the floor";
    EXPECT_EQ(img.At(48, 93).a, 0) << "below the floor";
    int opaque = 0, light = 0;
    // Rows 20 to 75 lie well inside the floor's rows, away from its edges, where rounding could
    // leave a pixel partly clear.
    for (int y = 20; y < 76; ++y) {
        for (int x = 0; x < 96; ++x) {
            const Rgba8 p = img.At(x, y);
            opaque += p.a == 255 ? 1 : 0;
            light += p.r > 200 && p.g > 200 ? 1 : 0;
        }
    }
    // 56 rows of 96 pixels make 5376, and each must be fully opaque, so the floor also has to
    // reach both side edges.
    EXPECT_EQ(opaque, 56 * 96) << "the floor covers the middle rows";
    EXPECT_GT(light, 200) << "walls are drawn";
    EXPECT_FALSE(fs::exists(dir_ / "house.png.tmp")) << "written through a temporary file";
}

TEST_F(MapCliTest, ThumbnailFailuresAndTheirExitCodes) {
    const std::string good = Put("good.json", fixture_);
    const std::string bad = Put("bad.json", "{ not a map");
    // Only a path; the file must not exist until the successful run after the loop, because the
    // loop checks for its absence after each failure.
    const std::string out = (dir_ / "t.png").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // Bad arguments, such as no output or size 0, give EXIT_USAGE even with a good map, while
    // trouble with reading, parsing or writing files gives EXIT_ERROR.
    const std::vector<Case> cases = {
        {"a map that fails to parse", {"thumbnail", bad, "-o", out}, EXIT_ERROR, "bad.json"},
        {"a missing file",
         {"thumbnail", (dir_ / "none.json").string(), "-o", out},
         EXIT_ERROR,
         "cannot read"},
        {"no output", {"thumbnail", good}, EXIT_USAGE, "--output"},
        {"a size out of range", {"thumbnail", good, "-o", out, "--size", "0"}, EXIT_USAGE, "size"},
        {"an unwritable output",
         {"thumbnail", good, "-o", (dir_ / "no/such/dir.png").string()},
         EXIT_ERROR,
         "cannot write"},
    };
    for (const Case& c : cases) {
        Result r = RunTool(c.args);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.what << " leaves no picture";
    }
    Result ok = RunTool({"thumbnail", good, "-o", out});
    EXPECT_EQ(ok.code, EXIT_OK) << ok.err;
    EXPECT_EQ(Image::LoadFile(out).Width(), 128) << "the default size";

    // A map without floors has nothing to draw.
    World empty = World::Read(fixture_);
    // The file still parses as a map, so the failure comes from having nothing to draw and counts
    // as EXIT_ERROR, not as a usage mistake.
    empty.worldData.clear();
    const std::string none = Put("none.json", World::Write(empty));
    Result r = RunTool({"thumbnail", none, "-o", (dir_ / "n.png").string()});
    EXPECT_EQ(r.code, EXIT_ERROR);
    EXPECT_NE(r.err.find("no floor"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace hf::mapcli

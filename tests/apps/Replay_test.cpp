// The client program records a match played alone and plays the file back; files it cannot play
// end it with one line and exit code 1, a file cut short plays up to the cut.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/network/replay/ReplayFile.h"

#include "ChildProcess.h"
#include "support/TempDir.h"

namespace hf {
namespace {

namespace fs = std::filesystem;
using network::replay::ReadReplay;
using testing::Outcome;
using testing::RunClient;
using testing::TempDir;

// Runs the client executable as a child process and judges it by exit code, error output and the
// files it leaves behind. The runs of one test share a data folder inside a temporary directory,
// and each test gets a new fixture, so nothing carries over between tests. Recordings made by one
// run are decoded here with ReadReplay, or altered and handed to a further run.
class ClientReplay : public ::testing::Test {
protected:
    // The label counts up from run0, so no two runs of a test share one, while the data folder
    // stays the same and carries settings and recordings from run to run.
    Outcome Client(std::vector<std::string> args) {
        return RunClient(HF_CLIENT_EXE, std::move(args), data, dir.path(),
                         "run" + std::to_string(runs++));
    }
    // Plays the house alone, headless, for `frames` frames with `extra` options.
    Outcome PlayHouse(std::vector<std::string> extra, int frames = 300) {
        std::vector<std::string> args = {"--headless", "--load-map", "hollowfen-house", "--frames",
                                         std::to_string(frames)};
        args.insert(args.end(), extra.begin(), extra.end());
        return Client(args);
    }
    // A file that cannot be opened gives an empty vector, not an error.
    static std::vector<std::uint8_t> Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The stream closes on return, so the bytes are written out before a client is started on the
    // file.
    static void Write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    TempDir dir{"client-replay"};
    // Must stay below `dir`, since members are initialised in the order they are declared. The
    // folder is only named here; a test that needs it beforehand creates it.
    fs::path data = dir.path() / "data";
    int runs = 0;
};

TEST_F(ClientReplay, AMatchPlayedAloneIsRecordedAndPlaysBack) {
    const fs::path file = dir.path() / "house.hfreplay";
    const Outcome rec = PlayHouse({"--record", file.string()});
    ASSERT_EQ(rec.code, 0) << rec.err;
    network::replay::ReadResult read = ReadReplay(file);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.replay.header.mapID, "hollowfen-house");
    EXPECT_FALSE(read.replay.header.mapHash.empty());
    // The character was created in the room and streamed its state.
    bool created = false;
    int states = 0;
    for (const network::replay::ReplayRecord& r : read.replay.records) {
        if (const auto* o = std::get_if<protocol::ObjectCreated>(&r.message))
            created = created || o->prefab == "PlayerCharacter";
        states += std::holds_alternative<protocol::StateEvent>(r.message) ? 1 : 0;
    }
    EXPECT_TRUE(created);
    EXPECT_GT(states, 10);

    const Outcome play = Client({"--headless", "--replay", file.string(), "--frames", "400"});
    ASSERT_EQ(play.code, 0) << play.err;
    EXPECT_NE(play.err.find("LOADING WORLD: OK"), std::string::npos) << play.err;
    // The expected count comes from decoding the same file above, so the client and ReadReplay
    // must agree on it whatever the match produced.
    EXPECT_NE(play.err.find("REPLAY: " + std::to_string(read.replay.records.size()) + " records"),
              std::string::npos)
        << play.err;
    // Shows that the message looked for in the cut file below does not also appear for a whole
    // one.
    EXPECT_EQ(play.err.find("cut short"), std::string::npos) << play.err;

    // Cut short, it still plays, and says so.
    std::vector<std::uint8_t> bytes = Bytes(file);
    bytes.resize(bytes.size() - 3);
    const fs::path cut = dir.path() / "cut.hfreplay";
    Write(cut, bytes);
    const Outcome cutPlay = Client({"--headless", "--replay", cut.string(), "--frames", "200"});
    EXPECT_EQ(cutPlay.code, 0) << cutPlay.err;
    EXPECT_NE(cutPlay.err.find("The replay file is cut short"), std::string::npos) << cutPlay.err;
    EXPECT_NE(cutPlay.err.find("LOADING WORLD: OK"), std::string::npos) << cutPlay.err;

    // Files that cannot be played: one line, exit code 1.
    std::vector<std::uint8_t> otherVersion = Bytes(file);
    // The byte at offset 8 takes part in the format version, which is why the refusal expected
    // below names version 7.
    otherVersion[8] = 7;
    const fs::path versionFile = dir.path() / "v7.hfreplay";
    Write(versionFile, otherVersion);
    // Changes only the copy in memory. The map's name and the records stay as recorded, so the
    // hash alone makes the client refuse the map.
    read.replay.header.mapHash = "00000000000000000000000000000000";
    const fs::path otherMap = dir.path() / "other-map.hfreplay";
    Write(otherMap, network::replay::EncodeReplay(read.replay.header, read.replay.records));
    const fs::path text = dir.path() / "notes.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the client reads it.
    std::ofstream(text) << "not a replay\n";
    const fs::path missing = dir.path() / "missing.hfreplay";
    const std::vector<std::pair<fs::path, std::string>> refused = {
        {versionFile, "has format version 7; this game plays version 1"},
        {otherMap, "The map 'hollowfen-house' of the replay '" + otherMap.string() +
                       "' is not on this machine"},
        {text, "is not a Hollowfen replay"},
        {missing, "Cannot open the replay file"},
    };
    for (const auto& [f, why] : refused) {
        const Outcome r = Client({"--headless", "--replay", f.string(), "--frames", "50"});
        EXPECT_EQ(r.code, 1) << f;
        const std::size_t at = r.err.find("hollowfen: ");
        // Has to stop the test here, as substr throws when given npos.
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at);
        EXPECT_NE(line.find(why), std::string::npos) << line;
        // The first newline must also be the last character: "hollowfen: x\n" has 13 characters
        // and its newline at index 12. A second line, or a missing newline, fails the check.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
}

TEST_F(ClientReplay, ARecordFileThatCannotBeWrittenIsRefusedAtOnce) {
    // A plain file stands where a folder is needed, so a path beneath it cannot be opened whatever
    // rights the user has.
    const fs::path blocker = dir.path() / "plain-file";
    std::ofstream(blocker) << "x";
    const Outcome r = PlayHouse({"--record", (blocker / "r.hfreplay").string()}, 50);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("hollowfen: Cannot write the replay file"), std::string::npos) << r.err;
    // A file that can be written is not left behind by the check when no match is played.
    const fs::path fine = dir.path() / "never.hfreplay";
    // Without --load-map no match starts, so the path given to --record must still not exist
    // afterwards.
    const Outcome menu = Client({"--headless", "--frames", "5", "--record", fine.string()});
    EXPECT_EQ(menu.code, 0) << menu.err;
    EXPECT_FALSE(fs::exists(fine));
}

TEST_F(ClientReplay, TheRecordMatchesSettingWritesDatedFilesInTheDataFolder) {
    fs::create_directories(data);
    // The value of CONFIG is itself a string of JSON, hence the escaped quotes inside the raw
    // literal.
    std::ofstream(data / "preferences.json") << R"({"CONFIG": "{\"recordMatches\":true}"})";
    const Outcome first = PlayHouse({}, 120);
    ASSERT_EQ(first.code, 0) << first.err;
    // A second match must add a file and not overwrite the first, however soon it follows.
    const Outcome second = PlayHouse({}, 120);
    ASSERT_EQ(second.code, 0) << second.err;
    std::vector<fs::path> files;
    // Throws if the folder was never created, which fails the test as well.
    for (const fs::directory_entry& e : fs::directory_iterator(data / "replays"))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& f : files) {
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(f.filename().string().rfind("hollowfen-", 0), 0u) << f;
        EXPECT_EQ(f.extension(), ".hfreplay") << f;
        EXPECT_TRUE(ReadReplay(f).ok) << f;
    }

    // Without the setting nothing is recorded.
    std::ofstream(data / "preferences.json") << R"({"CONFIG": "{}"})";
    // Clears the two earlier recordings, which would otherwise fail the last check.
    fs::remove_all(data / "replays");
    const Outcome off = PlayHouse({}, 120);
    ASSERT_EQ(off.code, 0) << off.err;
    // An empty folder is accepted; only something inside it counts as a recording.
    EXPECT_FALSE(fs::exists(data / "replays") && !fs::is_empty(data / "replays"));
}

}  // namespace
}  // namespace hf

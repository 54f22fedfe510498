// Replays: the file format (round trip, cut files, wrong versions), the recorder on an offline
// room, and an onlooker that plays a recorded room back to the same world as one that watched it
// live.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/NetClient.h"

#include "game/mapdata/MapRecords.h"
#include "game/network/replay/ReplayFile.h"
#include "game/network/replay/ReplayPlayer.h"
#include "game/network/replay/ReplayRecorder.h"

namespace hf::network::replay {
namespace {

namespace fs = std::filesystem;
using protocol::Message;

// The path is the same on every run, so whatever an interrupted run left behind is wiped first.
// Tests that may run at the same time need different names.
fs::path TempDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("hf-replay-test-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Four kinds of message in rising time order. The times are exact in binary, so tests may compare
// them with ==, and the last one, 2.0, is the length of the replay.
std::vector<ReplayRecord> SomeRecords() {
    return {
        {0.0, Message{protocol::SceneLoad{"GameScene"}}},
        {0.5, Message{protocol::ObjectCreated{
                  7, 1, 1, 1, "PlayerCharacter", {1, 2, 0}, 0.0f, 0, {std::int32_t{3}}}}},
        {0.75, Message{protocol::StateEvent{1, 7, 1, {1.5f, 2.5f}}}},
        {2.0, Message{protocol::RpcEvent{1, 7, "_Hit", {std::int32_t{10}}}}},
    };
}

TEST(ReplayFile, RoundTripKeepsHeaderTimesAndMessages) {
    const ReplayHeader header{"hollowfen-house", "0123456789abcdef0123456789abcdef"};
    const std::vector<ReplayRecord> records = SomeRecords();
    // Parsing works on bytes in memory; the name passed along is only for error messages.
    ReadResult r = ParseReplay(EncodeReplay(header, records), "a.hfreplay");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.replay.truncated);
    EXPECT_EQ(r.replay.header.mapID, header.mapID);
    EXPECT_EQ(r.replay.header.mapHash, header.mapHash);
    ASSERT_EQ(r.replay.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(r.replay.records[i].time, records[i].time);
        EXPECT_EQ(r.replay.records[i].message, records[i].message) << "record " << i;
    }
    EXPECT_EQ(r.replay.Duration(), 2.0);
}

TEST(ReplayFile, WriterAndReaderAgreeOnDisk) {
    const fs::path dir = TempDir("disk");
    // TempDir does not create \"sub\", so Open has to make the missing folder itself.
    const fs::path file = dir / "sub" / "m.hfreplay";
    ReplayWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(file, {"m", "h"}, &error)) << error;
    for (const ReplayRecord& rec : SomeRecords())
        ASSERT_TRUE(w.Append(rec.time, rec.message));
    // Every record is on disk before Close: a crash loses nothing already appended.
    ReadResult before = ReadReplay(file);
    // The writer is still open while the file is read back, so records waiting in its buffer would
    // be missing here.
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_EQ(before.replay.records.size(), SomeRecords().size());
    w.Close();
    // A closed writer refuses the record and says so by returning false.
    EXPECT_FALSE(w.Append(3.0, Message{protocol::SceneLoad{"x"}}));
    fs::remove_all(dir);
}

TEST(ReplayFile, CutFilesPlayUpToTheCut) {
    const std::vector<ReplayRecord> records = SomeRecords();
    const std::vector<std::uint8_t> whole = EncodeReplay({"m", "h"}, records);
    // Encoding no records leaves just the header, which gives the offset where the first record
    // starts.
    const std::size_t headerSize = EncodeReplay({"m", "h"}, {}).size();
    // Where each record ends in the file.
    std::vector<std::size_t> ends;
    // Records are laid out one after another, so encoding the first i of them gives the offset
    // where record i ends: ends[0] closes the first, ends[1] the second.
    for (std::size_t i = 1; i <= records.size(); ++i)
        ends.push_back(EncodeReplay({"m", "h"}, {records.begin(), records.begin() + i}).size());
    struct Case {
        std::size_t size;
        std::size_t records;
        bool truncated;
    };
    // Only whole records count. A size that falls on a record's end reads as a complete file,
    // since nothing in it tells that more once followed.
    const std::vector<Case> cases = {
        {headerSize, 0, false},       // header only: an empty, whole replay
        {headerSize + 5, 0, true},    // inside the first record's time
        {headerSize + 12, 0, true},   // the first record's payload is missing
        {ends[0], 1, false},          // on a record boundary
        {ends[1] + 3, 2, true},       // inside the third record's head
        {ends[2] - 1, 2, true},       // one byte short of the third record's end
        {whole.size() - 1, 3, true},  // the last record lacks its last byte
        {whole.size(), records.size(), false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> cut(whole.begin(),
                                      whole.begin() + static_cast<std::ptrdiff_t>(c.size));
        ReadResult r = ParseReplay(cut, "cut");
        // A cut is not an error: with its header whole the file still parses, and only the
        // truncated flag reports the loss.
        ASSERT_TRUE(r.ok) << "size " << c.size << ": " << r.error;
        EXPECT_EQ(r.replay.records.size(), c.records) << "size " << c.size;
        EXPECT_EQ(r.replay.truncated, c.truncated) << "size " << c.size;
    }
}

TEST(ReplayFile, DamagedRecordsEndTheReplayThere) {
    const std::vector<ReplayRecord> records = SomeRecords();
    const std::size_t firstEnd = EncodeReplay({"m", "h"}, {records[0]}).size();
    std::vector<std::uint8_t> bytes = EncodeReplay({"m", "h"}, records);
    // The second record's message id becomes one that does not exist.
    bytes[firstEnd + 12] = 0xFF;
    ReadResult r = ParseReplay(bytes, "damaged");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.replay.truncated);
    // Reading stops at the damaged record, so the two intact ones behind it are dropped as well.
    EXPECT_EQ(r.replay.records.size(), 1u);

    // Time running backwards is damage too.
    std::vector<ReplayRecord> backwards = records;
    // The times become 0, 0.5, 0.1 and 2.0. The third is smaller than the second, so two records
    // are kept, and the fourth is lost although its own time would fit.
    backwards[2].time = 0.1;
    ReadResult b = ParseReplay(EncodeReplay({"m", "h"}, backwards), "backwards");
    ASSERT_TRUE(b.ok);
    EXPECT_TRUE(b.replay.truncated);
    EXPECT_EQ(b.replay.records.size(), 2u);
}

TEST(ReplayFile, FilesThatAreNotPlayableAreRefusedInOneLine) {
    std::vector<std::uint8_t> good = EncodeReplay({"m", "h"}, SomeRecords());
    std::vector<std::uint8_t> otherVersion = good;
    // The version is stored low byte first, so changing this one byte turns 1 into 2.
    otherVersion[8] = 2;  // the version follows the 8-byte magic
    std::vector<std::uint8_t> otherProtocol = good;
    // The room protocol follows the version: one this game does not speak.
    const auto unspoken = static_cast<std::uint16_t>(protocol::PROTOCOL_VERSION + 1);
    otherProtocol[10] = static_cast<std::uint8_t>(unspoken & 0xFF);
    otherProtocol[11] = static_cast<std::uint8_t>(unspoken >> 8);
    std::vector<std::uint8_t> badMagic = good;
    badMagic[0] = 'X';
    struct Case {
        // Serves as the file name too, so it shows up inside the expected message.
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    // The three short files end at different depths: 9 bytes stop within the version, 11 within
    // the protocol number, and 14 just past the protocol, inside the map's id and hash. All are
    // refused, unlike a file cut among its records.
    const std::vector<Case> cases = {
        {"empty", {}, "'empty' is not a Hollowfen replay"},
        {"magic", badMagic, "'magic' is not a Hollowfen replay"},
        {"version", otherVersion,
         "The replay 'version' has format version 2; this game plays version 1"},
        {"protocol", otherProtocol,
         "The replay 'protocol' was recorded with room protocol " + std::to_string(unspoken) +
             "; this game speaks " + std::to_string(protocol::PROTOCOL_VERSION)},
        {"short", {good.begin(), good.begin() + 9}, "The replay 'short' ends inside its header"},
        {"protocolless",
         {good.begin(), good.begin() + 11},
         "The replay 'protocolless' ends inside its header"},
        {"nameless",
         {good.begin(), good.begin() + 14},
         "The replay 'nameless' ends inside its header"},
    };
    for (const Case& c : cases) {
        ReadResult r = ParseReplay(c.bytes, c.name);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name;
    }
    ReadResult missing = ReadReplay("/nonexistent/dir/x.hfreplay");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Cannot open the replay file '/nonexistent/dir/x.hfreplay'");
}

TEST(ReplayRecorder, DatedFilesNeverReplaceEachOther) {
    const fs::path dir = TempDir("dated");
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // Months count from 0, so 11 is December.
    t.tm_mon = 11;
    t.tm_mday = 25;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 9;
    // Lets mktime work out daylight saving. It reads the fields as local time and the file name is
    // in local time too, so the expected text holds in any time zone.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    const fs::path first = ReplayRecorder::DatedFile(dir, when);
    EXPECT_EQ(first.filename().string(), "hollowfen-2026-12-25_14-03-09.hfreplay");
    // The first name has to exist on disk before it counts as taken. The temporary stream closes
    // at the end of the statement, so the file is there for the next call, which adds \"-2\".
    std::ofstream(first) << "x";
    const fs::path second = ReplayRecorder::DatedFile(dir, when);
    EXPECT_EQ(second.filename().string(), "hollowfen-2026-12-25_14-03-09-2.hfreplay");
    fs::remove_all(dir);
}

// What an onlooker of a room knows: every object's last streamed position and the damage its
// calls dealt. Hashes it the same way whichever way the messages came.
class Onlooker : public net::INetCallbacks {
public:
    // The client keeps this object's address until the destructor takes it back, so the client
    // must outlive the onlooker, and copying is ruled out.
    explicit Onlooker(net::NetClient& c) : client(c) { client.AddCallbackTarget(this); }
    ~Onlooker() override { client.RemoveCallbackTarget(this); }
    Onlooker(const Onlooker&) = delete;
    Onlooker& operator=(const Onlooker&) = delete;

    struct Thing {
        float x = 0;
        float y = 0;
        int hp = 100;
    };
    void OnInstantiate(const net::NetObject& o) override {
        // Until the first state arrives, the spawn position stands for the object.
        things[o.viewId] = Thing{o.position.x, o.position.y, 100};
        const std::uint32_t id = o.viewId;
        // Holds the id rather than a reference to the entry, which may be erased. Values must be
        // read in the order the sender writes them, x and then y.
        client.SetStateObserver(id, [this, id](net::StateStream& s) {
            Thing& t = things[id];
            s.ReceiveNext(t.x);
            s.ReceiveNext(t.y);
        });
    }
    void OnDestroyObject(const net::NetObject& o) override { things.erase(o.viewId); }
    void OnRpc(const net::RpcCall& call) override {
        // Other calls are ignored. The damage is taken from the object whose view carried the
        // call: one hit of 7 leaves it at 93.
        if (call.method == "_Hit" && !call.args.empty())
            things[call.viewId].hp -= std::get<std::int32_t>(call.args[0]);
    }
    // Mixes each byte in by xor and multiply, so even the last bit of a float changes the result.
    // The map iterates by ascending view id, which makes the hash independent of the order in
    // which objects appeared.
    std::uint64_t Hash() const {
        std::uint64_t h = 1469598103934665603ull;
        auto add = [&h](const void* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                h ^= static_cast<const unsigned char*>(p)[i];
                h *= 1099511628211ull;
            }
        };
        // The fields go in one at a time, so no padding bytes between them can reach the hash.
        for (const auto& [id, t] : things) {
            add(&id, sizeof id);
            add(&t.x, sizeof t.x);
            add(&t.y, sizeof t.y);
            add(&t.hp, sizeof t.hp);
        }
        return h;
    }

    net::NetClient& client;
    std::map<std::uint32_t, Thing> things;
};

// A seeded offline match: a survivor and a room-owned monster walk at random, the monster hits
// now and then, the survivor is destroyed after a while. Streamed at the client's send rate.
struct LiveMatch {
    // Wires up one run: the client's messages pass through its tap to the recorder and on to a
    // second client, which the live onlooker watches. Several lambdas hold this object's address,
    // so it must stay where it was built.
    explicit LiveMatch(std::uint32_t seed, const fs::path& file)
        : client(Settings()), rng(seed), recorder(client, {file, {}}, [this] { return now; }) {
        // The onlooker watching live sees exactly what the recorder writes.
        auto record = client.messageTap;
        // Replaces the tap that was on the client once the recorder had been built, and calls that
        // one first. Dropping the inner call would leave the file without these messages.
        client.messageTap = [this, record](const Message& m) {
            record(m);
            onlooker.Feed(m);
        };
        // The onlooker must be in replay mode before Setup makes the room, since the first
        // messages are fed to it from there.
        live.client.BeginReplay();
    }
    net::ClientSettings Settings() {
        net::ClientSettings s;
        // Reads the match's own time instead of the machine's, so the run does not depend on how
        // fast the test executes.
        s.clock = [this] { return now; };
        return s;
    }
    struct Walker {
        float x = 0;
        float y = 0;
    };
    // A fatal assertion here leaves only this function, not the test that called it.
    void Setup() {
        client.SetOfflineMode(true);
        net::RoomOptions options;
        mapdata::MapInfo info;
        info.mapID = "fen";
        // The recorder's header is filled from these two room properties: the test later finds
        // \"fen\" and \"abc\" in the file.
        options.customRoomProperties["mapInfo"] = info.ToString();
        options.customRoomProperties["mapHash"] = std::string("abc");
        ASSERT_TRUE(client.CreateRoom("singleplayer", options));
        client.Service();
        ASSERT_TRUE(client.InRoom());
        // Frame takes the lowest view id for the survivor and the highest for the monster.
        ASSERT_NE(client.Instantiate("PlayerCharacter", {1, 1, 0}, 0, 0, {}), 0u);
        ASSERT_NE(client.InstantiateRoomObject("Monster", {9, 9, 0}, 0, 0, {}), 0u);
        client.Service();
        for (const auto& [id, o] : client.Objects()) {
            walkers[id] = Walker{o.position.x, o.position.y};
            // Writes x and then y, the order the Onlooker reads. The id is copied through an
            // initializer because a structured binding cannot portably be captured by its plain
            // name.
            client.SetStateObserver(id, [this, id = id](net::StateStream& s) {
                s.SendNext(walkers[id].x);
                s.SendNext(walkers[id].y);
            });
        }
        ASSERT_EQ(walkers.size(), 2u);
    }
    // One step of 1/32 s. Time moves first, then the walkers, the hit and the destruction, and the
    // client's Service sends the result. The onlooker's Service comes last so that a hash taken
    // after the frame includes all of it.
    void Frame() {
        now += DT;
        std::uniform_real_distribution<float> step(-0.2f, 0.2f);
        for (auto& [id, w] : walkers) {
            w.x += step(rng);
            w.y += step(rng);
        }
        // The range 0 to 40 has 41 values, so a hit comes about once in 41 frames, or four or five
        // times in the 192 frames of the test.
        if (std::uniform_int_distribution<int>(0, 40)(rng) == 0)
            client.Rpc(walkers.rbegin()->first, "_Hit", {std::int32_t{7}}, false);
        // Frame 128 reaches exactly 104.0, which is not past the limit, so the survivor goes in
        // frame 129: the hash of second 4 still has both objects, that of second 5 only the
        // monster. The size check makes this happen once.
        if (now > START + 4.0 && walkers.size() == 2) {
            client.Destroy(walkers.begin()->first);
            walkers.erase(walkers.begin());
        }
        client.Service();
        onlooker.Service();
    }

    static constexpr double DT = 1.0 / 32.0;  // exact in binary: both clocks add up alike
    static constexpr double START = 100.0;
    // Declared before the client, whose clock reads it, because members are built in the order
    // they are declared.
    double now = START;
    net::NetClient client;
    std::mt19937 rng;
    std::map<std::uint32_t, Walker> walkers;
    ReplayRecorder recorder;
    // Declared before live, which registers with it on construction and unregisters on
    // destruction.
    net::NetClient onlooker;
    Onlooker live{onlooker};
};

// Hashes the onlooker's world at every whole second of `seconds`.
std::vector<std::uint64_t> PlayBack(const Replay& replay, int seconds) {
    net::NetClient client;
    // Registered before the player starts, so it hears of objects created at the very beginning.
    Onlooker watcher(client);
    ReplayPlayer player(replay);
    player.Start(client);
    client.Service();
    std::vector<std::uint64_t> hashes;
    // 32 frames make a second, so 6 seconds take 192 frames and give 6 hashes. The loop goes on
    // after the replay has ended, and the remaining hashes then repeat the final world.
    for (int frame = 1; frame <= seconds * 32; ++frame) {
        player.Advance(LiveMatch::DT);
        client.Service();
        if (frame % 32 == 0)
            hashes.push_back(watcher.Hash());
    }
    return hashes;
}

TEST(ReplayPlayback, ARecordedMatchReplaysToTheHashesOfTheLiveRun) {
    const fs::path dir = TempDir("match");
    const fs::path file = dir / "match.hfreplay";
    // Outlives the block below, at whose end the match and its recorder are destroyed before the
    // file is read.
    std::vector<std::uint64_t> liveHashes;
    {
        LiveMatch m(42, file);
        m.Setup();
        for (int frame = 1; frame <= 6 * 32; ++frame) {
            m.Frame();
            if (frame % 32 == 0)
                liveHashes.push_back(m.live.Hash());
        }
        EXPECT_EQ(m.live.things.size(), 1u);  // the survivor was destroyed after 4 s
        EXPECT_TRUE(m.recorder.Recording());
        EXPECT_EQ(m.recorder.LastFile(), file);
    }
    ReadResult r = ReadReplay(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.replay.truncated);
    EXPECT_EQ(r.replay.header.mapID, "fen");
    EXPECT_EQ(r.replay.header.mapHash, "abc");
    // The offline room streamed its states into the file: ten a second for each object.
    const auto states = std::count_if(
        r.replay.records.begin(), r.replay.records.end(), [](const ReplayRecord& rec) {
            return std::holds_alternative<protocol::StateEvent>(rec.message);
        });
    // At ten a second, the monster alone gives about 60 states in 6 seconds. The survivor's 4
    // seconds add some 40 more, so the bound shows that both were streamed.
    EXPECT_GT(states, 6 * 10);
    // The world changed from second to second, and the onlooker saw the destruction.
    ASSERT_EQ(liveHashes.size(), 6u);
    // If the world stood still, equal hashes in the playback would prove nothing.
    for (std::size_t i = 1; i < liveHashes.size(); ++i)
        EXPECT_NE(liveHashes[i], liveHashes[i - 1]) << "second " << i + 1;

    EXPECT_EQ(PlayBack(r.replay, 6), liveHashes);

    // At another speed the same world is reached at the scaled times.
    {
        net::NetClient client;
        Onlooker watcher(client);
        ReplayPlayer player(r.replay);
        player.SetSpeedIndex(3);  // 2x
        ASSERT_EQ(player.Speed(), 2.0f);
        player.Start(client);
        // 96 frames are 3 seconds of real time and, at double speed, 6 of the replay.
        for (int frame = 1; frame <= 3 * 32; ++frame) {
            player.Advance(LiveMatch::DT);
            client.Service();
            // Half a real second is one replay second here: frame 48 is replay second 3 and is
            // compared with liveHashes[2].
            if (frame % 16 == 0) {
                EXPECT_EQ(watcher.Hash(), liveHashes[static_cast<std::size_t>(frame / 16 - 1)])
                    << "replay second " << frame / 16;
            }
        }
    }
    // A cut copy plays the same world up to the cut, then stops where it was cut.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Keeps the first 60 percent of the bytes, multiplying before dividing so that the integer
    // division loses less than a byte.
    bytes.resize(bytes.size() * 6 / 10);
    ReadResult cut = ParseReplay(bytes, "cut");
    ASSERT_TRUE(cut.ok);
    EXPECT_TRUE(cut.replay.truncated);
    // Only full seconds before the last complete record can match the live run. If that record
    // were at 3.6 s, seconds 1 to 3 would be compared.
    const int whole = static_cast<int>(cut.replay.Duration());
    ASSERT_GE(whole, 1);
    std::vector<std::uint64_t> cutHashes = PlayBack(cut.replay, 6);
    for (int s = 0; s < whole; ++s)
        EXPECT_EQ(cutHashes[static_cast<std::size_t>(s)], liveHashes[static_cast<std::size_t>(s)]);
    // By the end of the second after the last full one, every surviving record has been played, so
    // the world must not change from there on. In the 3.6 s example that is index 3, second 4.
    EXPECT_EQ(cutHashes.back(), cutHashes[static_cast<std::size_t>(whole)]);
    fs::remove_all(dir);
}

TEST(ReplayPlayback, PauseStopsTheClockAndSpeedsStayInRange) {
    ReplayPlayer p(Replay{{"m", "h"}, SomeRecords(), false});
    net::NetClient client;
    p.Start(client);
    EXPECT_EQ(p.Speed(), 1.0f);
    p.paused = true;
    // Five seconds would run past the end of this 2 second replay if the clock were not paused.
    p.Advance(5.0);
    EXPECT_EQ(p.Time(), 0.0);
    EXPECT_FALSE(p.Finished());
    p.paused = false;
    // Ten steps are more than the range holds, so this checks that the speed stops at its upper
    // limit rather than wrapping round or leaving the table. The loop below does the same for the
    // lower one.
    for (int i = 0; i < 10; ++i)
        p.Faster();
    EXPECT_EQ(p.Speed(), 8.0f);
    for (int i = 0; i < 10; ++i)
        p.Slower();
    EXPECT_EQ(p.Speed(), 0.25f);
    p.Advance(4.0);  // one replay second at a quarter speed
    EXPECT_EQ(p.Time(), 1.0);
    EXPECT_FALSE(p.Finished());
    // At a quarter speed this adds 10 replay seconds to the 1 already played, and the time is held
    // at the duration of 2.
    p.Advance(40.0);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.Time(), p.Duration());
}

TEST(ReplayPlayback, TheOnlookerOwnsNothingAndSendsNothing) {
    net::NetClient client;
    client.BeginReplay();
    client.Feed(Message{protocol::RoomJoined{"r",
                                             4,
                                             true,
                                             true,
                                             0,
                                             {},
                                             {},
                                             1,
                                             1,
                                             "GameScene",
                                             {protocol::PlayerRecord{1, "host", {}}}}});
    client.Feed(Message{protocol::ObjectCreated{5, 0, 1, 1, "Monster", {}, 0.0f, 0, {}}});
    client.Feed(Message{protocol::ObjectCreated{6, 1, 1, 2, "PlayerCharacter", {}, 0.0f, 0, {}}});
    // The recorder's own room creation and leaving are not the onlooker's.
    client.Feed(Message{protocol::RoomCreated{}});
    client.Feed(Message{protocol::RoomLeft{}});
    client.Service();
    ASSERT_TRUE(client.InRoom());
    // The recorded room lists its host as actor 1. The onlooker stays at 0 and so takes the place
    // of no recorded player.
    EXPECT_EQ(client.LocalActor(), 0);
    EXPECT_FALSE(client.IsMasterClient());
    EXPECT_FALSE(client.IsMine(5));
    EXPECT_FALSE(client.IsMine(6));
    // Both attempts fail quietly: the call returns false, and creating an object gives 0, the id
    // that stands for none.
    EXPECT_FALSE(client.Rpc(6, "_Hit", {}, false));
    EXPECT_EQ(client.Instantiate("PlayerCharacter", {}, 0, 0, {}), 0u);

    // Leaving the recorded room leaves it at once, and the disconnection ends the replay.
    struct Ends : net::INetCallbacks {
        bool left = false;
        bool disconnected = false;
        void OnLeftRoom() override { left = true; }
        void OnDisconnected(net::DisconnectCause) override { disconnected = true; }
    } ends;
    // The callback object is declared after the client and so dies first, which is why it has to
    // be removed again below.
    client.AddCallbackTarget(&ends);
    ASSERT_TRUE(client.LeaveRoom());
    client.Service();
    EXPECT_TRUE(ends.left);
    EXPECT_FALSE(client.InRoom());
    client.Disconnect();
    client.Service();
    EXPECT_TRUE(ends.disconnected);
    EXPECT_FALSE(client.Replaying());
    // With the replay over, a fed message has no effect: the scene name stays empty even after
    // Service.
    client.Feed(Message{protocol::SceneLoad{"GameScene"}});
    client.Service();
    EXPECT_EQ(client.CurrentScene(), "");
    client.RemoveCallbackTarget(&ends);

    // Playing alone after a replay: the offline room is the client's own again.
    client.BeginReplay();
    client.Feed(Message{protocol::RoomJoined{"r", 4, true, true, 0, {}, {}, 1, 1, "", {}}});
    client.Service();
    ASSERT_TRUE(client.InRoom());
    // Switching to offline ends the replay and leaves the recorded room straight away; both are
    // checked before the next Service.
    client.SetOfflineMode(true);
    EXPECT_FALSE(client.Replaying());
    EXPECT_FALSE(client.InRoom());
    ASSERT_TRUE(client.CreateRoom("singleplayer", {}));
    client.Service();
    ASSERT_TRUE(client.InRoom());
    EXPECT_TRUE(client.IsMasterClient());
}

}  // namespace
}  // namespace hf::network::replay

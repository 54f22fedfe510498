// The sound catalogue: lookups ignoring case, bad and empty entries, and the committed bank
// walked against the clips on disk and the names the game and its maps ask for.
#include "game/audio/AudioBank.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"

#include "game/audio/TileFootstep.h"

namespace hf::audio {
namespace {

// One text covers the cases of the first three tests: an ambient entry, an entry with two clips,
// one with an empty clip list, one whose clip has no file, and a repeat of Door-Bash in capitals.
// The repeat has radius 1 instead of 12, so the radius of a found entry tells which of the two was
// kept.
const char* SMALL_BANK = R"({
  "audioEntryList": [
    { "listName": "Ambient", "entries": [
      { "clipName": "house_ground", "audioClips": ["house_ground"], "is3D": false } ] },
    { "listName": "doors", "entries": [
      { "clipName": "Door-Bash", "clipAudioRadius": 12, "audioClips": ["door-bash-1", "door-bash-2"] },
      { "clipName": "silent", "audioClips": [] },
      { "clipName": "ghost", "audioClips": ["no-such-clip"] } ] },
    { "listName": "again", "entries": [
      { "clipName": "DOOR-BASH", "clipAudioRadius": 1, "audioClips": ["impact-1"] } ] }
  ] })";

TEST(AudioBank, LooksUpNamesIgnoringCaseAndKeepsTheFirstOfADuplicate) {
    AudioBank bank = AudioBank::Parse(SMALL_BANK);
    const AudioEntry* e = bank.FindEntry("door-bash");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->clipName, "Door-Bash");
    EXPECT_FLOAT_EQ(e->clipAudioRadius, 12.0f);
    // Pointers are compared: both spellings must lead to the same entry object, not to an equal
    // copy.
    EXPECT_EQ(bank.FindEntry("DOOR-bash"), e);
    // One letter short of a real name, so matching by prefix would fail here.
    EXPECT_EQ(bank.FindEntry("door-bas"), nullptr);
    EXPECT_EQ(bank.FindEntry(""), nullptr);

    auto all = bank.AllEntries();
    std::vector<std::string> names;
    for (const AudioEntry* a : all)
        names.push_back(a->clipName);
    // Three of the five entries remain, in catalogue order. "silent" is dropped for having no
    // clips and DOOR-BASH as a duplicate, while "ghost" stays because its clip list is not empty;
    // whether the file exists only shows in ResolveClips.
    EXPECT_EQ(names, (std::vector<std::string>{"house_ground", "Door-Bash", "ghost"}));
    ASSERT_EQ(bank.AmbientEntries().size(), 1u);
    EXPECT_EQ(bank.AmbientEntries()[0]->clipName, "house_ground");
}

TEST(AudioBank, AnEntryWithoutClipsIsSkippedWithOneWarningNamingIt) {
    // The capture has to exist before Parse, which logs the warning while it reads the text.
    LogCapture log;
    AudioBank bank = AudioBank::Parse(SMALL_BANK);
    EXPECT_EQ(bank.FindEntry("silent"), nullptr);
    // The whole list is compared, so an extra warning, for instance about the dropped DOOR-BASH,
    // would fail the test too.
    EXPECT_EQ(log.At(LogLevel::Warning),
              std::vector<std::string>{"AUDIO ENTRY WITHOUT CLIPS: silent"});
}

TEST(AudioBank, MissingClipsStayEmptyAndChoosingAClipGivesNothing) {
    AudioOptions o;
    o.clipFolder = Assets::Resolve("audio");
    AudioSystem system(o);
    AudioBank bank = AudioBank::Parse(SMALL_BANK);
    // The result is the number of clips not found. Of house_ground, door-bash-1, door-bash-2 and
    // no-such-clip only the last is missing; impact-1 went with the dropped duplicate.
    EXPECT_EQ(bank.ResolveClips(system), 1);
    const AudioEntry* ghost = bank.FindEntry("ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetClip(), nullptr);
    const AudioEntry* bash = bank.FindEntry("door-bash");
    // GetClip may choose another clip on each call, so twenty draws are checked. Both variants are
    // allowed, but the test does not demand that both turn up.
    for (int i = 0; i < 20; ++i) {
        auto clip = bash->GetClip();
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(EqualsIgnoreCase(clip->Name(), "door-bash-1") ||
                    EqualsIgnoreCase(clip->Name(), "door-bash-2"))
            << clip->Name();
    }
    EXPECT_NE(bash->FindClip("DOOR-BASH-2"), nullptr);
    // impact-1 is a real clip, but it was listed by the dropped duplicate: the clips of a repeated
    // name are not merged into the first entry.
    EXPECT_EQ(bash->FindClip("impact-1"), nullptr);
}

TEST(AudioBank, TextsThatAreNotCataloguesAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        // A part of the exception's message, not the whole of it, so the wording around it can
        // change freely.
        const char* reason;
    };
    const Case cases[] = {
        {"not json", "not JSON"},
        {"{}", "audioEntryList"},
        {R"({"audioEntryList": [1]})", "not an object"},
        {R"({"audioEntryList": [{"listName": "a", "entries": {}}]})", "not an array"},
        {R"({"audioEntryList": [{"entries": [{"clipName": "x", "volume": "loud", "audioClips": ["a"]}]}]})",
         "entry 'x'"},
    };
    for (const Case& c : cases) {
        try {
            (void)AudioBank::Parse(c.text);
            // Without this line a text that Parse accepts would pass the test unnoticed.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            // Parse has to turn the JSON library's errors into runtime_error: nlohmann's
            // exceptions do not derive from it and would escape this handler, failing the test.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW((void)AudioBank::Load(Assets::Resolve("audio/no-such-bank.json")),
                 std::runtime_error);
}

// ---- the committed catalogue ----

class CommittedBank : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test gets a freshly loaded bank and
    // the clips resolved in one do not carry over to another.
    AudioBank bank = AudioBank::Load(Assets::Resolve(AudioBank::DEFAULT_FILE));
};

TEST_F(CommittedBank, EveryClipOfEveryEntryIsAFileThatLoads) {
    AudioOptions o;
    o.clipFolder = Assets::Resolve("audio");
    AudioSystem system(o);
    // Has to come before the loop, since it fills the audioClips pointers that the loop inspects.
    EXPECT_EQ(bank.ResolveClips(system), 0);
    for (const AudioEntryList& list : bank.audioEntryList) {
        for (const AudioEntry& e : list.entries) {
            // An entry with no clips would skip the inner loop and pass without being checked.
            ASSERT_FALSE(e.audioClips.empty()) << e.clipName;
            for (std::size_t i = 0; i < e.audioClips.size(); ++i) {
                // Stops the test on null because the next check dereferences the clip. audioClips
                // and clipNames run in parallel, so the same index gives the name to report.
                ASSERT_NE(e.audioClips[i], nullptr) << e.clipName << ": " << e.clipNames[i];
                EXPECT_GT(e.audioClips[i]->Length(), 0.05f) << e.clipNames[i];
                // The path uses the catalogue's own spelling, so on a case-sensitive file system a
                // clip name must match its file exactly, even though entry lookups ignore case.
                EXPECT_TRUE(
                    std::filesystem::exists(Assets::Resolve("audio/" + e.clipNames[i] + ".wav")))
                    << e.clipNames[i];
            }
        }
    }
}

TEST_F(CommittedBank, HoldsEveryNameTheGamePlays) {
    // names written in the game's code and data
    std::set<std::string> wanted = {
        "flashlight-toggle", "door-unlock", "door-lock",    "door-bash",        "door-destroy",
        "door-locked-key",   "impact",      "button-click", "ambient-mainmenu",
    };
    // the player's tuning asset
    {
        std::ifstream in(Assets::Resolve("player-data.json"));
        nlohmann::json j = nlohmann::json::parse(in);
        // at() throws when the key is missing, so a renamed field fails the test instead of
        // dropping a name from the check.
        wanted.insert(j.at("audioAttack").get<std::string>());
        wanted.insert(j.at("audioSpawn").get<std::string>());
    }
    // the footstep table
    TileFootstepData steps =
        TileFootstepData::Load(Assets::Resolve(TileFootstepData::DEFAULT_FILE));
    wanted.insert(steps.defaultTileAudio.audioSetName);
    for (const TileAudio& t : steps.tileAudios)
        wanted.insert(t.audioSetName);
    // every floor's and ambient zone's sound in the built-in maps
    std::set<std::string> ambient;
    // Maps are found by listing the folder, so a new one is covered without touching this test.
    for (const auto& f : std::filesystem::directory_iterator(Assets::Resolve("maps"))) {
        if (f.path().extension() != ".json")
            continue;
        std::ifstream in(f.path());
        nlohmann::json map = nlohmann::json::parse(in);
        // A std::function because the lambda calls itself. It visits the whole tree, so
        // ambientName is found at any depth and the test need not know the map layout.
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
            if (j.is_object()) {
                for (auto it = j.begin(); it != j.end(); ++it) {
                    // An empty name asks for no ambience and is not looked up.
                    if (it.key() == "ambientName" && it->is_string() &&
                        !it->get<std::string>().empty())
                        ambient.insert(it->get<std::string>());
                    walk(*it);
                }
            } else if (j.is_array()) {
                for (const auto& x : j)
                    walk(x);
            }
        };
        walk(map);
    }
    // Keeps the last loop from passing with nothing to check, as it would if the key were renamed
    // in the maps.
    EXPECT_FALSE(ambient.empty());
    for (const std::string& n : wanted)
        EXPECT_NE(bank.FindEntry(n), nullptr) << "no sound entry '" << n << "'";
    // Ambient names are searched in this list alone: a name that exists only as an effect in
    // another list counts as missing.
    const AudioEntryList* amb = bank.FindList(AudioBank::AMBIENT_LIST);
    ASSERT_NE(amb, nullptr);
    for (const std::string& n : ambient) {
        bool found = false;
        for (const AudioEntry& e : amb->entries)
            found = found || EqualsIgnoreCase(e.clipName, n);
        EXPECT_TRUE(found) << "no ambience '" << n << "'";
    }
}

TEST_F(CommittedBank, AmbiencesAreLoopedAndTwoDimensionalInTheAmbientGroup) {
    for (const AudioEntry* e : bank.AmbientEntries()) {
        EXPECT_TRUE(e->loop) << e->clipName;
        EXPECT_FALSE(e->is3D) << e->clipName;
        EXPECT_TRUE(EqualsIgnoreCase(e->mixerGroup, "Ambient")) << e->clipName;
    }
}

}  // namespace
}  // namespace hf::audio

/*
 * Checks storage on disk: atomic file writes, typed preferences and the folder for application
 * data. Tests work in a temporary folder, and several compare its full listing, which shows a
 * temporary file left behind as well as a lost one. The failure tests force an error at different
 * stages of a write and require what was there before to survive.
 */
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/core/DataFolder.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include "TestSupport.h"
#include "support/TempDir.h"

namespace hf {
namespace {

namespace fs = std::filesystem;
using hf::testing::TempDir;

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    // The order of directory_iterator is unspecified, so sort to compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Files, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path file = dir.path() / "sub" / "settings.json";
    // The folder sub does not exist yet, so the write has to create it.
    WriteFileAtomic(file, "first");
    // The explicit length 15 (6 + 1 + 8) carries the nul byte and what follows; built from the
    // literal alone the string would end at "second".
    WriteFileAtomic(file, std::string("second\0with nul", 15));
    EXPECT_EQ(ReadFile(file), std::string("second\0with nul", 15));
    EXPECT_EQ(Entries(file.parent_path()), (std::vector<std::string>{"settings.json"}));
}

TEST(Files, FailedWriteKeepsTheOldContent) {
    // The temporary file beside a name of 250 characters has a name longer than a folder entry
    // may be: creating it fails (ENAMETOOLONG) for root as for anyone.
    TempDir dir;
    // 246 + 4 = 250 characters fit the usual limit of 255 bytes, so the target itself can be
    // created, but a temporary name more than 5 characters longer does not fit.
    const std::string name = std::string(246, 'k') + ".txt";
    const fs::path file = dir.path() / name;
    std::ofstream(file) << "old";
    ASSERT_EQ(ReadFile(file), "old");
    try {
        WriteFileAtomic(file, "new");
        ADD_FAILURE() << "the write did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot create temporary file"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{name}));
}

TEST(Files, WriteThatRunsOutOfSpaceKeepsTheOldContent) {
    // A file size limit makes the write itself fail, also when running as root.
    TempDir dir;
    const fs::path file = dir.path() / "keep.txt";
    WriteFileAtomic(file, "old");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default; when ignored, the
    // write returns an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
    // again.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept in a flag because the limit holds for the whole process and has to be restored before
    // the checks report anything.
    bool threw = false;
    try {
        WriteFileAtomic(file, std::string(4096, 'n'));
    } catch (const std::runtime_error&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"keep.txt"}))
        << "the temporary file is removed";
}

TEST(Files, WriteOverAFolderFailsWithItsName) {
    TempDir dir;
    fs::create_directories(dir.path() / "taken");
    try {
        WriteFileAtomic(dir.path() / "taken", "x");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("taken"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"taken"}));
    EXPECT_FALSE(ReadFile(dir.path() / "absent").has_value());
    EXPECT_THROW(ReadFileOrThrow(dir.path() / "absent"), std::runtime_error);
}

TEST(PreferencesTest, ValuesPersistWithTheirTypes) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.json";
    {
        Preferences p(file);
        p.SetString("CONFIG", "{\"volume\": 0.5}");
        p.SetInt("count", 7);
        p.SetFloat("ratio", 0.25f);
        // A whole-valued float has to be stored so that it does not come back as an integer; the
        // GetInt below would otherwise return 5 instead of its default -1.
        p.SetFloat("whole", 5.0f);
        p.SetString("gone", "x");
        p.DeleteKey("gone");
    }
    Preferences p(file);
    EXPECT_EQ(p.GetString("CONFIG"), "{\"volume\": 0.5}");
    EXPECT_EQ(p.GetInt("count"), 7);
    EXPECT_EQ(p.GetFloat("ratio"), 0.25f);
    EXPECT_EQ(p.GetFloat("whole"), 5.0f);
    EXPECT_EQ(p.GetInt("whole", -1), -1) << "a float stays a float";
    EXPECT_EQ(p.GetFloat("count"), 7.0f) << "an int reads as a float";
    EXPECT_EQ(p.GetString("count", "fallback"), "fallback");
    EXPECT_FALSE(p.HasKey("gone"));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"prefs.json"}));
}

TEST(PreferencesTest, UnreadableFileIsKeptAsideAndReplaced) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.json";
    WriteFileAtomic(file, "{ not json");
    // Must exist before Preferences, whose constructor reads the file and logs the warning.
    LogCapture capture;
    Preferences p(file);
    EXPECT_FALSE(p.HasKey("anything"));
    EXPECT_EQ(capture.At(LogLevel::Warning).size(), 1u);
    EXPECT_EQ(ReadFile(dir.path() / "prefs.json.corrupt"), "{ not json");
    p.SetInt("fresh", 1);
    EXPECT_EQ(Preferences(file).GetInt("fresh"), 1);
}

TEST(PreferencesTest, WithoutAutoSaveNothingIsWrittenUntilSave) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.json";
    Preferences p(file, false);
    p.SetString("a", "b");
    EXPECT_FALSE(fs::exists(file));
    p.Save();
    EXPECT_EQ(Preferences(file).GetString("a"), "b");
}

TEST(DataFolderTest, OverrideIsCreatedAndResolvesRelativePaths) {
    TempDir dir;
    DataFolder::Set(dir.path() / "data");
    EXPECT_TRUE(fs::is_directory(dir.path() / "data"));
    EXPECT_EQ(DataFolder::Resolve("map-editor"), fs::absolute(dir.path() / "data") / "map-editor");
    // The override is static and would carry over into later tests, so it is cleared here and
    // again after the failing Set.
    DataFolder::Reset();
    WriteFileAtomic(dir.path() / "file", "x");
    EXPECT_THROW(DataFolder::Set(dir.path() / "file"), std::runtime_error);
    DataFolder::Reset();
}

}  // namespace
}  // namespace hf

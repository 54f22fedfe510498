// The short difficulty report the editor runs before publishing: bots play the saved map file in
// the game's own executable, headless, one match per child process, so that the editor's window
// stays responsive and the run stops at once when cancelled. The matches' reports are summed up
// as the full report would: the share of survivors that escaped, the median match time, the
// generators no match repaired and the objects no survivor reached.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hf::editor {

struct PublishReportSummary {
    // Matches whose report was read, and the survivors of those that started.
    int matches = 0;
    int survivors = 0;
    int escaped = 0;
    // escaped / survivors; nullopt when no match started.
    std::optional<double> escapeRate;
    double medianMatchTime = 0.0;
    // Names of the generators never repaired and of the objects never reached in any match.
    std::vector<std::string> generatorsNeverRepaired;
    std::vector<std::string> objectsNeverReached;
    // Why matches failed (a map that does not load, a program that did not run).
    std::vector<std::string> errors;

    // Sums up the reports of single matches (as `hollowfen --report` writes them).
    static PublishReportSummary FromReports(const std::vector<nlohmann::json>& reports);
};

class PublishReport {
public:
    enum class State { Idle, Running, Finished, Cancelled };
    static constexpr int BOTS = 3;
    static constexpr int MATCHES = 5;

    // The game's executable; the running program when empty.
    std::filesystem::path program;
    // The data folder handed to the matches (--data-dir); none when empty.
    std::filesystem::path dataFolder;
    int bots = BOTS;
    int matches = MATCHES;
    // Match i plays with seed + i.
    std::uint32_t seed = 1;

    PublishReport() = default;
    ~PublishReport();
    PublishReport(const PublishReport&) = delete;
    PublishReport& operator=(const PublishReport&) = delete;

    // Starts the matches on `mapFile`, their reports written under `workFolder` (made empty
    // first). False with the reason in `error` when the first match cannot start.
    bool Start(const std::filesystem::path& mapFile, const std::filesystem::path& workFolder,
               std::string* error);
    // Looks at the running match and starts the next once it ended; call every frame.
    void Poll();
    // Stops the running match; nothing more is started.
    void Cancel();

    State state() const { return state_; }
    // Matches that ended so far (of `matches`).
    int done() const { return done_; }
    // The sum of the matches that ended (complete once Finished).
    const PublishReportSummary& summary() const { return summary_; }

private:
    bool StartMatch(int index, std::string* error);
    void ReadMatch(int index);

    State state_ = State::Idle;
    std::filesystem::path mapFile_;
    std::filesystem::path workFolder_;
    int pid_ = -1;
    int done_ = 0;
    std::vector<nlohmann::json> reports_;
    std::vector<std::string> failures_;
    PublishReportSummary summary_;
};

// "Escape rate 45 %" (or "Escape rate —" when unknown), "Median match time 1:05", and the
// lists of what was never repaired or reached ("none" when empty): the lines the publish
// dialog shows.
std::vector<std::string> PublishReportLines(const PublishReportSummary& summary);

}  // namespace hf::editor

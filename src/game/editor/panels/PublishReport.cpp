/*
 * Runs a series of bot matches as child processes, one after another, and condenses their JSON
 * reports into a few lines of text. Start empties the work folder and launches match 0; Poll,
 * called repeatedly, notices when the child has ended, reads its file, recomputes the summary and
 * launches the next. done_ is both the number of ended matches and the index of the running one. A
 * match that leaves no usable report still counts, but adds only an error text.
 */
#include "game/editor/panels/PublishReport.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <system_error>

#include <nlohmann/json.hpp>

#include "game/core/ServicePrograms.h"

namespace hf::editor {

namespace {

// What no match of the reports lacks: the names of the entries (by id) of `key` listed in
// every report.
std::vector<std::string> InEvery(const std::vector<const nlohmann::json*>& reports, const char* key,
                                 bool withId) {
    // Maps each id to how many times it was listed and the name last seen for it. The map is
    // ordered, so the names come out by ascending id.
    std::map<int, std::pair<int, std::string>> seen;
    for (const nlohmann::json* r : reports) {
        // A report without this list adds no counts, so no entry can then reach the full number
        // and the result is empty.
        const auto list = r->find(key);
        if (list == r->end() || !list->is_array())
            continue;
        for (const nlohmann::json& e : *list) {
            if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer())
                continue;
            const int id = e["id"].get<int>();
            std::string name = e.value("name", std::string("object"));
            if (withId)
                name += " " + std::to_string(id);
            auto& entry = seen[id];
            ++entry.first;
            entry.second = std::move(name);
        }
    }
    std::vector<std::string> names;
    for (const auto& [id, entry] : seen) {
        // With five reports, an id listed in four is dropped: one match did repair or reach it.
        if (entry.first == static_cast<int>(reports.size()))
            names.push_back(entry.second);
    }
    return names;
}

std::string Listed(const std::vector<std::string>& names) {
    if (names.empty())
        return "none";
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

}  // namespace

PublishReportSummary PublishReportSummary::FromReports(const std::vector<nlohmann::json>& reports) {
    PublishReportSummary s;
    std::vector<const nlohmann::json*> played;
    std::vector<double> times;
    for (const nlohmann::json& r : reports) {
        if (!r.is_object())
            continue;
        // Counts every readable report, including those of failed matches; the figures below use
        // only matches that were really played.
        ++s.matches;
        if (const auto e = r.find("errors"); e != r.end() && e->is_array()) {
            for (const nlohmann::json& text : *e) {
                if (text.is_string())
                    s.errors.push_back(text.get<std::string>());
            }
        }
        // A failed match has no figures. Its zero time would pull the median down, and its absent
        // lists would empty both "never" lists.
        if (r.value("matchesPlayed", 0) <= 0)
            continue;
        played.push_back(&r);
        s.survivors += r.value("survivors", 0);
        s.escaped += r.value("escaped", 0);
        times.push_back(r.value("medianMatchTime", 0.0));
    }
    // Without survivors the rate stays unset, which avoids dividing by zero and lets the text show
    // a dash instead of 0 %.
    if (s.survivors > 0)
        s.escapeRate = static_cast<double>(s.escaped) / static_cast<double>(s.survivors);
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        const std::size_t n = times.size();
        // The middle value, or the mean of the two middle ones: 60, 90, 120 and 200 give 0.5 * (90
        // + 120) = 105. The indices rely on the sort above.
        s.medianMatchTime = n % 2 == 1 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    }
    if (!played.empty()) {
        s.generatorsNeverRepaired = InEvery(played, "generatorsNeverRepaired", false);
        // Objects get their id appended, since several may share a name; generators are listed by
        // name alone.
        s.objectsNeverReached = InEvery(played, "objectsNeverReached", true);
    }
    return s;
}

std::vector<std::string> PublishReportLines(const PublishReportSummary& summary) {
    std::string rate = "\xe2\x80\x94";  // an em dash: not measured
    if (summary.escapeRate)
        rate = std::to_string(std::lround(*summary.escapeRate * 100.0)) + " %";
    // Rounded to whole seconds before splitting, so 59.6 becomes 60 and reads "1:00", not "0:60".
    // 65 reads "1:05".
    const long seconds = std::lround(summary.medianMatchTime);
    const std::string twoDigits = (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
    return {"Escape rate " + rate,
            "Median match time " + std::to_string(seconds / 60) + ":" + twoDigits,
            "Generators never repaired: " + Listed(summary.generatorsNeverRepaired),
            "Objects never reached: " + Listed(summary.objectsNeverReached)};
}

PublishReport::~PublishReport() {
    Cancel();
}

bool PublishReport::Start(const std::filesystem::path& mapFile,
                          const std::filesystem::path& workFolder, std::string* error) {
    // Ends an earlier run first: its child would still write into the folder emptied below, and
    // its pid would be overwritten.
    Cancel();
    std::error_code ec;
    std::filesystem::remove_all(workFolder, ec);
    std::filesystem::create_directories(workFolder, ec);
    if (ec) {
        *error = "cannot make " + workFolder.string() + ": " + ec.message();
        return false;
    }
    // Must be set before StartMatch, which builds the command line and the report's path from
    // these members.
    mapFile_ = mapFile;
    workFolder_ = workFolder;
    done_ = 0;
    reports_.clear();
    failures_.clear();
    summary_ = {};
    if (!StartMatch(0, error)) {
        state_ = State::Idle;
        return false;
    }
    state_ = State::Running;
    return true;
}

bool PublishReport::StartMatch(int index, std::string* error) {
    std::filesystem::path exe = program;
    if (exe.empty())
        exe = core::ExecutableFolder() / "hollowfen";
    const std::filesystem::path out = workFolder_ / ("match-" + std::to_string(index) + ".json");
    std::vector<std::string> args = {
        exe.string(), "--headless",
        "--load-map", mapFile_.string(),
        "--bots",     std::to_string(std::max(1, bots)),
        "--matches",  "1",
        "--seed",     std::to_string(seed + static_cast<std::uint32_t>(index)),
        "--report",   out.string()};
    if (!dataFolder.empty()) {
        args.emplace_back("--data-dir");
        args.push_back(dataFolder.string());
    }
    pid_ = core::SpawnDetached(args, workFolder_ / "matches.log", error);
    return pid_ > 0;
}

void PublishReport::ReadMatch(int index) {
    const std::filesystem::path out = workFolder_ / ("match-" + std::to_string(index) + ".json");
    std::ifstream in(out);
    // Parsing without exceptions turns a missing or cut-off file into a discarded value, which is
    // handled below.
    nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    if (!in || report.is_discarded() || !report.is_object()) {
        report = nlohmann::json::object();
        // The braces make an array with one text, the form in which FromReports expects errors.
        // Index 2 is reported as "match 3".
        report["errors"] = {"match " + std::to_string(index + 1) + " wrote no report"};
    }
    reports_.push_back(std::move(report));
}

void PublishReport::Poll() {
    if (state_ != State::Running || core::ProcessRunning(pid_))
        return;
    // Forgotten at once, because the system may give the number of an ended process to another
    // one, which Cancel would then kill.
    pid_ = -1;
    ReadMatch(done_);
    ++done_;
    summary_ = PublishReportSummary::FromReports(reports_);
    summary_.errors.insert(summary_.errors.end(), failures_.begin(), failures_.end());
    if (done_ >= matches) {
        state_ = State::Finished;
        return;
    }
    std::string error;
    // A match that cannot be launched ends the series: the state is Finished although done_ is
    // below matches, and the reason is in the summary.
    if (!StartMatch(done_, &error)) {
        failures_.push_back(error);
        summary_.errors.push_back(error);
        state_ = State::Finished;
    }
}

void PublishReport::Cancel() {
    if (pid_ > 0) {
        if (core::ProcessRunning(pid_)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // A finished or idle report keeps its state; only a running one becomes Cancelled.
    if (state_ == State::Running)
        state_ = State::Cancelled;
}

}  // namespace hf::editor

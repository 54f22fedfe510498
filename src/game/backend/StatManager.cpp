/*
 * Downloads a text table of tuning values, merges it into a map and answers typed lookups from it.
 * GetStats asks the REST client for the text, ReadStats parses it and stores the pairs, and the
 * static TryGet functions search the instance held in `main`. UploadStats goes the other way and
 * posts a local file as it stands. A lookup made before the answer arrives finds only what the map
 * already held.
 */
#include "game/backend/StatManager.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/core/DataFolder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include "game/backend/RESTHandler.h"
#include "game/backend/StatsTable.h"

namespace hf::backend {

StatManager* StatManager::main = nullptr;

void StatManager::Awake() {
    if (main && main != this)
        Destroy(main->gameObject());
    // Set after the old object is told to go: whether its OnDestroy runs at once or later, `main`
    // ends up here, because OnDestroy clears the pointer only when it still names its own
    // instance.
    main = this;
}

void StatManager::OnDestroy() {
    if (main == this)
        main = nullptr;
}

RESTHandler* StatManager::Handler() const {
    return restHandler ? restHandler : RESTHandler::Current();
}

void StatManager::GetStats(std::function<void()> next) {
    RESTHandler* rest = Handler();
    if (!rest) {
        // Without a client, next runs before GetStats returns; callers must not count on it being
        // deferred.
        if (next)
            next();
        return;
    }
    // The table may be gone when the answer comes (its object destroyed meanwhile).
    Ref<StatManager> self(this);
    // Each handler owns its copy; moving one out in the same call would leave the other empty.
    std::function<void()> nextAfterError = next;
    rest->GetStats(
        [self, next = std::move(next)](const GameStatResponse& response) {
            // Merge before next, so that the continuation reads the new values. If the table is
            // gone, next still runs.
            if (StatManager* table = self.Get())
                table->ReadStats(response.data);
            if (next)
                next();
        },
        [next = std::move(nextAfterError)](const RequestError&) {
            if (next)
                next();
        });
}

std::optional<std::string> StatManager::FindStat(const std::string& key) const {
    auto found = stats.find(key);
    if (found == stats.end())
        return std::nullopt;
    return found->second;
}

void StatManager::ReadStats(std::string_view text) {
    if (text.empty())
        return;
    for (auto& [key, value] : ParseStatsTable(text)) {
        Log::Info("STAT " + key + " = " + value);
        // A key repeated in the text keeps its last value, and keys the text lacks keep their old
        // one. The log line must come first, as the move empties value.
        stats[key] = std::move(value);
    }
}

void StatManager::UploadStats() {
    auto path = DataFolder::Resolve("stats.txt");
    // With an error code, a failed query counts as a missing file instead of throwing outside the
    // try block.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        Log::Info("Stat file not found");
        return;
    }
    std::string text;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " + path.string());
        std::stringstream content;
        content << in.rdbuf();
        if (in.bad())
            throw std::runtime_error("cannot read " + path.string());
        text = content.str();
    } catch (const std::exception& e) {
        if (showMessage)
            showMessage(std::string("Stat file error: ") + e.what());
        return;
    }
    RESTHandler* rest = Handler();
    if (!rest) {
        if (showMessage)
            showMessage("Stat file error: no backend client");
        return;
    }
    // The reply handlers hold this copy and not `this`, so they still work if the manager is
    // destroyed before the answer.
    auto message = showMessage;
    rest->PostStats(
        text,
        [message](const GameStatResponse&) {
            if (message)
                message("Stat file uploaded");
        },
        [message](const RequestError& error) {
            if (message)
                message("Stat file error: " + error.message);
        });
}

namespace {

// Succeeds only when the whole text is one number: "12abc" stops at 'a' and fails, as does "1.5"
// read as int or a value out of range. from_chars rejects a leading plus, so it is skipped first.
// out is written only on success.
template <typename T>
bool ParseWhole(const std::string& text, T& out) {
    if (text.empty())
        return false;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (*begin == '+')
        ++begin;
    T parsed{};
    auto result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    out = parsed;
    return true;
}

}  // namespace

bool StatManager::TryGetFloat(const std::string& key, float& value) {
    if (!main)
        return false;
    auto text = main->FindStat(key);
    return text && ParseWhole(*text, value);
}

bool StatManager::TryGetInt(const std::string& key, int& value) {
    if (!main)
        return false;
    auto text = main->FindStat(key);
    return text && ParseWhole(*text, value);
}

}  // namespace hf::backend

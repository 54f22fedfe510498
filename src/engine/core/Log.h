// The engine log: information, warning and error lines (spdlog behind this interface).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// The engine log (static functions only).
class Log final {
public:
    Log() = delete;
    // Writes one line at the given level (dropped below the current level).
    static void Write(LogLevel level, std::string_view message);
    static void Debug(std::string_view message) { Write(LogLevel::Debug, message); }
    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }

    // Sets the lowest level written (default Info).
    static void SetLevel(LogLevel level);
    static LogLevel GetLevel();
    // Parses "debug", "info", "warning"/"warn", "error", "off" (any case); empty otherwise.
    static std::optional<LogLevel> ParseLevel(std::string_view text);
    // Also writes every line to file (appending); throws std::runtime_error when it cannot open.
    static void AddFileSink(const std::string& path);
};

// Collects every line written while it lives (at any level, even below the current level),
// for tests that check the game's log lines.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    // True when some line equals text exactly.
    bool Contains(std::string_view text) const;
    // True when some line contains part.
    bool ContainsSubstring(std::string_view part) const;
    // Lines at level.
    std::vector<std::string> At(LogLevel level) const;
    void Clear() { lines_.clear(); }

private:
    friend class Log;
    std::vector<Line> lines_;
    LogCapture* previous_ = nullptr;  // captures nest; all active ones receive lines
};

}  // namespace hf

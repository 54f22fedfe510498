/*
 * Sends each line first to the active captures and then, if the level lets it through, to one
 * shared spdlog logger that writes to stderr and any added files. Captures form a linked stack
 * through previous_ with gCapture at its head, and gCaptureMutex is held whenever it is walked or
 * relinked. The level is a separate atomic, so changing it never affects what captures collect.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <memory>
#include <mutex>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "engine/core/Strings.h"

namespace hf {

namespace {
// The engine logs from the main thread, but a line from another thread must not race.
std::atomic<LogLevel> gLevel{LogLevel::Info};
std::mutex gCaptureMutex;
LogCapture* gCapture = nullptr;  // innermost active capture; guarded by gCaptureMutex

// Built on first use; C++ makes the initialisation of a local static thread-safe, so two first
// writers still share one logger.
spdlog::logger& Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        auto l = std::make_shared<spdlog::logger>("hollowfen", sink);
        l->set_pattern("[%H:%M:%S.%e] [%l] %v");
        l->set_level(spdlog::level::trace);  // filtering happens in Write
        // Lower levels may stay in a sink's buffer until a later warning or error flushes them.
        l->flush_on(spdlog::level::warn);
        return l;
    }();
    return *logger;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return spdlog::level::debug;
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
        case LogLevel::Off:
            return spdlog::level::off;
    }
    return spdlog::level::info;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
    {
        // The inner block releases the lock before the sinks do their slower output.
        std::lock_guard<std::mutex> lock(gCaptureMutex);
        for (LogCapture* c = gCapture; c != nullptr; c = c->previous_) {
            c->lines_.push_back({level, std::string(message)});
        }
    }
    // Levels compare by number: at Warning (2), Info (1) is dropped and Error (3) passes. Off (4)
    // is tested by itself because it is never below gLevel.
    if (level == LogLevel::Off || level < gLevel)
        return;
    // The message goes in as an argument, so braces inside it are printed and not parsed as a
    // format.
    Logger().log(ToSpd(level), "{}", message);
}

void Log::SetLevel(LogLevel level) {
    gLevel = level;
}
LogLevel Log::GetLevel() {
    return gLevel;
}

std::optional<LogLevel> Log::ParseLevel(std::string_view text) {
    std::string t = ToLower(text);
    if (t == "debug" || t == "trace")
        return LogLevel::Debug;
    if (t == "info" || t == "information")
        return LogLevel::Info;
    if (t == "warning" || t == "warn")
        return LogLevel::Warning;
    if (t == "error")
        return LogLevel::Error;
    if (t == "off" || t == "none")
        return LogLevel::Off;
    return std::nullopt;
}

void Log::AddFileSink(const std::string& path) {
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
        // Set on the sink itself, since the logger's own pattern was applied only to the sinks it
        // had then.
        sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
        Logger().sinks().push_back(sink);
    } catch (const spdlog::spdlog_ex& e) {
        throw std::runtime_error("cannot open log file " + path + ": " + e.what());
    }
}

LogCapture::LogCapture() {
    std::lock_guard<std::mutex> lock(gCaptureMutex);
    previous_ = gCapture;
    gCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard<std::mutex> lock(gCaptureMutex);
    // Captures are scoped, so this is normally the innermost one.
    if (gCapture == this) {
        gCapture = previous_;
        return;
    }
    // Destroyed out of order: with C over B over A, removing B finds C and links it to A, so C and
    // A keep receiving lines.
    for (LogCapture* c = gCapture; c != nullptr; c = c->previous_) {
        if (c->previous_ == this) {
            c->previous_ = previous_;
            break;
        }
    }
}

bool LogCapture::Contains(std::string_view text) const {
    for (const auto& l : lines_) {
        if (l.text == text)
            return true;
    }
    return false;
}

bool LogCapture::ContainsSubstring(std::string_view part) const {
    for (const auto& l : lines_) {
        if (l.text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<std::string> LogCapture::At(LogLevel level) const {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
        if (l.level == level)
            out.push_back(l.text);
    }
    return out;
}

}  // namespace hf

// StatManager: the tuning table, key = value texts downloaded from the backend before every
// world load and read by game objects when they are created. The newest instance is `main`.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"

namespace hf::backend {

class RESTHandler;

class StatManager : public Component {
public:
    // The current instance, or null.
    static StatManager* main;

    // The table; created empty, never cleared (later values replace earlier ones).
    std::map<std::string, std::string> stats;
    // The client used for requests; RESTHandler::Current() when null.
    RESTHandler* restHandler = nullptr;
    // Shows a message to the user (the OK-only message dialog); unset does nothing.
    std::function<void(const std::string&)> showMessage;

    // Fetches and merges the table, then calls next (also when the request fails).
    void GetStats(std::function<void()> next);
    // The value for key, or nullopt.
    std::optional<std::string> FindStat(const std::string& key) const;
    // Merges a table text: one key = value per line, spaces removed, other lines ignored.
    void ReadStats(std::string_view text);
    // Sends "stats.txt" of the data folder to the backend.
    void UploadStats();

    // The value of key parsed as a decimal number into `value`; false (value unchanged) when
    // absent or not a number. Looks in `main`; false when there is none.
    static bool TryGetFloat(const std::string& key, float& value);
    static bool TryGetInt(const std::string& key, int& value);

    void Awake() override;
    void OnDestroy() override;

private:
    RESTHandler* Handler() const;
};

}  // namespace hf::backend

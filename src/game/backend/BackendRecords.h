// The request and response records of the backend client and their JSON forms. Every record
// is written as a JSON object whose keys are the field names in declaration order; strings are
// never null (a null string is written as "").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::backend {

struct AuthUser {
    std::string username;
    std::string password;
    std::string email;
    std::string ToJson() const;
};

// The login: a login or refresh response, the refresh request and the stored login.
struct AuthResponse {
    std::string token;
    std::string username;
    // Its JSON text.
    std::string ToString() const;
    // Reads one from JSON; an empty record when the text cannot be read.
    static AuthResponse Parse(std::string_view json);
    // Reads one from JSON; nullopt when the text is not a JSON object.
    static std::optional<AuthResponse> TryParse(std::string_view json);
};

struct RegisterResponse {
    std::string id;
    static std::optional<RegisterResponse> TryParse(std::string_view json);
};

struct ResetPasswordCodeRequest {
    std::string email;
    std::string ToJson() const;
};

struct ResetPasswordConfirmRequest {
    std::string email;
    std::string code;
    std::string newPassword;
    std::string ToJson() const;
};

struct MapRequest {
    std::string token;
    std::string ToJson() const;
};

struct DeleteMapRequest {
    std::string token;
    std::string ToJson() const;
};

struct UploadResponse {
    std::string id;
    static std::optional<UploadResponse> TryParse(std::string_view json);
};

struct VoteRequest {
    std::string map_id;  // NOLINT(readability-identifier-naming): the record's wire name
    std::string token;
    std::string ToJson() const;
};

struct VoteResponse {
    int upvotes = 0;
    int downvotes = 0;
    static std::optional<VoteResponse> TryParse(std::string_view json);
};

struct GameStatRequest {
    std::string token;
    std::string data;
    std::string ToJson() const;
};

struct GameStatResponse {
    std::string data;
    static std::optional<GameStatResponse> TryParse(std::string_view json);
};

// The author of a published map.
struct Author {
    std::string id;
    std::string username;
};

// The backend's map info inside a `Map` (not the map file's MapInfo).
struct BackendMapInfo {
    std::string mapName;
    int maxGenerators = 0;
    Author author;
    std::string dateUpdated;
    std::string mapDescription;
    int upvotes = 0;
    int downvotes = 0;
    std::string version;
    // Share of bot survivors that escaped when it was published, 0 to 1; nullopt when unknown.
    std::optional<double> escapeRate;
};

// One element of a map list response.
struct Map {
    BackendMapInfo mapInfo;
    std::string _id;  // NOLINT(readability-identifier-naming): the record's wire name
    std::string data;
    // Reads a JSON array of maps; throws std::runtime_error with the parser's reason.
    static std::vector<Map> ParseList(std::string_view json);
};

}  // namespace hf::backend

#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace hf::mapdata {

// A map text that cannot be read: malformed JSON, a value of the wrong kind, an unresolvable
// type tag or bad packed data. what() reads "<reason> at line L, column C (in <path>)".
class MapReadError : public std::exception {
public:
    // line and column are 1-based (column counts bytes); 0 when the error has no position.
    MapReadError(std::string reason, std::size_t line = 0, std::size_t column = 0);

    // The full message.
    const char* what() const noexcept override { return message_.c_str(); }
    // The reason alone, without position or path.
    const std::string& reason() const { return reason_; }
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }
    // Where in the record tree the error arose, e.g. "worldData[0].props[3].objectData".
    const std::string& path() const { return path_; }

    // Adds an outer member name or "[index]" in front of the path.
    void PrependPath(std::string_view segment);
    // Puts a prefix in front of the reason ("packed data: ...").
    void PrefixReason(std::string_view prefix);

private:
    void Compose();

    std::string reason_;
    std::size_t line_;
    std::size_t column_;
    std::string path_;
    std::string message_;
};

}  // namespace hf::mapdata

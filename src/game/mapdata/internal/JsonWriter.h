#pragma once
// The exact JSON text the map files use: two-space indentation, one member per line, a space
// after each colon, "[]" and "{}" for empty containers; or the compact form without white space.

#include <string>
#include <string_view>
#include <vector>

namespace hf::mapdata::internal {

// Appends the shortest text that reads back to the same float: plain decimal with ".0" on whole
// values while the decimal exponent of those digits is -4 to 14 (0.0001 and up, below 1e15),
// otherwise "1.5E+20" / "1E+15" / "1E-05"; NaN and infinities as the
// strings "NaN", "Infinity", "-Infinity" (JSON has no literal for them).
void AppendFloat(std::string& out, float value);

class JsonWriter {
public:
    // `indented` selects the file layout; `encodeTags` writes every "$type" in names and string
    // values as "_type" (equal to replacing it in the whole finished text).
    JsonWriter(bool indented, bool encodeTags) : indented_(indented), encodeTags_(encodeTags) {}

    // Opens and closes objects and arrays (as a member value after Key(), an array element or
    // the root).
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    // Writes a member name; the member's value must follow.
    void Key(std::string_view name);

    // Scalar values: a UTF-8 string (escaped, non-ASCII kept), null, an integer, a float in its
    // shortest round-trip text, true or false.
    void String(std::string_view s);
    void Null();
    void Int(long long v);
    void Float(float v);
    void Bool(bool v);

    // The text written so far.
    std::string& Text() { return out_; }
    // Reserves room for the expected size of the finished text.
    void Reserve(std::size_t bytes) { out_.reserve(bytes); }

private:
    void Open(char c);
    void Close(char c);
    // Writes the separator and line break before a value that is an array element.
    void BeforeValue();
    void NewLine();
    // Appends `s` quoted and escaped.
    void AppendQuoted(std::string_view s);

    std::string out_;
    // One entry per open container: whether it holds an item yet.
    std::vector<bool> hasItems_;
    // True right after Key(): the value continues the member's line.
    bool afterKey_ = false;
    bool indented_;
    bool encodeTags_;
};

}  // namespace hf::mapdata::internal

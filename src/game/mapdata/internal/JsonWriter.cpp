/*
 * Builds JSON text by appending to one string, with no tree in between. Value calls go through
 * BeforeValue, which uses the stack of open containers and the after-key flag to decide whether a
 * comma and a line break are due. Key does that work itself for a member and raises the flag, so
 * that the value stays on the name's line. The caller keeps the order: inside an object a name and
 * then one value, and one close for each open. Strings are escaped on the way out, and floats get
 * their own layout on top of the shortest digits from std::to_chars.
 */
#include "game/mapdata/internal/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "game/mapdata/internal/JsonCursor.h"

namespace hf::mapdata::internal {

void AppendFloat(std::string& out, float value) {
    if (std::isnan(value)) {
        out.append("\"NaN\"");
        return;
    }
    if (std::isinf(value)) {
        out.append(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
        return;
    }
    // The comparison is true for both zeros, so the sign bit decides whether the minus sign is
    // kept.
    if (value == 0.0f) {
        out.append(std::signbit(value) ? "-0.0" : "0.0");
        return;
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t ePos = sci.find('e');
    std::string_view mantissa = sci.substr(0, ePos);
    // The exponent text still has its sign, as in "-05", which atoi reads as -5. The copy supplies
    // the terminating null that the view lacks.
    int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.remove_prefix(1);
    // With the point removed, the value is the first digit, a point and the other digits, times
    // ten to `exponent`: 1.5e+20 gives "15" and 20.
    std::string digits;
    digits.reserve(mantissa.size());
    for (char c : mantissa)
        if (c != '.')
            digits.push_back(c);

    if (negative)
        out.push_back('-');
    if (exponent >= -4 && exponent < 15) {
        const std::size_t n = digits.size();
        // Example: 0.00015 is 1.5e-04, so three zeros go between "0." and "15".
        if (exponent < 0) {
            // 0.000ddd: -exponent - 1 zeros after the point.
            const std::size_t zeros = static_cast<std::size_t>(-exponent) - 1;
            out.append("0.");
            out.append(zeros, '0');
            out.append(digits);
            return;
        }
        // Digits before the point.
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        // Example: 1500 has digits "15" and whole 4, so two zeros fill up to "1500" before ".0".
        // For 123.456 the exponent is 2, whole is 3, and the point falls after "123".
        if (whole >= n) {
            out.append(digits);
            out.append(whole - n, '0');
            out.append(".0");
        } else {
            out.append(digits, 0, whole);
            out.push_back('.');
            out.append(digits, whole);
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    // The sign is already out, so the magnitude is written alone, padded to two digits: 1e-05 ends
    // as "1E-05".
    int mag = std::abs(exponent);
    if (mag < 10)
        out.push_back('0');
    out.append(std::to_string(mag));
}

// The column follows from the number of open containers at the time of the call, so Open pushes
// after its line break and Close pops before it.
void JsonWriter::NewLine() {
    out_.push_back('\n');
    out_.append(hasItems_.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
    // Key already wrote the comma and marked the object as holding an item, so a member's value
    // just clears the flag.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasItems_.empty())
        return;  // the root value
    if (hasItems_.back())
        out_.push_back(',');
    hasItems_.back() = true;
    if (indented_)
        NewLine();
}

// Needs an open object: hasItems_.back() on an empty stack is undefined.
void JsonWriter::Key(std::string_view name) {
    if (hasItems_.back())
        out_.push_back(',');
    hasItems_.back() = true;
    if (indented_)
        NewLine();
    AppendQuoted(name);
    out_.push_back(':');
    if (indented_)
        out_.push_back(' ');
    afterKey_ = true;
}

void JsonWriter::Open(char c) {
    BeforeValue();
    out_.push_back(c);
    // Pushed after BeforeValue, so that the comma and indentation before the bracket count for the
    // parent container.
    hasItems_.push_back(false);
}

void JsonWriter::Close(char c) {
    bool had = hasItems_.back();
    hasItems_.pop_back();
    // An empty container closes right behind its opening bracket, which gives "[]" and "{}" even
    // in the indented layout.
    if (had && indented_)
        NewLine();
    out_.push_back(c);
}

void JsonWriter::String(std::string_view s) {
    BeforeValue();
    AppendQuoted(s);
}

// Copies runs of plain bytes in one append and stops just at bytes that need a decision. A '$'
// ends a run only while tags are being encoded.
void JsonWriter::AppendQuoted(std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out_.push_back('"');
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = i;
        while (run < n) {
            unsigned char b = static_cast<unsigned char>(s[run]);
            if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80 || (b == '$' && encodeTags_))
                break;
            ++run;
        }
        out_.append(s.data() + i, run - i);
        i = run;
        if (i >= n)
            break;
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '$') {
            // The match is on the five bytes alone, so "$types" becomes "_types" too. A '$' that
            // starts anything else is kept.
            if (s.compare(i, 5, "$type") == 0) {
                out_.append("_type");
                i += 5;
            } else {
                out_.push_back('$');
                ++i;
            }
            continue;
        }
        if (b >= 0x80) {
            // Non-ASCII stays unescaped; bytes that are not UTF-8 become U+FFFD.
            std::size_t bad = 1;
            std::size_t len = Utf8SequenceLength(s, i, bad);
            if (len) {
                out_.append(s.data() + i, len);
                i += len;
            } else {
                out_.append("\xEF\xBF\xBD");
                // Moves past as many bytes as the one replacement character stands for, so the
                // loop goes on at the next possible sequence.
                i += bad;
            }
            continue;
        }
        ++i;
        switch (b) {
            case '"':
                out_.append("\\\"");
                break;
            case '\\':
                out_.append("\\\\");
                break;
            case '\b':
                out_.append("\\b");
                break;
            case '\f':
                out_.append("\\f");
                break;
            case '\n':
                out_.append("\\n");
                break;
            case '\r':
                out_.append("\\r");
                break;
            case '\t':
                out_.append("\\t");
                break;
            default:
                out_.append("\\u00");
                out_.push_back(HEX[b >> 4]);
                out_.push_back(HEX[b & 0xF]);
        }
    }
    out_.push_back('"');
}

void JsonWriter::Null() {
    BeforeValue();
    out_.append("null");
}

void JsonWriter::Int(long long v) {
    BeforeValue();
    // The longest long long takes 20 characters with its sign, so the conversion cannot run out of
    // room.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
}

void JsonWriter::Float(float v) {
    BeforeValue();
    AppendFloat(out_, v);
}

void JsonWriter::Bool(bool v) {
    BeforeValue();
    out_.append(v ? "true" : "false");
}

}  // namespace hf::mapdata::internal

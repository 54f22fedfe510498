/*
 * Turns messages into little-endian bytes and back, with both directions driven by the same field
 * lists so that the wire order cannot differ between them. Encode writes a one-byte type id, then
 * the fields through WriteBody, and holds the finished size to the direction's cap. Decode checks
 * size, id and direction before it reads a field, and DecodeAs hands over a message only once its
 * bytes are used up. Both rest on Codec, specialized per field type and nested for lists, values
 * and records. Writer appends to a borrowed vector and Reader moves a cursor through a borrowed
 * buffer, so call order is wire order.
 */
#include "protocol/Messages.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace hf::protocol {

namespace {

// ---- bytes --------------------------------------------------------------------------------

// Appends little-endian fields to a byte vector.
class Writer {
public:
    // Keeps a reference, so the vector must outlive the writer. Nothing is rolled back when a
    // later field fails; Encode clears the vector in that case.
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01. Shifting instead of copying memory
    // makes the result independent of the host's byte order.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }

private:
    std::vector<uint8_t>& out_;
};

// Reads little-endian fields from a bounded buffer; every read checks what is left first.
class Reader {
public:
    // Borrows the buffer, which must stay alive while the reader is used. A size of 0 puts the
    // cursor at the end, so reads of one byte or more fail.
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    // The cast cannot wrap, because each read checks this count before moving the cursor and so p_
    // never passes end_.
    size_t Left() const { return static_cast<size_t>(end_ - p_); }
    bool U8(uint8_t& v) {
        if (Left() < 1) {
            return false;
        }
        v = *p_++;
        return true;
    }
    bool U16(uint16_t& v) {
        if (Left() < 2) {
            return false;
        }
        // Bytes 34 12 give 0x1234. Both operands are promoted to int, so the shift by 8 loses no
        // bits.
        v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4) {
            return false;
        }
        // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        v = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) |
            (static_cast<uint32_t>(p_[2]) << 16) | (static_cast<uint32_t>(p_[3]) << 24);
        p_ += 4;
        return true;
    }
    // Returns a pointer into the buffer, not a copy, and leaves the cursor alone when fewer than n
    // bytes remain. Taking 0 bytes at the very end still succeeds, which is how an empty last
    // string decodes.
    const uint8_t* Take(size_t n) {
        if (Left() < n) {
            return nullptr;
        }
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

using E = DecodeError;

// Returns the error from the enclosing function, so it fits only functions that return
// DecodeError. The expression is evaluated once, and the do/while makes the macro a single
// statement that takes a semicolon.
#define HF_TRY(expr)                 \
    do {                             \
        DecodeError e_ = (expr);     \
        if (e_ != DecodeError::Ok) { \
            return e_;               \
        }                            \
    } while (0)

// Rebuilds each code point from its lead byte and continuation bytes, then checks its range. For
// E2 82 AC the lead gives 2, the next byte gives 2 * 64 + 2 = 130, and the last 130 * 64 + 44 =
// 8364, which is U+20AC. Empty input is valid.
bool ValidUtf8(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read, or a sequence cut off at the end would
        // be read past n. The subtraction cannot wrap because i < n here.
        if (n - i < len) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t MIN_FOR_LEN[5] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80, for example, decodes to 0 but used two bytes, and 0 is below the two-byte minimum
        // of 0x80, so it is refused.
        if (cp < MIN_FOR_LEN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

// ---- field codecs: Write returns false when the value breaks its bound ----------------------

template <class T, class = void>
struct Codec;

// Fixed-size codecs ignore the limit argument. It is there so that the field macros and the list
// codec can call any Codec in the same way.
template <>
struct Codec<uint8_t> {
    static bool Write(Writer& w, uint8_t v, size_t) { return w.U8(v), true; }
    static E Read(Reader& r, uint8_t& v, size_t) { return r.U8(v) ? E::Ok : E::Truncated; }
};
template <>
struct Codec<uint16_t> {
    static bool Write(Writer& w, uint16_t v, size_t) { return w.U16(v), true; }
    static E Read(Reader& r, uint16_t& v, size_t) { return r.U16(v) ? E::Ok : E::Truncated; }
};
template <>
struct Codec<int16_t> {
    // The sign travels as two's complement bits: -2 becomes 0xFFFE, sent as FE FF, and Read casts
    // it back.
    static bool Write(Writer& w, int16_t v, size_t) {
        return w.U16(static_cast<uint16_t>(v)), true;
    }
    static E Read(Reader& r, int16_t& v, size_t) {
        uint16_t u;
        if (!r.U16(u)) {
            return E::Truncated;
        }
        v = static_cast<int16_t>(u);
        return E::Ok;
    }
};
template <>
struct Codec<uint32_t> {
    static bool Write(Writer& w, uint32_t v, size_t) { return w.U32(v), true; }
    static E Read(Reader& r, uint32_t& v, size_t) { return r.U32(v) ? E::Ok : E::Truncated; }
};
template <>
struct Codec<int32_t> {
    static bool Write(Writer& w, int32_t v, size_t) {
        return w.U32(static_cast<uint32_t>(v)), true;
    }
    static E Read(Reader& r, int32_t& v, size_t) {
        uint32_t u;
        if (!r.U32(u)) {
            return E::Truncated;
        }
        v = static_cast<int32_t>(u);
        return E::Ok;
    }
};
template <>
struct Codec<bool> {
    static bool Write(Writer& w, bool v, size_t) { return w.U8(v ? 1 : 0), true; }
    static E Read(Reader& r, bool& v, size_t) {
        uint8_t u;
        if (!r.U8(u)) {
            return E::Truncated;
        }
        // Accepting only 0 and 1 leaves each bool with a single encoding, the one Write produces.
        if (u > 1) {
            return E::BadValue;
        }
        v = u == 1;
        return E::Ok;
    }
};
template <>
struct Codec<float> {
    static bool Write(Writer& w, float v, size_t) {
        // NaN and infinities are refused here because Read refuses them too; otherwise a message
        // could encode and then fail to decode.
        if (!std::isfinite(v)) {
            return false;
        }
        uint32_t u;
        // Copies the bit pattern without breaking aliasing rules. 1.0f is 0x3F800000, sent as 00
        // 00 80 3F.
        std::memcpy(&u, &v, sizeof u);
        w.U32(u);
        return true;
    }
    static E Read(Reader& r, float& v, size_t) {
        uint32_t u;
        if (!r.U32(u)) {
            return E::Truncated;
        }
        // The target is overwritten even when the result is BadValue. Callers of Decode do not see
        // this, since DecodeAs fills a local message.
        std::memcpy(&v, &u, sizeof v);
        return std::isfinite(v) ? E::Ok : E::BadValue;
    }
};
template <>
struct Codec<Vec2> {
    static bool Write(Writer& w, const Vec2& v, size_t) {
        // The && fixes the order x then y, which Read must match, and stops at the first component
        // that is not finite.
        return Codec<float>::Write(w, v.x, 0) && Codec<float>::Write(w, v.y, 0);
    }
    static E Read(Reader& r, Vec2& v, size_t) {
        HF_TRY(Codec<float>::Read(r, v.x, 0));
        return Codec<float>::Read(r, v.y, 0);
    }
};
template <>
struct Codec<Vec3> {
    static bool Write(Writer& w, const Vec3& v, size_t) {
        return Codec<float>::Write(w, v.x, 0) && Codec<float>::Write(w, v.y, 0) &&
               Codec<float>::Write(w, v.z, 0);
    }
    static E Read(Reader& r, Vec3& v, size_t) {
        HF_TRY(Codec<float>::Read(r, v.x, 0));
        HF_TRY(Codec<float>::Read(r, v.y, 0));
        return Codec<float>::Read(r, v.z, 0);
    }
};
// Strings: u16 byte length, then UTF-8 bytes; `limit` is the largest byte length.
template <>
struct Codec<std::string> {
    static bool Write(Writer& w, const std::string& s, size_t limit) {
        // The limit counts bytes, not characters, and must fit in 16 bits for the length written
        // below to be exact. Text is validated before anything is written.
        if (s.size() > limit || !ValidUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size())) {
            return false;
        }
        w.U16(static_cast<uint16_t>(s.size()));
        w.Bytes(s.data(), s.size());
        return true;
    }
    static E Read(Reader& r, std::string& s, size_t limit) {
        uint16_t n;
        if (!r.U16(n)) {
            return E::Truncated;
        }
        // Tested before the bytes are taken, so an oversized length reports LimitExceeded even if
        // the buffer is also too short.
        if (n > limit) {
            return E::LimitExceeded;
        }
        const uint8_t* bytes = r.Take(n);
        if (bytes == nullptr) {
            return E::Truncated;
        }
        if (!ValidUtf8(bytes, n)) {
            return E::BadValue;
        }
        s.assign(reinterpret_cast<const char*>(bytes), n);
        return E::Ok;
    }
};

// The smallest encoded size of one item, so a count can be checked against the bytes left
// before anything is allocated.
template <class T>
constexpr size_t MinItemBytes() {
    // These are lower bounds. Too small a number only makes the early check looser, while too
    // large a one would reject valid lists, so types without a branch of their own get 1.
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, float>) {
        return 4;
    } else if constexpr (std::is_same_v<T, Vec2>) {
        return 8;
    } else if constexpr (std::is_same_v<T, Vec3>) {
        return 12;
    } else {
        return 1;  // bool and uint8_t take one byte; strings, values and records at least one
    }
}

// The limit for the items of a list field; strings in lists are keys.
template <class T>
constexpr size_t ItemLimit() {
    // Only strings need a limit here; the 0 given to other item types goes to codecs that do not
    // use it.
    if constexpr (std::is_same_v<T, std::string>) {
        return MAX_KEY_BYTES;
    } else {
        return 0;
    }
}

template <class T>
struct Codec<std::vector<T>> {
    static bool Write(Writer& w, const std::vector<T>& list, size_t limit) {
        if (list.size() > limit) {
            return false;
        }
        w.U16(static_cast<uint16_t>(list.size()));
        for (const auto& item : list) {
            // The cast matters for a list of bool, whose elements may come as proxy objects; it
            // turns them into the bool that the codec takes.
            if (!Codec<T>::Write(w, static_cast<const T&>(item), ItemLimit<T>())) {
                return false;
            }
        }
        return true;
    }
    static E Read(Reader& r, std::vector<T>& list, size_t limit) {
        uint16_t n;
        if (!r.U16(n)) {
            return E::Truncated;
        }
        if (n > limit) {
            return E::LimitExceeded;
        }
        // Stops a large count from reserving memory that the input cannot fill. A count of 1000
        // Vec3 items needs 12000 bytes, so with 500 left it fails before the reserve.
        if (static_cast<size_t>(n) * MinItemBytes<T>() > r.Left()) {
            return E::Truncated;
        }
        list.clear();
        list.reserve(n);
        for (uint16_t i = 0; i < n; ++i) {
            T item{};
            // A failure here leaves the items read so far in the list, so the result is meaningful
            // only with Ok.
            HF_TRY(Codec<T>::Read(r, item, ItemLimit<T>()));
            list.push_back(std::move(item));
        }
        return E::Ok;
    }
};

// Values: a type tag, then the payload. Strings inside values may be long (JSON records);
// arrays are bounded by MAX_ARRAY_ITEMS and their strings by MAX_STRING_VALUE_BYTES in total.
template <class T>
constexpr size_t ValueLimit() {
    // Number and bool alternatives also get the array limit, which has no effect because their
    // codecs ignore it.
    if constexpr (std::is_same_v<T, std::string>) {
        return MAX_STRING_VALUE_BYTES;
    } else {
        return MAX_ARRAY_ITEMS;
    }
}

// The empty alternative writes no payload; its tag says it all. String arrays are written by hand
// because the general list codec would hold each string to MAX_KEY_BYTES through ItemLimit.
template <class T>
bool WriteValueItem(Writer& w, const T& v) {
    if constexpr (std::is_same_v<T, std::monostate>) {
        return true;
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (v.size() > MAX_ARRAY_ITEMS) {
            return false;
        }
        w.U16(static_cast<uint16_t>(v.size()));
        for (const auto& s : v) {
            if (!Codec<std::string>::Write(w, s, MAX_STRING_VALUE_BYTES)) {
                return false;
            }
        }
        return true;
    } else {
        return Codec<T>::Write(w, v, ValueLimit<T>());
    }
}

// Mirrors WriteValueItem branch by branch, so a change to one layout must be made in both. The
// value is assigned to out only after its payload has been read in full.
template <class T>
E ReadValueItem(Reader& r, Value& out) {
    if constexpr (std::is_same_v<T, std::monostate>) {
        out = std::monostate{};
        return E::Ok;
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        uint16_t n;
        if (!r.U16(n)) {
            return E::Truncated;
        }
        if (n > MAX_ARRAY_ITEMS) {
            return E::LimitExceeded;
        }
        // Even an empty string costs its 2-byte length, so 10 strings need at least 20 bytes. This
        // runs before the vector of n strings is built.
        if (static_cast<size_t>(n) * 2 > r.Left()) {
            return E::Truncated;
        }
        std::vector<std::string> list(n);
        for (auto& s : list) {
            HF_TRY(Codec<std::string>::Read(r, s, MAX_STRING_VALUE_BYTES));
        }
        out = std::move(list);
        return E::Ok;
    } else {
        T v{};
        HF_TRY(Codec<T>::Read(r, v, ValueLimit<T>()));
        out = std::move(v);
        return E::Ok;
    }
}

// Turns a runtime tag into a compile-time type. The fold makes one test per alternative of Value,
// and at most one matches: tag 2 runs ReadValueItem for the third alternative. With no match the
// result stays BadValue.
template <size_t... I>
E ReadValueByTag(Reader& r, uint8_t tag, Value& out, std::index_sequence<I...>) {
    E result = E::BadValue;
    ((tag == I ? (result = ReadValueItem<std::variant_alternative_t<I, Value>>(r, out), 0) : 0),
     ...);
    return result;
}

template <>
struct Codec<Value> {
    static bool Write(Writer& w, const Value& v, size_t) {
        // The tag is the position of the alternative in Value, so reordering the variant or
        // inserting in its middle changes the wire format.
        w.U8(static_cast<uint8_t>(v.index()));
        return std::visit([&](const auto& x) { return WriteValueItem(w, x); }, v);
    }
    static E Read(Reader& r, Value& v, size_t) {
        uint8_t tag;
        if (!r.U8(tag)) {
            return E::Truncated;
        }
        // Rejects tags beyond the last alternative before any payload is read.
        if (tag >= std::variant_size_v<Value>) {
            return E::BadValue;
        }
        return ReadValueByTag(r, tag, v, std::make_index_sequence<std::variant_size_v<Value>>{});
    }
};

// Property tables: u16 count, then key (at most MAX_KEY_BYTES) and value pairs.
template <>
struct Codec<Properties> {
    static bool Write(Writer& w, const Properties& props, size_t limit) {
        if (props.size() > limit) {
            return false;
        }
        w.U16(static_cast<uint16_t>(props.size()));
        for (const auto& [key, value] : props) {
            // Empty keys are refused on both sides, so a table that encodes will not be turned
            // down for that reason on decode.
            if (key.empty() || !Codec<std::string>::Write(w, key, MAX_KEY_BYTES) ||
                !Codec<Value>::Write(w, value, 0)) {
                return false;
            }
        }
        return true;
    }
    static E Read(Reader& r, Properties& props, size_t limit) {
        uint16_t n;
        if (!r.U16(n)) {
            return E::Truncated;
        }
        if (n > limit) {
            return E::LimitExceeded;
        }
        // Each entry takes at least a key length (2 bytes) and a value tag (1 byte).
        if (static_cast<size_t>(n) * 3 > r.Left()) {
            return E::Truncated;
        }
        // Old entries are dropped so that they cannot mix with the decoded ones or count as
        // duplicates. An error further on leaves a partly filled table.
        props.clear();
        for (uint16_t i = 0; i < n; ++i) {
            std::string key;
            HF_TRY(Codec<std::string>::Read(r, key, MAX_KEY_BYTES));
            if (key.empty()) {
                return E::BadValue;
            }
            Value value;
            HF_TRY(Codec<Value>::Read(r, value, 0));
            // A key given twice would make the table ambiguous.
            if (!props.emplace(std::move(key), std::move(value)).second) {
                return E::BadValue;
            }
        }
        return E::Ok;
    }
};

// Expects the enclosing function to name its writer w and its message m. The field lists expand it
// once per field, so their order is the byte order, and the first field that breaks its bound ends
// the write.
#define HF_PROTO_WRITE_FIELD(type, name, limit)  \
    if (!Codec<type>::Write(w, m.name, limit)) { \
        return false;                            \
    }
// The reading twin, which needs a reader named r. It takes the same type and limit as the write
// macro, so both sides enforce the same bound.
#define HF_PROTO_READ_FIELD(type, name, limit) HF_TRY(Codec<type>::Read(r, m.name, limit));

// Having its own Codec lets a record serve as a list item. Its fields bring their limits from the
// field list, so the limit argument is unused.
template <>
struct Codec<PlayerRecord> {
    static bool Write(Writer& w, const PlayerRecord& m, size_t) {
        HF_RECORD_PLAYER(HF_PROTO_WRITE_FIELD)
        return true;
    }
    static E Read(Reader& r, PlayerRecord& m, size_t) {
        HF_RECORD_PLAYER(HF_PROTO_READ_FIELD)
        return E::Ok;
    }
};
template <>
struct Codec<RoomRecord> {
    static bool Write(Writer& w, const RoomRecord& m, size_t) {
        HF_RECORD_ROOM(HF_PROTO_WRITE_FIELD)
        return true;
    }
    static E Read(Reader& r, RoomRecord& m, size_t) {
        HF_RECORD_ROOM(HF_PROTO_READ_FIELD)
        return E::Ok;
    }
};

// ---- messages -----------------------------------------------------------------------------

#define HF_PROTO_CODEC(Name, id, dir, chan, FIELDS)                       \
    [[maybe_unused]] bool WriteBody(Writer& w, const Name& m) {           \
        (void)w;                                                          \
        (void)m;                                                          \
        FIELDS(HF_PROTO_WRITE_FIELD)                                      \
        return true;                                                      \
    }                                                                     \
    /* NOLINTNEXTLINE(bugprone-macro-parentheses): Name is a type here */ \
    [[maybe_unused]] E ReadBody(Reader& r, Name& m) {                     \
        (void)r;                                                          \
        (void)m;                                                          \
        FIELDS(HF_PROTO_READ_FIELD)                                       \
        return E::Ok;                                                     \
    }
// Expands to a WriteBody and ReadBody overload for each message, and callers pick one by argument
// type. A new entry in the message table gets its codec here without further code.
HF_PROTOCOL_MESSAGES(HF_PROTO_CODEC)
#undef HF_PROTO_CODEC

template <class M>
E DecodeAs(Reader& r, Message& out) {
    // Decodes into a fresh local, so out keeps its old contents on any error.
    M m{};
    HF_TRY(ReadBody(r, m));
    // A body longer than its fields is refused rather than ignored, so adding a field to a message
    // makes older decoders reject it.
    if (r.Left() != 0) {
        return E::TrailingBytes;
    }
    out = std::move(m);
    return E::Ok;
}

}  // namespace

// There is no default case, which lets compilers warn when a new error has no text. The final
// return covers values cast from outside the enum.
std::string_view DecodeErrorName(DecodeError e) {
    switch (e) {
        case E::Ok:
            return "ok";
        case E::Empty:
            return "empty message";
        case E::TooLarge:
            return "message too large";
        case E::UnknownType:
            return "unknown message type";
        case E::WrongDirection:
            return "message of the wrong direction";
        case E::Truncated:
            return "truncated message";
        case E::LimitExceeded:
            return "field over its limit";
        case E::BadValue:
            return "invalid value";
        case E::TrailingBytes:
            return "trailing bytes";
    }
    return "?";
}

// The names come from the message table as string literals, so the returned view stays valid for
// the whole run.
std::string_view MessageName(MessageType t) {
    switch (t) {
#define HF_PROTO_NAME(Name, id, dir, chan, FIELDS) \
    case MessageType::Name:                        \
        return #Name;
        // One case per message, so two messages sharing an id would be duplicate labels and fail
        // to compile.
        HF_PROTOCOL_MESSAGES(HF_PROTO_NAME)
#undef HF_PROTO_NAME
    }
    return "?";
}

// Reads the TYPE constant of whichever struct the variant holds. The empty state yields 0 instead
// of throwing, so callers that may hold an empty variant must check for it themselves.
MessageType TypeOfMessage(const Message& m) {
    return std::visit(
        [](const auto& x) -> MessageType {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return static_cast<MessageType>(0);
            } else {
                return T::TYPE;
            }
        },
        m);
}

// The channel is fixed per message type and does not depend on field values. An empty variant
// reports Reliable, though Encode refuses to send it.
Channel ChannelOf(const Message& m) {
    return std::visit(
        [](const auto& x) -> Channel {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return Channel::Reliable;
            } else {
                return T::CHANNEL;
            }
        },
        m);
}

bool Encode(const Message& m, std::vector<uint8_t>& out) {
    out.clear();
    Writer w(out);
    bool ok = std::visit(
        [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else {
                w.U8(static_cast<uint8_t>(T::TYPE));
                // The size is known only after the body is written, so the check comes last. It
                // counts the id byte, as the matching check in Decode does.
                return WriteBody(w, x) && out.size() <= MaxMessageBytes(T::DIRECTION);
            }
        },
        m);
    // A failed field leaves the id and earlier fields behind; clearing them keeps a caller from
    // sending half a message.
    if (!ok) {
        out.clear();
    }
    return ok;
}

DecodeError Decode(const uint8_t* data, size_t size, Direction expected, Message& out) {
    if (data == nullptr || size == 0) {
        return E::Empty;
    }
    // The cap depends on the expected direction, not on the id, so an oversized buffer is refused
    // before its contents are looked at.
    if (size > MaxMessageBytes(expected)) {
        return E::TooLarge;
    }
    // The first byte is the id, so fields start at the second. The size is at least 1 here, so the
    // subtraction cannot wrap; a message of the id alone gives an empty reader.
    Reader r(data + 1, size - 1);
    // The enum has a fixed uint8_t base, so casting any byte is well defined, and ids without a
    // case fall through to UnknownType.
    switch (static_cast<MessageType>(data[0])) {
#define HF_PROTO_DECODE(Name, id, dir, chan, FIELDS) \
    case MessageType::Name:                          \
        if (Direction::dir != expected) {            \
            return E::WrongDirection;                \
        }                                            \
        return DecodeAs<Name>(r, out);
        // The direction is compared before the body is parsed, so a known id from the wrong side
        // costs no field decoding.
        HF_PROTOCOL_MESSAGES(HF_PROTO_DECODE)
#undef HF_PROTO_DECODE
    }
    return E::UnknownType;
}

// Measures by encoding into a scratch vector, so each call costs a full encode. The result covers
// the record alone, without a message id or list count.
size_t EncodedSize(const RoomRecord& rec) {
    std::vector<uint8_t> bytes;
    Writer w(bytes);
    Codec<RoomRecord>::Write(w, rec, 0);
    return bytes.size();
}

size_t EncodedSize(const Properties& p) {
    std::vector<uint8_t> bytes;
    Writer w(bytes);
    // SIZE_MAX lifts the entry limit so that a table of any count is measured. The count field
    // takes two bytes whatever its value, so the total is not affected by it.
    Codec<Properties>::Write(w, p, SIZE_MAX);
    return bytes.size();
}

}  // namespace hf::protocol

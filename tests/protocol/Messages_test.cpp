/*
 * Pins down the wire format from both sides. Valid messages are encoded and decoded again and must
 * come back equal, while hand-built byte bodies and oversized messages must be refused with the
 * expected result. The helpers at the top choose the direction from the message type, since the
 * decoder refuses a message that travels the wrong way. Bad bodies are written byte by byte
 * because the encoder would refuse to produce them. The last tests cover property merging, the
 * connect token and the numbering of disconnect causes.
 */
#include "protocol/Messages.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "protocol/DisconnectCause.h"

namespace hf::protocol {
namespace {

// A refused message fails the test but does not stop it, so the caller may receive an empty vector
// and has to check before indexing.
std::vector<uint8_t> Bytes(const Message& m) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(Encode(m, out)) << MessageName(TypeOfMessage(m));
    return out;
}

Direction DirectionOf(const Message& m) {
    return std::visit(
        [](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The empty alternative has no DIRECTION member, so it must be split off at compile
            // time or the visitor would not build. The value returned for it is just a filler.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return Direction::ToServer;
            } else {
                return T::DIRECTION;
            }
        },
        m);
}

// Decoding uses the message's own direction, which lets one helper serve client and server
// messages alike.
Message RoundTrip(const Message& m) {
    std::vector<uint8_t> bytes = Bytes(m);
    Message back;
    EXPECT_EQ(Decode(bytes.data(), bytes.size(), DirectionOf(m), back), DecodeError::Ok)
        << MessageName(TypeOfMessage(m));
    return back;
}

// One default instance of every message in the table.
std::vector<Message> EveryMessage() {
    std::vector<Message> all;
// The table macro applies this to each of its rows, and only the name is used. A message added to
// the table is therefore tested without a change here.
#define HF_TEST_ADD(Name, id, dir, chan, FIELDS) all.push_back(Name{});
    HF_PROTOCOL_MESSAGES(HF_TEST_ADD)
#undef HF_TEST_ADD
    return all;
}

TEST(ProtocolMessages, EveryMessageRoundTripsWithItsOwnIdAndChannel) {
    for (const Message& m : EveryMessage()) {
        SCOPED_TRACE(std::string(MessageName(TypeOfMessage(m))));
        std::vector<uint8_t> bytes = Bytes(m);
        // Stops before the first byte is read, since a failed encode leaves nothing to index.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], static_cast<uint8_t>(TypeOfMessage(m)));
        EXPECT_EQ(RoundTrip(m), m);
        // The two state messages are the exceptions and everything else must be reliable. Another
        // unreliable message would have to be added to this condition.
        bool state = std::holds_alternative<State>(m) || std::holds_alternative<StateEvent>(m);
        EXPECT_EQ(ChannelOf(m), state ? Channel::Unreliable : Channel::Reliable);
    }
}

// The values travel as the arguments of one call, so an item that reads too many or too few bytes
// also spoils the items after it. Empty strings and empty arrays are included because nothing but
// their tag and length tells them apart.
TEST(ProtocolMessages, EveryValueTypeRoundTripsInsideACall) {
    const ValueList values = {
        std::monostate{},
        int32_t{-7},
        std::numeric_limits<int32_t>::max(),
        1.5f,
        -0.0f,
        true,
        false,
        std::string(""),
        std::string("Open Door \xC3\xA9\xE2\x82\xAC"),
        Vec2{1.25f, -3.5f},
        Vec3{1, 2, 3},
        std::vector<int32_t>{1, -2, 3},
        std::vector<float>{0.5f, 0.25f},
        std::vector<bool>{true, false, true},
        std::vector<std::string>{"a", "", "ccc"},
        std::vector<Vec2>{{1, 2}, {3, 4}},
        std::vector<Vec3>{{1, 2, 3}},
        std::vector<int32_t>{},
    };
    Rpc call{42, "_PlaySound", values, true};
    Message back = RoundTrip(call);
    ASSERT_TRUE(std::holds_alternative<Rpc>(back));
    const Rpc& got = std::get<Rpc>(back);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(got.args.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // The type is compared apart from the value, so a failure shows whether the tag or the
        // content was changed on the way.
        EXPECT_EQ(TypeOf(got.args[i]), TypeOf(values[i])) << i;
        EXPECT_EQ(got.args[i], values[i]) << i << ": " << ToDisplayString(values[i]);
    }
    EXPECT_TRUE(got.buffered);
}

TEST(ProtocolMessages, RecordsInsideMessagesRoundTrip) {
    RoomJoined joined;
    joined.name = "crypt";
    joined.maxPlayers = 4;
    joined.visible = false;
    // Text and a number are mixed in one property set, and the second player below has no
    // properties, so nested records are tested both filled and empty.
    joined.properties = {{"mapInfo", std::string("{\"mapName\":\"Crypt\"}")}, {"n", int32_t{3}}};
    joined.lobbyKeys = {"mapHash", "mapInfo", "gameOptions", "hostName", "mapName"};
    joined.localActor = 2;
    joined.masterActor = 1;
    joined.scene = "GameScene";
    joined.players = {{1, "Host", {{"ready", true}}}, {2, "Me", {}}};
    EXPECT_EQ(RoundTrip(joined), Message(joined));

    RoomList list;
    list.rooms = {{"a", false, 1, 4, true, {{"mapName", std::string("Crypt")}}},
                  {"b", true, 0, 0, false, {}}};
    EXPECT_EQ(RoundTrip(list), Message(list));
}

// The decoder must notice the end of the data at every possible cut, and must also refuse one byte
// too many. A valid message therefore has exactly one accepted length.
TEST(ProtocolMessages, EveryTruncationOfAValidMessageIsRefused) {
    Instantiate m{9,
                  "PlayerCharacter",
                  {1, 2, 3},
                  90.0f,
                  0,
                  false,
                  {45.0f, int32_t{1}, std::string("x"), std::vector<Vec2>{{1, 2}}}};
    std::vector<uint8_t> bytes = Bytes(m);
    // Starts at 1 because zero bytes have an error of their own, Empty, and stops one short of the
    // full message.
    for (size_t n = 1; n < bytes.size(); ++n) {
        Message out;
        EXPECT_EQ(Decode(bytes.data(), n, Direction::ToServer, out), DecodeError::Truncated)
            << "prefix of " << n << " bytes";
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    Message out;
    EXPECT_EQ(Decode(longer.data(), longer.size(), Direction::ToServer, out),
              DecodeError::TrailingBytes);
}

// Helpers that build raw bodies byte by byte.
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
    // Low byte first: 0x1234 is written as 34 12.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The prefix counts bytes, not characters, and no terminator follows. It has 16 bits, so a text
// above 65535 bytes would get a wrong length.
void PutString(std::vector<uint8_t>& b, const std::string& s) {
    PutU16(b, static_cast<uint16_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
std::vector<uint8_t> Start(MessageType t) {
    return {static_cast<uint8_t>(t)};
}

// Each body is correct up to the one point it tests, so the expected error cannot come from an
// earlier mistake. Every case also checks that a refused decode leaves the output message empty.
TEST(ProtocolMessages, DecoderRefusesBadInputWithTheRightError) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Direction direction;
        DecodeError expected;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, Direction::ToServer, DecodeError::Empty});
    cases.push_back({"unknown id", {200}, Direction::ToServer, DecodeError::UnknownType});
    cases.push_back({"id zero", {0}, Direction::ToClient, DecodeError::UnknownType});
    cases.push_back({"server message to server", Bytes(Welcome{"eu"}), Direction::ToServer,
                     DecodeError::WrongDirection});
    cases.push_back({"client message to client", Bytes(JoinLobby{}), Direction::ToClient,
                     DecodeError::WrongDirection});
    {
        auto b = Start(MessageType::SetNickname);
        PutString(b, std::string(MAX_NICKNAME_BYTES + 1, 'n'));
        cases.push_back(
            {"nickname over limit", b, Direction::ToServer, DecodeError::LimitExceeded});
    }
    {
        auto b = Start(MessageType::SetNickname);
        // The two bytes carry the bits 00000 and 101111, together 0x2F, which fits in one byte.
        // Accepting the longer form would give the same character two spellings.
        PutString(b, "\xC0\xAF");  // overlong '/'
        cases.push_back({"overlong UTF-8", b, Direction::ToServer, DecodeError::BadValue});
    }
    {
        auto b = Start(MessageType::SetNickname);
        // These three bytes decode to 0xD800, which is half of a UTF-16 pair and not a character
        // on its own.
        PutString(b, "\xED\xA0\x80");  // a surrogate
        cases.push_back({"surrogate in UTF-8", b, Direction::ToServer, DecodeError::BadValue});
    }
    {
        auto b = Start(MessageType::SetRoomFlags);
        // A 2 must be refused and not read as true, so that a flag does not have several
        // encodings.
        b.push_back(2);
        b.push_back(0);
        cases.push_back({"bool of 2", b, Direction::ToServer, DecodeError::BadValue});
    }
    {
        // A count far beyond the bytes present must fail before anything is reserved.
        auto b = Start(MessageType::Rpc);
        // Four bytes, low byte first, for the number 1 that opens the body of a call.
        b.insert(b.end(), {1, 0, 0, 0});
        PutString(b, "_X");
        // The count is within the allowed number of arguments, otherwise the result would be
        // LimitExceeded, but not a single argument follows it.
        PutU16(b, 30);
        cases.push_back({"count without items", b, Direction::ToServer, DecodeError::Truncated});
    }
    {
        auto b = Start(MessageType::Rpc);
        b.insert(b.end(), {1, 0, 0, 0});
        PutString(b, "_X");
        // One above the limit and again without items: the limit has to be tested before the
        // missing data is noticed, or the error would be Truncated.
        PutU16(b, static_cast<uint16_t>(MAX_VALUES + 1));
        cases.push_back({"too many arguments", b, Direction::ToServer, DecodeError::LimitExceeded});
    }
    {
        auto b = Start(MessageType::Rpc);
        b.insert(b.end(), {1, 0, 0, 0});
        PutString(b, "_X");
        PutU16(b, 1);
        // Count is not the tag of a value. The extra byte after it keeps the body from simply
        // ending there, so the tag itself is what gets refused.
        b.push_back(static_cast<uint8_t>(ValueType::Count));
        b.push_back(0);
        cases.push_back({"unknown value tag", b, Direction::ToServer, DecodeError::BadValue});
    }
    {
        auto b = Start(MessageType::Rpc);
        b.insert(b.end(), {1, 0, 0, 0});
        PutString(b, "_X");
        PutU16(b, 1);
        b.push_back(static_cast<uint8_t>(ValueType::IntArray));
        PutU16(b, static_cast<uint16_t>(MAX_ARRAY_ITEMS + 1));
        cases.push_back({"array over limit", b, Direction::ToServer, DecodeError::LimitExceeded});
    }
    {
        auto b = Start(MessageType::State);
        b.insert(b.end(), {1, 0, 0, 0, 1, 0});
        PutU16(b, 1);
        b.push_back(static_cast<uint8_t>(ValueType::Float));
        // Read low byte first this is 0x7FC00000: all exponent bits set and a fraction that is not
        // zero, which makes it NaN.
        b.insert(b.end(), {0x00, 0x00, 0xC0, 0x7F});  // NaN
        cases.push_back({"NaN state value", b, Direction::ToServer, DecodeError::BadValue});
    }
    {
        auto b = Start(MessageType::SetPlayerProperties);
        PutU16(b, 2);
        // Both entries are well formed and even equal, so the repeated key alone is the error; the
        // later entry does not silently win.
        for (int i = 0; i < 2; ++i) {
            PutString(b, "ready");
            b.push_back(static_cast<uint8_t>(ValueType::Bool));
            b.push_back(1);
        }
        cases.push_back({"key given twice", b, Direction::ToServer, DecodeError::BadValue});
    }
    {
        auto b = Start(MessageType::SetPlayerProperties);
        PutU16(b, 1);
        PutString(b, "");
        b.push_back(0);
        cases.push_back({"empty key", b, Direction::ToServer, DecodeError::BadValue});
    }
    {
        // The zero bytes would read as an empty nickname with data left over. TooLarge is
        // therefore reported only if the size is tested before the body is parsed.
        std::vector<uint8_t> b(MAX_CLIENT_MESSAGE_BYTES + 1, 0);
        b[0] = static_cast<uint8_t>(MessageType::SetNickname);
        cases.push_back({"over the client size", b, Direction::ToServer, DecodeError::TooLarge});
    }
    for (const auto& c : cases) {
        Message out;
        EXPECT_EQ(Decode(c.bytes.data(), c.bytes.size(), c.direction, out), c.expected) << c.what;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(out)) << c.what << ": output touched";
    }
}

// The encoder keeps the same limits as the decoder, so a bad message is stopped at the sender. On
// refusal it also empties the output buffer, leaving no half-written message to send by mistake.
TEST(ProtocolMessages, EncoderRefusesWhatTheDecoderWouldRefuse) {
    struct Case {
        const char* what;
        Message m;
    };
    Properties many;
    // The loop includes the limit itself and so makes one property more than allowed.
    for (size_t i = 0; i <= MAX_PROPERTIES; ++i) {
        many["k" + std::to_string(i)] = int32_t(i);
    }
    // Each string is exactly as long as a string value may be, so it is the sum of the three that
    // breaks the client's message size.
    Properties big;
    for (int i = 0; i < 3; ++i) {
        big["k" + std::to_string(i)] = std::string(MAX_STRING_VALUE_BYTES, 'x');
    }
    const Case cases[] = {
        {"long room name", JoinRoom{std::string(MAX_ROOM_NAME_BYTES + 1, 'r'), {}}},
        {"too many properties", SetRoomProperties{many}},
        {"long string value",
         SetRoomProperties{{{"w", std::string(MAX_STRING_VALUE_BYTES + 1, 'w')}}}},
        {"message over the client size", SetRoomProperties{big}},
        {"infinite position",
         Instantiate{1, "P", {std::numeric_limits<float>::infinity(), 0, 0}, 0, 0, false, {}}},
        {"invalid UTF-8", SetNickname{"\xFF"}},
        {"empty key", SetPlayerProperties{{{"", true}}}},
        {"empty variant", Message{}},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so that an empty buffer afterwards proves that the encoder cleared
        // it.
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_FALSE(Encode(c.m, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // The same large properties fit in a server message (what the room list carries).
    RoomList list;
    list.rooms.push_back(RoomRecord{"r", false, 1, 4, true, big});
    std::vector<uint8_t> out;
    EXPECT_TRUE(Encode(list, out));
}

TEST(ProtocolValues, MergeRemovesNullAndSetsTheRest) {
    Properties p = {{"a", int32_t{1}}, {"b", true}};
    // A null value means removal: "a" goes, "c" is added and "b" is left alone. Removing
    // "missing", which was never there, does nothing and must not leave a null entry behind.
    MergeProperties(p, {{"a", std::monostate{}}, {"c", std::string("x")}, {"missing", {}}});
    EXPECT_EQ(p, (Properties{{"b", true}, {"c", std::string("x")}}));
}

// The application number fills the upper 16 bits and the version the lower 16, so 0x1234 and 7
// give 0x12340007. A difference in either one gives a different token.
TEST(ProtocolValues, ConnectTokenCarriesApplicationAndVersion) {
    EXPECT_EQ(ConnectToken(0x1234, 7), 0x12340007u);
    EXPECT_NE(ConnectToken(), ConnectToken(APPLICATION_ID, PROTOCOL_VERSION + 1));
}

TEST(ProtocolValues, CauseNamesMatchTheirNumbers) {
    EXPECT_EQ(CauseName(DisconnectCause::None), "None");
    EXPECT_EQ(CauseName(DisconnectCause::ServerTimeout), "ServerTimeout");
    // The numbers are checked as well as the names, since a cause inserted in the middle of the
    // list would shift the later ones without changing any name.
    EXPECT_EQ(static_cast<int>(DisconnectCause::ServerTimeout), 3);
    EXPECT_EQ(CauseName(DisconnectCause::DisconnectByOperationLimit), "DisconnectByOperationLimit");
    EXPECT_EQ(static_cast<int>(DisconnectCause::DisconnectByOperationLimit), 14);
    EXPECT_EQ(CauseName(DisconnectCause::DisconnectByDisconnectMessage),
              "DisconnectByDisconnectMessage");
    EXPECT_EQ(CauseFromWire(11), DisconnectCause::InvalidRegion);
    // A number without a known cause becomes the general server reason and is not cast into an
    // undefined enum value.
    EXPECT_EQ(CauseFromWire(999), DisconnectCause::DisconnectByServerReasonUnknown);
}

}  // namespace
}  // namespace hf::protocol

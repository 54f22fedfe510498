/*
 * Records joined rooms to replay files by listening on the client's messageTap. A RoomJoined
 * message opens a new file; it and the room's later messages are appended with the seconds since
 * the opening, until RoomLeft closes the file. Messages outside the room are dropped, as is
 * everything that arrives while no file is open.
 */
#include "game/network/replay/ReplayRecorder.h"

#include <ctime>
#include <variant>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/net/NetClient.h"

#include "game/mapdata/MapRecords.h"
#include "game/network/NetworkManager.h"

namespace hf::network::replay {

namespace {

const std::string* TextProperty(const protocol::Properties& props, const char* key) {
    auto it = props.find(key);
    return it == props.end() ? nullptr : std::get_if<std::string>(&it->second);
}

// Messages about the service rather than the room: an onlooker of the room never sees them.
bool OutsideTheRoom(const protocol::Message& m) {
    return std::holds_alternative<protocol::Welcome>(m) ||
           std::holds_alternative<protocol::LobbyJoined>(m) ||
           std::holds_alternative<protocol::LobbyLeft>(m) ||
           std::holds_alternative<protocol::RoomList>(m) ||
           std::holds_alternative<protocol::RoomCreated>(m) ||
           std::holds_alternative<protocol::OperationFailed>(m) ||
           std::holds_alternative<protocol::RoomRedirect>(m);
}

}  // namespace

ReplayRecorder::ReplayRecorder(net::NetClient& client, Target target, std::function<double()> clock)
    : client_(client), target_(std::move(target)), clock_(std::move(clock)) {
    client_.messageTap = [this](const protocol::Message& m) { OnMessage(m); };
}

ReplayRecorder::~ReplayRecorder() {
    // The tap holds a raw pointer to this recorder, so it must not stay behind in the client,
    // which has to be alive here.
    client_.messageTap = nullptr;
}

std::filesystem::path ReplayRecorder::DatedFile(const std::filesystem::path& folder,
                                                std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::filesystem::path file = folder / (std::string("hollowfen-") + stamp + EXTENSION);
    // A second recording within the same second gets "-2" before the extension, the next "-3", so
    // no existing file is replaced.
    for (int n = 2; std::filesystem::exists(file); ++n)
        file = folder / fmt::format("hollowfen-{}-{}{}", stamp, n, EXTENSION);
    return file;
}

void ReplayRecorder::Begin(const protocol::Message& joined) {
    const auto& room = std::get<protocol::RoomJoined>(joined);
    ReplayHeader header;
    if (const std::string* info = TextProperty(room.properties, NetworkManager::PROP_MAP_INFO)) {
        try {
            header.mapID = mapdata::MapInfo::FromString(*info).mapID.value_or("");
        } catch (const std::exception&) {
            header.mapID.clear();  // an unreadable room is left at once anyway
        }
    }
    if (const std::string* hash = TextProperty(room.properties, NetworkManager::PROP_MAP_HASH))
        header.mapHash = *hash;
    // A fixed target file is reused by each recording and Open replaces its content; only the
    // folder form gives each its own file.
    const std::filesystem::path file =
        target_.file.empty() ? DatedFile(target_.folder, std::time(nullptr)) : target_.file;
    error_.clear();
    if (!writer_.Open(file, header, &error_)) {
        Log::Warning("REPLAY: " + error_);
        return;
    }
    lastFile_ = file;
    start_ = clock_();
    Log::Info("REPLAY: recording to " + file.string());
}

void ReplayRecorder::OnMessage(const protocol::Message& m) {
    if (std::holds_alternative<protocol::RoomJoined>(m)) {
        // Joining again without a RoomLeft ends the previous recording. The RoomJoined message
        // then falls through and becomes the first record of the new file.
        writer_.Close();
        if (!shouldRecord || shouldRecord())
            Begin(m);
    }
    if (!writer_.IsOpen() || OutsideTheRoom(m))
        return;
    // False with the writer still open means only this message was skipped, so recording goes on;
    // a closed writer means the write failed.
    if (!writer_.Append(clock_() - start_, m) && !writer_.IsOpen()) {
        error_ = "Cannot write the replay file '" + lastFile_.string() + "'";
        Log::Warning("REPLAY: " + error_);
    }
    // Tested after the append, so the leave message is itself the last record.
    if (std::holds_alternative<protocol::RoomLeft>(m)) {
        Log::Info(fmt::format("REPLAY: {} records in {}", writer_.Records(), lastFile_.string()));
        writer_.Close();
    }
}

}  // namespace hf::network::replay

// Main-thread costs of the network manager: a full lobby list arriving, reading a joined room's
// options, and the chat log at capacity.
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include "game/network/NetworkManager.h"

#include "bench/common/BenchMain.h"

namespace {

using namespace hf;
using namespace hf::network;

// Both kinds of list name the same rooms, "room 0" up to rooms - 1, so a removal list matches an
// earlier full list entry by entry. Removed entries carry only the name and the flag; their
// customProperties stay empty.
std::vector<net::RoomInfo> LobbyList(size_t rooms, bool removed) {
    std::vector<net::RoomInfo> list(rooms);
    for (size_t i = 0; i < rooms; ++i) {
        list[i].name = "room " + std::to_string(i);
        list[i].removedFromList = removed;
        if (!removed) {
            list[i].customProperties = {{"mapHash", std::string(32, 'A')},
                                        {"hostName", std::string("Player1234")},
                                        {"mapName", std::string("Old Hospital 1.2")},
                                        {"mapInfo", std::string(300, 'x')},
                                        {"gameOptions", std::string(90, 'y')}};
        }
    }
    return list;
}

void BM_RoomListUpdate(benchmark::State& state) {
    Log::SetLevel(LogLevel::Off);
    Application app;
    Preferences prefs(std::filesystem::temp_directory_path() / "hf-bench-prefs.json", false);
    NetworkManager& nm = GameObject::Create("nm").AddComponent<NetworkManager>(nullptr, &prefs);
    // Both lists are built before the timed loop, so making their strings is not measured. Each
    // iteration passes the same two lists again, arrivals first and then the removals of those
    // names.
    auto add = LobbyList(static_cast<size_t>(state.range(0)), false);
    auto remove = LobbyList(static_cast<size_t>(state.range(0)), true);
    for (auto _ : state) {
        nm.OnRoomListUpdate(add);
        nm.OnRoomListUpdate(remove);
        benchmark::DoNotOptimize(nm.cachedRoomList.size());
    }
    // An item is one list entry, and an iteration passes two lists: with an argument of 64 it
    // counts 64 * 2 = 128 items.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_RoomListUpdate)->Arg(64)->Arg(4096);

// The room's properties are serialised once, before the loop, so ToString and ToJson stay out of
// the measured time and only ReadRoomOptions is in it.
void BM_ReadRoomOptions(benchmark::State& state) {
    mapdata::MapInfo info;
    info.mapName = "Old Hospital";
    info.description = std::string(200, 'd');
    info.maxGenerators = 5;
    info.mapID = "old-hospital";
    session::GameOptionsDataList options(std::vector<session::GameOptions>{
        {"versusMode", "", true}, {"showOtherPlayers", "", false}});
    net::Room room;
    room.name = "evening game";
    room.maxPlayers = 4;
    room.customProperties = {{"mapInfo", info.ToString()},
                             {"gameOptions", options.ToJson()},
                             {"mapHash", std::string(32, 'A')}};
    for (auto _ : state)
        benchmark::DoNotOptimize(NetworkManager::ReadRoomOptions(room));
}
BENCHMARK(BM_ReadRoomOptions);

void BM_ChatLineAtCapacity(benchmark::State& state) {
    Log::SetLevel(LogLevel::Off);
    // Filled to MAX_LINES before timing, so even the first timed message meets a full log.
    ChatLog::chatText.assign(ChatLog::MAX_LINES, std::string(40, 'c'));
    const std::string line = "[Player1234] Generator fixed!";
    for (auto _ : state)
        ChatLog::SendMessage(line, ChatMessageType::Chat);
    // chatText is static and outlives this function, so the filler lines would otherwise still be
    // there for whatever runs next in the process.
    ChatLog::chatText.clear();
}
BENCHMARK(BM_ChatLineAtCapacity);

}  // namespace

HF_BENCHMARK_MAIN()

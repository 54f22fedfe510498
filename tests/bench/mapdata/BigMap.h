/*
 * Fills a World by arithmetic on the floor number and prop index alone, with nothing random, so
 * equal arguments give equal maps and timings can be compared between runs. Ids run on from floor
 * to floor, and the settings record of a prop follows from its index modulo 12. Several records
 * refer to neighbours by id, so the order of the cases and the id formula belong together.
 */
#pragma once
// A large map for the reading and writing benchmarks: five floors of props that carry every
// settings record kind, about 5.7 MB of plain text.

#include <memory>
#include <optional>
#include <string>

#include "game/mapdata/MapRecords.h"

namespace hf::mapdata::bench {

// The default gives 5 * 1845 = 9,225 props.
inline World MakeBigWorld(int propsPerFloor = 1845) {
    World w;
    w.mapInfo.mapName = "Benchmark Manor";
    w.mapInfo.mapID = "bench";
    w.mapInfo.maxGenerators = 5;
    for (int f = 0; f < 5; ++f) {
        Floor& floor = w.worldData.emplace_back();
        floor.width = 80;
        floor.height = 80;
        floor.index = f;
        // Floors are 80 wide and 100 apart, which leaves a gap of 20 between neighbours.
        floor.position = {static_cast<float>(f) * 100.0f, 0.0f};
        floor.ambientName = "house";
        for (int i = 0; i < propsPerFloor; ++i) {
            Entity& e = floor.props.emplace_back();
            // Starts at 1 and is unique over the whole map: prop 0 of floor 2 gets 2 * 1845 + 0 +
            // 1 = 3691.
            int id = f * propsPerFloor + i + 1;
            e.id = id;
            e.objectName = i % 3 == 0 ? "Floor Tile" : "Wooden Crate";
            // Two of three props leave this unset, so both the present and the absent case occur.
            e.resID = i % 3 == 0 ? std::optional<std::string>("wood_dark") : std::nullopt;
            // Rows of 80, with x from -39.5 to 39.5. Prop 1844 is in row 23, column 4: x = -35.5,
            // y = 8.51.
            e.position = {static_cast<float>(i % 80) - 39.5f, static_cast<float>(i / 80) * 0.37f,
                          0.0f};
            e.scale = {1.0f, 1.0f, 0.0f};
            // Gives 0.125, 90.125, 180.125 or 270.125, so each angle has a fraction to write and
            // read.
            e.angle = static_cast<float>(i % 4) * 90.0f + 0.125f;
            // Remainders 0 to 9 get a record; 10 and 11 have none. The examples below use floor 0,
            // where the id is i + 1.
            switch (i % 12) {
                case 0: {
                    auto l = std::make_unique<LightData>();
                    l->lightColor = {1.0f, 0.85f, 0.6f, 1.0f};
                    l->lightSize = 6.5f;
                    l->lightSpriteID = "Round";
                    e.objectData = std::move(l);
                    break;
                }
                case 1: {
                    auto n = std::make_unique<NoteData>();
                    n->content = "Note number " + std::to_string(id) + ": they hear you breathe.";
                    e.objectData = std::move(n);
                    break;
                }
                case 2: {
                    auto t = std::make_unique<TriggerData>();
                    // emplace() creates the optional part first; the next line relies on it being
                    // there. The target is the note just before: prop 2 has id 3 and points at id
                    // 2.
                    t->remoteData.emplace().targetID = id - 1;
                    t->remoteData->targetAction = "Open";
                    t->size = {2.0f, 3.0f};
                    e.objectData = std::move(t);
                    break;
                }
                case 3: {
                    auto r = std::make_unique<RemoteData>();
                    // The door that follows: prop 3 has id 4 and points at id 5.
                    r->targetID = id + 1;
                    r->targetAction = "Toggle";
                    e.objectData = std::move(r);
                    break;
                }
                case 4: {
                    auto d = std::make_unique<DoorData>();
                    d->keyName = "Cellar Key";
                    // Named after the door's own id, so every door has a key of its own.
                    d->keyID = "key-" + std::to_string(id);
                    e.objectData = std::move(d);
                    break;
                }
                case 5: {
                    auto k = std::make_unique<KeyData>();
                    // The same string as the door just before: prop 4 is the door with id 5 and
                    // "key-5", and prop 5 has id 6 and also gets "key-5".
                    k->keyID = "key-" + std::to_string(id - 1);
                    e.objectData = std::move(k);
                    break;
                }
                case 6: {
                    auto v = std::make_unique<VentData>();
                    v->targetID = id + 6;
                    e.objectData = std::move(v);
                    break;
                }
                case 7: {
                    auto a = std::make_unique<AmbientData>();
                    a->size = {6.0f, 4.5f};
                    a->ambientName = "dripping";
                    e.objectData = std::move(a);
                    break;
                }
                case 8: {
                    auto g = std::make_unique<InteractGroupData>();
                    // The door four back and the remote five back: for prop 8 with id 9 these are
                    // ids 5 and 4.
                    g->actions = {{id - 4, "Open"}, {id - 5, "Toggle"}};
                    e.objectData = std::move(g);
                    break;
                }
                case 9:
                    // A plain base record, which differs from the null objectData of the default
                    // case.
                    e.objectData = std::make_unique<ObjectData>();
                    break;
                default:
                    break;
            }
        }
    }
    // Eight points in a row, x from 0 to 7 at y = 2.
    for (int i = 0; i < 8; ++i)
        w.playerSpawnPoints.emplace_back().position = {1.0f * i, 2.0f, 0};
    w.enemySpawnPoints.emplace_back().enemyType = "Pig Killer";
    return w;
}

}  // namespace hf::mapdata::bench

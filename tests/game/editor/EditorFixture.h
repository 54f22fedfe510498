// Maps and helpers shared by the editor's tests.
#pragma once

#include <memory>
#include <string>

#include "game/editor/MapManager.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PropsList.h"

namespace hf::editor::testing {

// The installed catalogue without templates (kinds come from the names and the records).
inline EditorCatalogue Catalogue() {
    return EditorCatalogue(mapdata::PropsList::Default(), nullptr);
}

// Fills in the name, the ID and a position with z 0. Scale, angle, resource and object data keep
// the record's defaults, so a caller adds what its kind needs before it pushes the entity.
inline mapdata::Entity MakeEntity(const char* name, int id, float x, float y) {
    mapdata::Entity e;
    e.objectName = name;
    e.id = id;
    e.position = {x, y, 0};
    return e;
}

// A two-floor map with one object of every settings kind, spawn points of both kinds, a
// missing template and links between the objects (a switch, a trigger and a group point at
// the door, the vents at each other).
inline mapdata::World EveryKindMap() {
    // The IDs are unique across both floors, because links name their target by ID alone: the loop
    // gives 1 and 2 on the first floor and 101 and 102 on the second, the objects below take 10 to
    // 23 and the enemy spawn point takes 30. A new object here needs an ID outside these.
    mapdata::World w;
    w.mapInfo.mapName = "Every Kind";
    w.mapInfo.description = "one of each";
    w.mapInfo.maxGenerators = 1;
    w.mapInfo.author = "tester";
    w.mapInfo.version = "1.2";
    w.mapInfo.dateUpdated = "01/02/2026";
    w.mapInfo.mapID = "every-kind";
    for (int fi = 0; fi < 2; ++fi) {
        mapdata::Floor f;
        f.index = fi;
        f.width = 20 + fi;
        f.height = 12;
        f.position = {fi == 0 ? 0.0f : 50.0f, 0.0f};
        f.ambientName = fi == 0 ? "house" : "attic";
        f.hiddenFloor = fi == 1;
        // Object positions are in map coordinates and not relative to the floor: the second floor
        // sits at x 50, so its tile is at 50 and its decal at 51.25.
        const float ox = f.position.x;
        mapdata::Entity tile = MakeEntity("Floor Tile", 1 + fi * 100, ox, 0);
        tile.isStatic = true;
        tile.scale = {static_cast<float>(f.width), 12, 0};
        tile.resID = "carpet_red";
        f.props.push_back(tile);
        mapdata::Entity decal = MakeEntity("Blood Decal", 2 + fi * 100, ox + 1.25f, -2.5f);
        decal.scale = {1.5f, 1.5f, 1.5f};
        decal.resID = "blood_splatter";
        decal.angle = 33.3f;
        f.props.push_back(decal);
        w.worldData.push_back(std::move(f));
    }
    // Taken after the loop, since a push_back to `worldData` can move the floors and leave an
    // earlier reference dangling. For the same reason no floor may be added while `props` is in
    // use.
    auto& props = w.worldData[0].props;
    mapdata::Entity door = MakeEntity("Key Door", 10, 3.5f, 1.0f);
    auto dd = std::make_unique<mapdata::DoorData>();
    dd->keyName = "Storage Key";
    dd->keyID = "storage";
    door.objectData = std::move(dd);
    props.push_back(door);
    mapdata::Entity key = MakeEntity("Key", 11, -3.0f, 2.0f);
    auto kd = std::make_unique<mapdata::KeyData>();
    kd->keyID = "storage";
    key.objectData = std::move(kd);
    props.push_back(key);
    mapdata::Entity light = MakeEntity("Ceiling Lamp", 12, 0.1f, 0.2f);
    auto ld = std::make_unique<mapdata::LightData>();
    ld->lightColor = {0.75f, 0.5f, 0.25f, 1.0f};
    ld->lightBehaviorType = mapdata::LightData::LightBehaviorType::Flickering;
    ld->castShadows = false;
    ld->lightSize = 7.5f;
    ld->lightSpriteID = "cone";
    light.objectData = std::move(ld);
    light.castShadows = false;
    props.push_back(light);
    mapdata::Entity note = MakeEntity("Note", 13, 5, 5);
    auto nd = std::make_unique<mapdata::NoteData>();
    // The quotes and the line break have to be escaped in the written text and come back unchanged
    // when it is read.
    nd->content = "It hears \"you\".\nRun.";
    note.objectData = std::move(nd);
    props.push_back(note);
    mapdata::Entity sw = MakeEntity("Switch", 14, 6, -4);
    auto rd = std::make_unique<mapdata::RemoteData>();
    rd->targetID = 10;
    rd->targetAction = "Open";
    sw.objectData = std::move(rd);
    sw.canInteract = false;
    props.push_back(sw);
    mapdata::Entity trig = MakeEntity("Trigger Area", 15, -6, -4);
    auto td = std::make_unique<mapdata::TriggerData>();
    td->oneTime = true;
    td->remoteData = mapdata::RemoteData{};
    td->remoteData->targetID = 10;
    td->remoteData->targetAction = "Close";
    td->size = {4, 2.5f};
    trig.objectData = std::move(td);
    props.push_back(trig);
    mapdata::Entity vent = MakeEntity("Vent", 16, 8, 4);
    auto vd = std::make_unique<mapdata::VentData>();
    vd->targetID = 17;
    vent.objectData = std::move(vd);
    props.push_back(vent);
    mapdata::Entity amb = MakeEntity("Ambient Zone", 18, 0, -3);
    auto ad = std::make_unique<mapdata::AmbientData>();
    ad->size = {8, 6};
    ad->ambientName = "rain";
    amb.objectData = std::move(ad);
    props.push_back(amb);
    mapdata::Entity group = MakeEntity("Interaction Group", 19, 1, 1);
    auto gd = std::make_unique<mapdata::InteractGroupData>();
    gd->actions = {{10, "Open"}, {14, "Toggle"}};
    group.objectData = std::move(gd);
    props.push_back(group);
    props.push_back(MakeEntity("Generator", 20, -8, 3));
    // Carries the base record without the fields of a special kind, unlike the generator above,
    // which is given no object data at all.
    mapdata::Entity base = MakeEntity("Crate", 21, -8.75f, -3.125f);
    base.objectData = std::make_unique<mapdata::ObjectData>();
    props.push_back(base);
    props.push_back(MakeEntity("Thing From An Old Catalogue", 22, 2, -5));
    mapdata::Entity overlay = MakeEntity("Fog Overlay", 23, 0, 0);
    props.push_back(overlay);
    // The pair crosses floors: vent 16 on the first floor targets 17 on the second, and 17 targets
    // 16, so a link has to be resolved over the whole map and not within one floor.
    mapdata::Entity vent2 = MakeEntity("Vent", 17, 58, 4);
    auto vd2 = std::make_unique<mapdata::VentData>();
    vd2->targetID = 16;
    vent2.objectData = std::move(vd2);
    w.worldData[1].props.push_back(vent2);

    mapdata::PlayerSpawnPoint ps;
    ps.position = {0.5f, -5.5f, 0};
    ps.scale = {1, 1, 1};
    ps.angle = 90;
    w.playerSpawnPoints.push_back(ps);
    // The same record is reused, so the second spawn point keeps the scale 1 and the angle 90 of
    // the first and differs in position and floor.
    ps.position = {52, 1, 0};
    ps.floor = 1;
    w.playerSpawnPoints.push_back(ps);
    mapdata::EnemySpawnPoint es;
    es.id = 30;
    es.position = {55, -3, 0};
    es.floor = 1;
    es.enemyType = "Pig Killer";
    es.spawnType = mapdata::EnemySpawnPoint::SpawnType::OnFirstGenerator;
    es.scale = {1, 1, 1};
    w.enemySpawnPoints.push_back(es);
    return w;
}

inline std::string Bytes(const mapdata::World& world) {
    // `Write` gets a copy, so the caller's world is not handed to it. Tests compare two maps
    // through the resulting text and need no field-by-field comparison.
    mapdata::World copy = world;
    return mapdata::World::Write(copy);
}

}  // namespace hf::editor::testing

/*
 * Offers a single "Test" action that writes the object's id to the log and succeeds for every
 * caller, since the interactor is ignored.
 */
#include "game/props/TestObject.h"

#include <fmt/format.h>

#include "engine/core/Log.h"

#include "game/props/PropFields.h"

namespace hf::props {

void TestObject::BuildActions() {
    AddAction("Test", [this](IInteractor* p) { return Test(p); });
}

bool TestObject::Test(IInteractor* /*p*/) {
    Log::Info(fmt::format("TEST OBJECT id: {}", ID()));
    return true;
}

void TestObject::Register() {
    Reflect<TestObject> r("TestObject");
    interaction::InteractiveFields(r).Register();
}

}  // namespace hf::props

// A prop for trying the interaction path: its one action logs and succeeds.
#pragma once

#include "game/interaction/Executable.h"

namespace hf::props {

using interaction::IInteractor;

class TestObject : public interaction::InteractiveObjectBase {
public:
    // The "Test" action: prints "TEST OBJECT id: {id}" and returns true.
    bool Test(IInteractor* p);

    // Registers "TestObject".
    static void Register();

protected:
    void BuildActions() override;
};

}  // namespace hf::props

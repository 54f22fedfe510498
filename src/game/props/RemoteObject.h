// Base of the props that operate another object by its map id (trigger areas and switches).
#pragma once

#include <string>

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf::props {

using interaction::IInteractor;

class RemoteObject : public interaction::InteractiveObjectBase,
                     public interaction::IMapDataReceiver {
public:
    // Map id of the operated object; 0 for none.
    int targetID = 0;
    // Action run on it (matched ignoring case, e.g. "Spawn" on an enemy spawner).
    std::string targetAction;

    // Makes an interactive target non-interactable: it is operated only through its remote.
    void Initialize() override;

protected:
    // Runs targetAction on the object with map id targetID, from this object's 2D position,
    // for p (null: no player). Nothing happens when no object holds that id.
    void InvokeTarget(IInteractor* p);
};

}  // namespace hf::props

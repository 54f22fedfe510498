// An obstacle survivors vault over (windows, low fences), from the side they stand on to the
// other.
#pragma once

#include "engine/core/Object.h"

#include "game/interaction/Executable.h"

namespace hf::props {

using interaction::IInteractor;

class Vaultable : public interaction::InteractiveObjectBase {
public:
    // One point on each side of the obstacle: [0] below its up vector, [1] above.
    Ref<GameObject> vaultPointA;
    Ref<GameObject> vaultPointB;

    Vaultable() { objectType = interaction::InteractiveObjectType::Other; }

    // +1 when the interactor stands on the side the obstacle's up vector points to, else -1.
    int GetAngle() const;
    // The "Interact" action: on the user's own peer, alive and not escaped, starts its vault
    // across (from the side it stands on); false elsewhere.
    bool Interact(IInteractor* p);

    // Registers "Vaultable".
    static void Register();

protected:
    void BuildActions() override;
};

}  // namespace hf::props

// Two-phase set-up used by windows and HUD elements: Initialize() then, at the end, Dispose().
#pragma once

#include "engine/core/Component.h"

namespace hf::core {

class IInitializable {
public:
    virtual ~IInitializable() = default;
    // Prepares the object once its owner has wired it.
    virtual void Initialize() = 0;
    // Releases what Initialize set up.
    virtual void Dispose() = 0;
};

// A plain object with empty Initialize/Dispose to override.
class InitializableBase : public IInitializable {
public:
    void Initialize() override {}
    void Dispose() override {}
};

// A scene component with empty Initialize/Dispose to override.
class InitializableMonoBase : public Component, public IInitializable {
public:
    void Initialize() override {}
    void Dispose() override {}
};

}  // namespace hf::core

// Windows: panels of controls that a window manager shows and hides by name. A window is a
// component on its own object; showing it activates the object, and while active it draws
// itself in every interface frame (DrawWindow).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

#include "game/core/Initializable.h"

namespace hf::ui {

class WindowManager;

class WindowBase : public core::InitializableMonoBase {
public:
    // The window's name (compared in lower case).
    std::string windowName;
    // Where Back() returns to; may be unset.
    Ref<WindowBase> previousWindow;

    // The manager that registered this window; null before OnInitialize.
    WindowManager* ownerWindowManager() const { return owner_.Get(); }

    // Stores the owner, then Initialize().
    virtual void OnInitialize(WindowManager& owner);
    // Activates / deactivates the window's object.
    virtual void Show();
    virtual void Hide();
    // Switches the owner to previousWindow when set.
    void Back();
    // True while the window's object is active.
    bool IsShown() const;

    // Draws while the interface frame is open.
    void LateUpdate() override;

protected:
    // Builds the window's controls (called once per interface frame while shown).
    virtual void DrawWindow() {}
    // Switches the owner to the window `name` (nothing without an owner).
    void SwitchTo(std::string_view name) const;

private:
    Ref<WindowManager> owner_;
};

class WindowManager : public Component {
public:
    // Window shown at start ("" shows none).
    std::string defaultWindow;
    // lower-cased name -> window (the windows live below this manager's object).
    std::map<std::string, Ref<WindowBase>> allWindows;

    // The manager of the current scene: the stored one, else the first found (then stored).
    static WindowManager* instance();

    // Registers every window below this object (inactive ones too, in hierarchy order),
    // initialises them and switches to defaultWindow. Throws std::logic_error for two windows
    // of the same name. Run by Start; callable earlier (then Start does nothing more).
    void Collect();
    // Shows `w` and hides every other window (all when w is null).
    void SwitchWindow(WindowBase* w);
    // Looks the window up by name (ignoring case) and switches to it; throws
    // std::out_of_range for a name that is not registered.
    void SwitchWindow(std::string_view name);
    // Shows the window `name` over the others (an overlay); throws std::out_of_range.
    void ShowWindow(std::string_view name);
    // The window `name` ignoring case, or null.
    WindowBase* Find(std::string_view name) const;
    // True when the window `name` is registered and shown.
    bool IsShown(std::string_view name) const;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    static Ref<WindowManager> mInstance;
    bool collected_ = false;
};

// A window of type W on a new child object of root, hidden until its manager shows it.
template <typename W>
W& AddWindow(GameObject& root) {
    GameObject& go = GameObject::Create("Window", &root.transform());
    go.SetActive(false);
    W& w = go.AddComponent<W>();
    go.SetName("Window " + w.windowName);
    return w;
}

}  // namespace hf::ui

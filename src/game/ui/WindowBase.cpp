/*
 * Keeps a name-to-window map for each manager and shows windows by switching their objects active
 * or inactive. Collect fills the map once, initialises the windows and picks the first one; after
 * that the SwitchWindow and ShowWindow calls work from the map. A window draws itself from
 * LateUpdate. Windows and the manager are held through Ref, so each use checks that the object
 * still resolves.
 */
#include "game/ui/WindowBase.h"

#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Strings.h"
#include "engine/ui/UiSystem.h"

namespace hf::ui {

Ref<WindowManager> WindowManager::mInstance;

void WindowBase::OnInitialize(WindowManager& owner) {
    // Stored before Initialize, so a window can already reach its manager there.
    owner_ = owner;
    Initialize();
}

void WindowBase::Show() {
    gameObject().SetActive(true);
}

void WindowBase::Hide() {
    gameObject().SetActive(false);
}

void WindowBase::Back() {
    WindowManager* owner = owner_.Get();
    if (owner && previousWindow.Get())
        owner->SwitchWindow(previousWindow.Get());
}

bool WindowBase::IsShown() const {
    return gameObject().activeSelf();
}

void WindowBase::LateUpdate() {
    // Widgets may be built only between the start and end of an interface frame; in updates
    // without one, the window draws nothing.
    UiSystem* ui = UiSystem::Current();
    if (ui && ui->InFrame())
        DrawWindow();
}

void WindowBase::SwitchTo(std::string_view name) const {
    if (WindowManager* owner = owner_.Get())
        owner->SwitchWindow(name);
}

WindowManager* WindowManager::instance() {
    if (WindowManager* m = mInstance.Get())
        return m;
    // Reached before the manager's Awake has run or after the stored one is gone.
    if (Application* app = Application::Current()) {
        if (WindowManager* found = app->FindObjectOfType<WindowManager>()) {
            mInstance = found;
            return found;
        }
    }
    return nullptr;
}

void WindowManager::Awake() {
    mInstance = this;
}

void WindowManager::Start() {
    Collect();
}

void WindowManager::Collect() {
    if (collected_)
        return;
    // Set before the work starts, so a window whose Initialize calls Collect again returns at once
    // instead of registering everything twice.
    collected_ = true;
    allWindows.clear();
    std::vector<WindowBase*> found = gameObject().GetComponentsInChildren<WindowBase>(true);
    for (WindowBase* w : found) {
        // Names that differ only in case share a key, so "Lobby" and "lobby" count as duplicates
        // and throw.
        const std::string key = ToLower(w->windowName);
        if (!allWindows.emplace(key, Ref<WindowBase>(w)).second)
            throw std::logic_error("two windows are named '" + key + "'");
    }
    // A second pass, so that each Initialize finds all the windows already registered.
    for (WindowBase* w : found)
        w->OnInitialize(*this);
    if (defaultWindow.empty())
        SwitchWindow(static_cast<WindowBase*>(nullptr));
    else
        SwitchWindow(defaultWindow);
}

void WindowManager::OnDestroy() {
    for (auto& [name, ref] : allWindows) {
        if (WindowBase* w = ref.Get())
            w->Dispose();
    }
    allWindows.clear();
    // The stored manager would outlive its scene otherwise.
    if (mInstance.Get() == this)
        mInstance.Reset();
}

void WindowManager::SwitchWindow(WindowBase* w) {
    // Compared with the keys made in Collect, so windowName must not change afterwards: a renamed
    // window matches no key and everything is hidden.
    const std::string target = w ? ToLower(w->windowName) : std::string();
    for (auto& [key, ref] : allWindows) {
        WindowBase* each = ref.Get();
        if (!each)
            continue;
        if (w && key == target)
            each->Show();
        else
            each->Hide();
    }
}

WindowBase* WindowManager::Find(std::string_view name) const {
    auto it = allWindows.find(ToLower(name));
    return it == allWindows.end() ? nullptr : it->second.Get();
}

void WindowManager::SwitchWindow(std::string_view name) {
    WindowBase* w = Find(name);
    // Also taken when the name is registered but its window no longer resolves.
    if (!w)
        throw std::out_of_range("no window named '" + std::string(name) + "'");
    SwitchWindow(w);
}

void WindowManager::ShowWindow(std::string_view name) {
    WindowBase* w = Find(name);
    if (!w)
        throw std::out_of_range("no window named '" + std::string(name) + "'");
    w->Show();
}

bool WindowManager::IsShown(std::string_view name) const {
    WindowBase* w = Find(name);
    return w && w->IsShown();
}

}  // namespace hf::ui

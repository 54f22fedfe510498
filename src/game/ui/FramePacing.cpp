/*
 * Decides whether the menu is still by asking each possible source of movement or waiting in turn;
 * the first busy one ends the check with false. A source that does not exist counts as quiet,
 * except the application itself.
 */
#include "game/ui/FramePacing.h"

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/UiSystem.h"

#include "game/backend/RESTHandler.h"
#include "game/core/Engine.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/ui/FadeScreen.h"
#include "game/ui/MessageDialog.h"

namespace hf::ui {

bool MenuIsIdle() {
    Application* app = Application::Current();
    if (!app || app->scenes().GetActiveScene().name() != core::Scenes::MENU_SCENE)
        return false;
    if (FadeScreen* f = FadeScreen::Current(); f && f->Active())
        return false;
    if (VHSTransition* v = VHSTransition::Current(); v && v->Active())
        return false;
    if (LoadingScreenGenericDialog* d = LoadingScreenGenericDialog::main()) {
        // The indicator object exists while nothing is loading too, so the panel's active state is
        // what tells.
        if (GameObject* panel = d->mainTransform.Get(); panel && panel->activeSelf())
            return false;
    }
    if (network::ConnectionDialog* c = app->FindObjectOfType<network::ConnectionDialog>();
        c && c->isShown())
        return false;
    if (backend::RESTHandler* rest = backend::RESTHandler::Current(); rest && rest->Pending() > 0)
        return false;
    if (UiSystem* ui = UiSystem::Current()) {
        // The ImGui queries below read the current context, so this interface's context has to be
        // selected first.
        ui->MakeCurrent();
        if (ImGui::IsAnyItemActive() || ImGui::GetIO().WantTextInput)
            return false;
    }
    return true;
}

}  // namespace hf::ui

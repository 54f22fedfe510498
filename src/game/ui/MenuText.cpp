/*
 * Looks up menu texts in the Engine's tables, fetched anew on each call, so a language switch
 * needs no refresh here.
 */
#include "game/ui/MenuText.h"

#include "engine/i18n/Localization.h"

#include "game/core/Engine.h"

namespace hf::ui {

Localization* MenuLocalization() {
    core::Engine* e = core::Engine::main;
    return e ? e->localizationCollection.get() : nullptr;
}

std::string Tr(std::string_view key, std::initializer_list<std::string> args) {
    if (Localization* l = MenuLocalization()) {
        if (auto text = l->Text(key, args))
            return *text;
    }
    return std::string(key);
}

std::string TrId(std::string_view key, std::string_view id) {
    // ImGui displays the part before "###" and hashes the rest.
    return Tr(key) + "###" + std::string(id);
}

}  // namespace hf::ui

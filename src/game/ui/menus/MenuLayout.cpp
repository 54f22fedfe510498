/*
 * Gives the menu windows a common look: a scaled panel, headings, the game title and square map
 * pictures. A window calls BeginPanel, draws its content to the returned width and closes with
 * EndPanel. MapThumbnail looks for a real picture by the map's hash and falls back to Thumbnail,
 * which derives a picture from the name alone.
 */
#include "game/ui/menus/MenuLayout.h"

#include <cstdint>

#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

#include "game/core/Engine.h"
#include "game/core/MapDataList.h"
#include "game/ui/MenuText.h"
#include "game/ui/minimap/MapThumbnails.h"

namespace hf::ui::menus {

// The same fraction serves as the anchor in the work area and as the pivot in the panel, so a
// panel shorter than the area stays inside it. With 720 pixels of height, a fraction of 0.62 and a
// panel 200 high, the top is at 0.62 * (720 - 200) = 322.4.
float BeginPanel(const char* id, float width, float yFraction) {
    const float scale = UiSystem::Current() ? UiSystem::Current()->Scale() : 1.0f;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * yFraction),
        ImGuiCond_Always, ImVec2(0.5f, yFraction));
    // A height of 0 leaves the height to the automatic resize, while the width stays fixed.
    ImGui::SetNextWindowSize(ImVec2(width * scale, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    ImGui::Begin(id, nullptr, flags);
    return ImGui::GetContentRegionAvail().x;
}

void EndPanel() {
    ImGui::End();
}

void Heading(const std::string& text) {
    UiSystem* ui = UiSystem::Current();
    if (ui && ui->HeadingFont())
        ImGui::PushFont(ui->HeadingFont());
    ImGui::TextColored(palette::BONE, "%s", text.c_str());
    // The same test as for the push, so the font stack stays balanced.
    if (ui && ui->HeadingFont())
        ImGui::PopFont();
    ImGui::Separator();
}

void GameTitle(float width) {
    UiSystem* ui = UiSystem::Current();
    ImFont* font = ui ? ui->TitleFont() : nullptr;
    if (font)
        ImGui::PushFont(font);
    const std::string title = Tr("UI.Title");
    // Measured after the push, since the width depends on the title font. The offset below is
    // added to the current cursor position, so callers set that first.
    const float w = ImGui::CalcTextSize(title.c_str()).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - w) * 0.5f);
    ImGui::TextColored(palette::BLOOD_BRIGHT, "%s", title.c_str());
    if (font)
        ImGui::PopFont();
}

// Hashes the seed with 32-bit FNV-1a and takes colour and layout from the bits, so a name gives
// the same picture each time.
void Thumbnail(const std::string& seed, float size) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : seed)
        h = (h ^ c) * 16777619u;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The masks keep red in 40 to 135, green in 30 to 93 and blue in 30 to 109, dark enough for
    // the pale letter.
    const int r = 40 + static_cast<int>(h & 0x5F);
    const int g = 30 + static_cast<int>((h >> 8) & 0x3F);
    const int b = 30 + static_cast<int>((h >> 16) & 0x4F);
    dl->AddRectFilled(p, ImVec2(p.x + size, p.y + size), IM_COL32(r, g, b, 255), 4.0f);
    // A few "rooms" so the placeholder reads as a floor plan.
    for (int i = 0; i < 4; ++i) {
        // Each room reads its own six bits, three per axis. Its corner lies between 0.1 and 0.6 of
        // the size and its side is 0.3, so it ends at 0.9 at most.
        const std::uint32_t k = h >> (i * 6);
        const float x0 = p.x + size * (0.1f + 0.5f * static_cast<float>(k & 7) / 7.0f);
        const float y0 = p.y + size * (0.1f + 0.5f * static_cast<float>((k >> 3) & 7) / 7.0f);
        dl->AddRect(ImVec2(x0, y0), ImVec2(x0 + size * 0.3f, y0 + size * 0.3f),
                    IM_COL32(220, 210, 190, 90));
    }
    const char initial[2] = {seed.empty() ? '?' : seed[0], 0};
    const ImVec2 ts = ImGui::CalcTextSize(initial);
    dl->AddText(ImVec2(p.x + (size - ts.x) * 0.5f, p.y + (size - ts.y) * 0.5f),
                IM_COL32(240, 232, 220, 255), initial);
    // Draw list calls do not move the layout cursor; this reserves the square for them.
    ImGui::Dummy(ImVec2(size, size));
}

void MapThumbnail(const mapdata::MapInfo& map, float size) {
    const std::string hash = map.hash.value_or("");
    minimap::MapThumbnailCache* cache = minimap::MapThumbnailCache::Current();
    UiSystem* ui = UiSystem::Current();
    SDL_Renderer* renderer = ui != nullptr ? ui->Renderer() : nullptr;
    if (cache != nullptr && renderer != nullptr && !hash.empty()) {
        // Stays null for a map that is not in the local list; the cache is asked all the same, as
        // it may hold a picture under this hash.
        const mapdata::World* world = nullptr;
        if (core::Engine::main != nullptr) {
            if (const core::MapEntry* e = core::Engine::main->mapDataList().FindByHash(hash))
                world = e->world.get();
        }
        if (SDL_Texture* t = cache->thumbnails().Texture(hash, world, renderer)) {
            const ImVec2 p = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + size, p.y + size),
                                                      IM_COL32(14, 14, 18, 255), 4.0f);
            ImGui::Image(t, ImVec2(size, size));
            return;
        }
    }
    Thumbnail(map.mapName.value_or(""), size);
}

}  // namespace hf::ui::menus

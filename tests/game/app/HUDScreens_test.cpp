// The HUD in the whole game, drawn offscreen at 1280 x 720 on the software renderer: the four
// layouts, the death screen and the end screen, saved as artefacts and checked by their pixels.
#include <imgui.h>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UiSystem.h"

#include "game/audio/SoundCue.h"
#include "game/session/SessionBase.h"
#include "game/ui/world/WorldUI.h"

#include "GameScreens.h"

namespace hf::app {
namespace {

class HUDScreens : public test::GameScreens {};

// The blood colour of the health fill and of the start button's theme.
constexpr Rgba8 BLOOD_BRIGHT{168, 28, 28, 255};

TEST_F(HUDScreens, FourLayoutsDeathAndEndScreens) {
    StartMatch();
    ui::hud::HUDWindow* hud = Hud();
    ASSERT_NE(hud, nullptr);

    // Desktop survivor: the health bar's fill in the top-left corner.
    const Image desktop = Shot("game_hud_desktop_survivor.png");
    EXPECT_GT(CountNear(desktop, 10, 10, 260, 80, BLOOD_BRIGHT, 30), 1500)
        << "the health bar is drawn";
    EXPECT_TRUE(ui::NamedControls::Shown("hud.flashlight"));
    EXPECT_TRUE(ui::NamedControls::Shown("hud.sneak"));

    // Touch survivor: the stick ring bottom left and the big buttons bottom right.
    hud->useMobileLayout = true;
    const Image touch = Shot("game_hud_touch_survivor.png");
    EXPECT_GT(CountNear(touch, 10, 10, 260, 80, BLOOD_BRIGHT, 30), 1500);
    ImVec2 lo, hi;
    ASSERT_TRUE(ui::NamedControls::Rect("hud.flashlight", lo, hi));
    EXPECT_GT(lo.x, 640.0f) << "the touch buttons sit on the right";
    EXPECT_GT(hi.y - lo.y, 50.0f) << "touch buttons are large";

    // The monster: no health, the attack button.
    Local()->RPCSetEnemy();
    ASSERT_TRUE(RunUntil([&] { return hud->enemyLayout; }, 120));
    const Image touchMonster = Shot("game_hud_touch_monster.png");
    EXPECT_TRUE(ui::NamedControls::Shown("hud.attack"));
    EXPECT_FALSE(ui::NamedControls::Shown("hud.flashlight"));
    EXPECT_LT(CountNear(touchMonster, 10, 40, 260, 80, BLOOD_BRIGHT, 30), 400)
        << "no health bar in the monster's layout";
    hud->useMobileLayout = false;
    const Image desktopMonster = Shot("game_hud_desktop_monster.png");
    EXPECT_TRUE(ui::NamedControls::Shown("hud.attack"));
    ASSERT_TRUE(ui::NamedControls::Rect("hud.attack", lo, hi));
    EXPECT_LT(lo.x, 640.0f) << "the desktop toggles sit on the left";
    (void)desktopMonster;
}

TEST_F(HUDScreens, DeathScreenAndEndScreensWonAndLost) {
    StartMatch();
    // Killed: the death screen over a red veil.
    Local()->ApplyDamage(200);
    ASSERT_TRUE(
        RunUntil([&] { return ui::WindowManager::instance()->IsShown("deathscreen"); }, 120));
    const Image death = Shot("game_hud_death.png");
    EXPECT_TRUE(ui::NamedControls::Shown("death.quit"));
    // The veil tints the whole screen red: a corner is redder than it is blue.
    const Rgba8 corner = death.At(1270, 700);
    EXPECT_GT(corner.r, corner.b + 20);

    // The end of the match: lost, then won.
    session::SessionBase::onEndSession.Invoke(false);
    const Image lost = Shot("game_hud_end_lost.png");
    EXPECT_TRUE(ui::WindowManager::instance()->IsShown("endscreen"));
    EXPECT_TRUE(ui::NamedControls::Shown("end.quit"));
    EXPECT_TRUE(ui::NamedControls::Shown("end.retry"));
    const Rgba8 lostCorner = lost.At(1270, 10);
    session::SessionBase::onEndSession.Invoke(true);
    const Image won = Shot("game_hud_end_won.png");
    const Rgba8 wonCorner = won.At(1270, 10);
    EXPECT_GT(wonCorner.g, lostCorner.g) << "won is tinted green, lost red";
    EXPECT_GT(lostCorner.r, wonCorner.r);
}

// Draws a survivor's and a monster's name tag at fixed points in every interface frame.
class TagPainter : public Component {
public:
    static inline const ImVec2 SURVIVOR{300, 400};
    static inline const ImVec2 MONSTER{980, 400};
    void LateUpdate() override {
        UiSystem* ui = UiSystem::Current();
        if (ui == nullptr || !ui->InFrame())
            return;
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        ui::worldui::PlayerNametag::DrawTag(dl, SURVIVOR, "Alder", false, 1.0f);
        ui::worldui::PlayerNametag::DrawTag(dl, MONSTER, "Alder", true, 1.0f);
    }
};

TEST_F(HUDScreens, TheColourBlindPaletteRecoloursHudAndNameTagsAndKeepsTheirShapes) {
    StartMatch();
    GameObject& painter = GameObject::Create("Tag painter");
    painter.AddComponent<TagPainter>();
    const Image before = Shot("game_hud_standard_palette.png");
    core::GameSettings::currentSettings.colourBlindPalette = true;
    const Image after = Shot("game_hud_colourblind_palette.png");
    core::GameSettings::currentSettings.colourBlindPalette = false;
    Destroy(painter);
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
        Rgba8 standard;
        Rgba8 safe;
    } cases[] = {
        {"health bar and its heart", 0, 0, 320, 110, {168, 28, 28, 255}, {213, 94, 0, 255}},
        {"generator counter's square", 440, 0, 840, 80, {240, 186, 40, 255}, {230, 159, 0, 255}},
        {"survivor's tag", 180, 350, 420, 410, {90, 170, 255, 255}, {86, 180, 233, 255}},
        {"monster's tag", 860, 350, 1100, 410, {220, 45, 45, 255}, {213, 94, 0, 255}},
    };
    for (const Case& c : cases)
        ExpectRecoloured(before, after, c.x0, c.y0, c.x1, c.y1, c.standard, c.safe, c.what);
    // Without their colours the two tags still differ: the survivor's circle is not the
    // monster's points and frame. Both tags carry the same name, so their layouts line up.
    const auto marked = [](Rgba8 p) {
        const int hi = std::max({p.r, p.g, p.b});
        const int lo = std::min({p.r, p.g, p.b});
        return hi - lo > 60;
    };
    const int dx = static_cast<int>(TagPainter::MONSTER.x - TagPainter::SURVIVOR.x);
    int differ = 0;
    for (int y = 350; y < 410; ++y) {
        for (int x = 180; x < 420; ++x)
            differ += marked(after.At(x, y)) != marked(after.At(x + dx, y)) ? 1 : 0;
    }
    EXPECT_GT(differ, 60) << "survivor and monster tags differ in shape";
}

TEST_F(HUDScreens, SoundCaptionsSitAtTheEdgeTowardsEachSound) {
    StartMatch();
    core::GameSettings::currentSettings.soundCues = true;
    const Vec2 me = Local()->transform().position().XY();
    // Every sound within its reach: a door to the east, a generator to the north, the monster
    // to the west, its breath to the south-east.
    struct Case {
        audio::SoundCueKind kind;
        Vec2 offset;
        Rgba8 mark;          // the caption's mark in the standard palette
        int x0, y0, x1, y1;  // where on the 1280 x 720 screen the caption must be
    } cases[] = {
        {audio::SoundCueKind::DoorBattered, {2.5f, 0}, {205, 170, 125, 255}, 900, 300, 1280, 420},
        {audio::SoundCueKind::GeneratorCompleted, {0, 9}, {240, 186, 40, 255}, 440, 0, 840, 140},
        {audio::SoundCueKind::MonsterStep, {-2, 0}, {220, 45, 45, 255}, 0, 300, 380, 420},
        {audio::SoundCueKind::MonsterBreath, {2, -2}, {220, 45, 45, 255}, 800, 560, 1280, 720},
    };
    for (const Case& c : cases) {
        audio::SoundCue cue;
        cue.kind = c.kind;
        cue.position = me + c.offset;
        cue.minDistance = 3.0f;
        cue.maxDistance = 17.0f;
        audio::SoundCue::onPlayed.Invoke(cue);
    }
    const Image shot = Shot("game_hud_sound_captions.png");
    core::GameSettings::currentSettings.soundCues = false;
    for (const Case& c : cases) {
        EXPECT_GT(CountNear(shot, c.x0, c.y0, c.x1, c.y1, c.mark, 10), 25)
            << "caption " << static_cast<int>(c.kind);
    }
}

}  // namespace
}  // namespace hf::app

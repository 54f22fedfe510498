#pragma once
// Text through SDL2_ttf with the DejaVu fonts: a cache of fonts by size and of rendered lines.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace hf {

// Colour of text, 0..1 per channel.
struct TextColor {
    float r = 1, g = 1, b = 1, a = 1;
};

// Horizontal placement of a line relative to its anchor point.
enum class TextAlign { Left, Center, Right };

// A rendered line of text: a texture of w x h pixels (owned by the cache).
struct TextImage {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
};

// Fonts by (file, pixel size) and rendered lines, for one renderer.
class FontCache {
public:
    // The renderer is borrowed. Calls TTF_Init (balanced in the destructor).
    explicit FontCache(SDL_Renderer* renderer);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The font folder: /usr/share/fonts/truetype/dejavu/.
    static const char* FontFolder();
    // The font of this file name in the font folder (or an absolute path) at `pixelSize`; null
    // when it cannot be opened (logged once).
    TTF_Font* Font(std::string_view file, int pixelSize);
    // The text rendered white (tinted at draw time; '\n' starts a new line), cached; empty for
    // "" or a missing font.
    TextImage Render(std::string_view text, int pixelSize, bool bold = false);
    // Draws a line with its anchor at screen pixel (x, y): x by `align`, y at the line's middle.
    void Draw(std::string_view text, float x, float y, int pixelSize, TextColor color,
              TextAlign align = TextAlign::Center, bool bold = false);
    // Drops rendered lines not used since the previous call (call once a frame).
    void EndFrame();

private:
    struct Line {
        std::string key;
        TextImage image;
        bool usedThisFrame = true;
    };
    SDL_Renderer* renderer;
    bool ttfInitialised = false;
    std::map<std::string, TTF_Font*, std::less<>> fonts;
    std::list<Line> lines;
    std::unordered_map<std::string, std::list<Line>::iterator> lineIndex;
};

}  // namespace hf

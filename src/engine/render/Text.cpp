/*
 * Draws text by turning each distinct string, size and weight into a white texture once and
 * reusing it while it stays on screen. Draw gets the texture from Render, tints it and copies it
 * to the renderer. EndFrame has to run once per frame, after the drawing: it drops the lines not
 * used since its last call, and without it the cache would only grow.
 */
#include "engine/render/Text.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fmt/format.h>

#include "engine/core/Log.h"

namespace hf {

FontCache::FontCache(SDL_Renderer* r) : renderer(r) {
    if (TTF_Init() == 0) {
        ttfInitialised = true;
    } else {
        // The cache still works as an object after this: Font returns null, so Render gives an
        // empty image and Draw does nothing.
        Log::Error(fmt::format("TEXT: TTF_Init failed: {}", TTF_GetError()));
    }
}

FontCache::~FontCache() {
    for (auto& l : lines)
        SDL_DestroyTexture(l.image.texture);
    // Fonts must be closed before TTF_Quit; a null entry marks a font that could not be opened.
    for (auto& [k, f] : fonts) {
        if (f)
            TTF_CloseFont(f);
    }
    if (ttfInitialised)
        TTF_Quit();
}

const char* FontCache::FontFolder() {
    return "/usr/share/fonts/truetype/dejavu/";
}

TTF_Font* FontCache::Font(std::string_view file, int pixelSize) {
    if (!ttfInitialised)
        return nullptr;
    pixelSize = std::clamp(pixelSize, 1, 512);
    std::string key = std::string(file) + "#" + std::to_string(pixelSize);
    if (auto it = fonts.find(key); it != fonts.end())
        return it->second;
    std::string path(file);
    if (path.empty() || path.front() != '/')
        path = std::string(FontFolder()) + path;
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
    if (!f)
        Log::Warning(fmt::format("TEXT: cannot open font {}: {}", path, TTF_GetError()));
    // A failed open is stored too, as null, so the file is tried and the warning logged only once
    // per size.
    fonts.emplace(std::move(key), f);
    return f;
}

// The texture stays owned by the cache. Callers should ask again each frame instead of keeping it,
// as EndFrame destroys it after a frame without a request.
TextImage FontCache::Render(std::string_view text, int pixelSize, bool bold) {
    if (text.empty())
        return {};
    std::string key = std::to_string(pixelSize) + (bold ? "b|" : "|") + std::string(text);
    if (auto it = lineIndex.find(key); it != lineIndex.end()) {
        it->second->usedThisFrame = true;
        return it->second->image;
    }
    TTF_Font* f = Font(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf", pixelSize);
    if (!f)
        return {};
    // SDL_ttf needs a string ending in a zero byte, which a string_view does not guarantee.
    const std::string str(text);
    // Lines broken by '\n' are stacked (wrap length 0 breaks only there).
    SDL_Surface* s =
        str.find('\n') == std::string::npos
            ? TTF_RenderUTF8_Blended(f, str.c_str(), SDL_Color{255, 255, 255, 255})
            : TTF_RenderUTF8_Blended_Wrapped(f, str.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!s)
        return {};
    TextImage img;
    img.texture = SDL_CreateTextureFromSurface(renderer, s);
    img.w = s->w;
    img.h = s->h;
    SDL_FreeSurface(s);
    if (!img.texture)
        return {};
    SDL_SetTextureBlendMode(img.texture, SDL_BLENDMODE_BLEND);
    // Marked as used from the start, or the next EndFrame would destroy a line just made.
    lines.push_front(Line{key, img, true});
    lineIndex.emplace(std::move(key), lines.begin());
    return img;
}

void FontCache::Draw(std::string_view text, float x, float y, int pixelSize, TextColor c,
                     TextAlign align, bool bold) {
    const TextImage img = Render(text, pixelSize, bold);
    if (!img.texture)
        return;
    auto byte = [](float v) {
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    // Set on every draw because one texture serves all colours, and the last caller's tint is
    // still on it.
    SDL_SetTextureColorMod(img.texture, byte(c.r), byte(c.g), byte(c.b));
    SDL_SetTextureAlphaMod(img.texture, byte(c.a));
    float left = x;
    if (align == TextAlign::Center)
        left = x - img.w * 0.5f;
    if (align == TextAlign::Right)
        left = x - static_cast<float>(img.w);
    SDL_Rect dst{static_cast<int>(std::lround(left)),
                 static_cast<int>(std::lround(y - img.h * 0.5f)), img.w, img.h};
    SDL_RenderCopy(renderer, img.texture, nullptr, &dst);
}

void FontCache::EndFrame() {
    for (auto it = lines.begin(); it != lines.end();) {
        if (!it->usedThisFrame) {
            SDL_DestroyTexture(it->image.texture);
            // The index entry goes first, because the key it is found by is stored in the line
            // erased next.
            lineIndex.erase(it->key);
            it = lines.erase(it);
        } else {
            it->usedThisFrame = false;
            ++it;
        }
    }
}

}  // namespace hf

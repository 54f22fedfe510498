// Reading images goes through SDL2_image (PNG, SVG and the rest), apart from Image.cpp so that
// code that only draws and writes images does not link SDL.
#include <cstring>
#include <stdexcept>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "engine/render/Image.h"

namespace hf {

Image Image::LoadFile(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw)
        throw std::runtime_error("cannot read " + path + ": " + IMG_GetError());
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s)
        throw std::runtime_error(std::string("SDL_ConvertSurfaceFormat: ") + SDL_GetError());
    Image img(s->w, s->h);
    for (int y = 0; y < s->h; ++y) {
        std::memcpy(
            &img.pixels[static_cast<std::size_t>(y) * img.width],
            static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
            static_cast<std::size_t>(s->w) * 4);
    }
    SDL_FreeSurface(s);
    return img;
}

}  // namespace hf

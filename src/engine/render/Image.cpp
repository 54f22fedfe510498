#include "engine/render/Image.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace hf {

Image::Image(int w, int h, Rgba8 fill)
    : width(std::max(0, w)),
      height(std::max(0, h)),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

Rgba8 Image::At(int x, int y) const {
    if (Empty())
        return {};
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return pixels[static_cast<std::size_t>(y) * width + x];
}

void Image::Set(int x, int y, Rgba8 c) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    pixels[static_cast<std::size_t>(y) * width + x] = c;
}

double Image::MeanLuma(int x0, int y0, int x1, int y1) const {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    double sum = 0;
    long count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Rgba8 p = pixels[static_cast<std::size_t>(y) * width + x];
            sum += 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
            ++count;
        }
    }
    return count ? sum / static_cast<double>(count) : 0.0;
}

void Image::SavePng(const std::string& path) const {
    if (Empty())
        throw std::runtime_error("cannot save an empty image to " + path);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s)
        throw std::runtime_error(std::string("SDL_CreateRGBSurface: ") + SDL_GetError());
    for (int y = 0; y < height; ++y) {
        std::memcpy(
            static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
            &pixels[static_cast<std::size_t>(y) * width], static_cast<std::size_t>(width) * 4);
    }
    // Written beside the target and renamed over it: a crash never leaves half a picture.
    const std::string temp = path + ".tmp";
    const int rc = IMG_SavePNG(s, temp.c_str());
    SDL_FreeSurface(s);
    std::error_code ec;
    if (rc != 0) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot write " + path + ": " + IMG_GetError());
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot write " + path + ": " + ec.message());
    }
}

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

/*
 * Keeps pixels in one row-major array and offers bounded access to it, a brightness average and a
 * PNG writer. The constructor makes the array width * height long, which the index y * width + x
 * in the other methods relies on. Reads outside the picture are pulled to the border, while writes
 * outside are dropped.
 */
#include "engine/render/Image.h"

#include <algorithm>
#include <filesystem>
#include <png.h>
#include <stdexcept>

namespace hf {

// Negative sizes become 0. width and height are declared before pixels, so they are already
// clamped when its length is computed.
Image::Image(int w, int h, Rgba8 fill)
    : width(std::max(0, w)),
      height(std::max(0, h)),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

Rgba8 Image::At(int x, int y) const {
    // Has to come first: for a width of 0 the clamp below would get -1 as its upper limit, which
    // is undefined.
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
    // The ends are exclusive, so they clamp to width and height, not one less: -2 to 3 covers
    // columns 0, 1 and 2. A reversed rectangle leaves count at 0.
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
    // Through libpng rather than SDL, so that tools drawing pictures (the map tool) need not
    // load SDL and everything it brings.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    // Written beside the target and renamed over it: a crash never leaves half a picture.
    const std::string temp = path + ".tmp";
    // The stride counts components, four per RGBA pixel, and matches rows packed without padding.
    const int ok =
        png_image_write_to_file(&png, temp.c_str(), 0, pixels.data(), width * 4, nullptr);
    std::error_code ec;
    if (!ok) {
        const std::string reason = png.message;
        png_image_free(&png);
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot write " + path + ": " + reason);
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot write " + path + ": " + ec.message());
    }
}

}  // namespace hf

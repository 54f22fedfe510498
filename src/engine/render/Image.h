#pragma once
// A CPU-side RGBA image: what a render target or the screen is read back into.
#include <cstdint>
#include <string>
#include <vector>

namespace hf {

// One pixel, 8 bits per channel, straight (not premultiplied) alpha.
struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
};

// A width x height array of RGBA pixels, row 0 at the top.
class Image {
public:
    Image() = default;
    // An image of the given size filled with `fill`.
    Image(int width, int height, Rgba8 fill = {});

    // Size in pixels.
    int Width() const { return width; }
    int Height() const { return height; }
    // True for a 0 x 0 (or 0-wide) image.
    bool Empty() const { return width == 0 || height == 0; }
    // The pixel at (x, y); coordinates outside the image are clamped to the border.
    Rgba8 At(int x, int y) const;
    // Writes one pixel; coordinates outside the image are ignored.
    void Set(int x, int y, Rgba8 c);
    // Mean of 0.299 r + 0.587 g + 0.114 b (0..255) over the rectangle [x0, x1) x [y0, y1).
    double MeanLuma(int x0, int y0, int x1, int y1) const;
    // Writes the image as a PNG file (through a temporary file renamed over it, so an old file
    // is replaced whole or kept); throws std::runtime_error on failure.
    void SavePng(const std::string& path) const;
    // Reads a PNG (or any format SDL2_image reads); throws std::runtime_error on failure.
    static Image LoadFile(const std::string& path);

    // The pixels, row-major from the top-left.
    const std::vector<Rgba8>& Pixels() const { return pixels; }
    std::vector<Rgba8>& Pixels() { return pixels; }

private:
    int width = 0;
    int height = 0;
    // Row-major, width * height entries.
    std::vector<Rgba8> pixels;
};

}  // namespace hf

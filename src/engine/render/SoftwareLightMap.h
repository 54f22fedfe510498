#pragma once
// The light map computed on the CPU, for SDL's software renderer (whose additive and
// multiplicative blits are too slow for a full-screen light map): lights are summed into a
// low-resolution buffer, then the drawn scene is multiplied by it in place.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Sprite.h"
#include "engine/render/Visibility.h"

struct SDL_Surface;
struct SDL_Rect;

namespace hf {

class SoftwareLightMap {
public:
    // True when Apply can write into this surface (32-bit with red in bits 16..23).
    static bool Supports(const SDL_Surface* target);

    // Starts a map of w x h cells, every cell at the ambient colour.
    void Begin(int w, int h, Color ambient);
    // Adds a light: the sprite's picture (premultiplied by its alpha) tinted by `color`, centred
    // on `center` (map cells, y down), w x h cells in size, rotated by `rotation` degrees
    // counter-clockwise as seen on screen. With `areas` the light lands only inside those
    // polygons (map cells); without, everywhere under the sprite.
    void AddLight(const Sprite& sprite, Vec2 center, float w, float h, float rotation, Color color,
                  const std::vector<std::vector<VisPoint>>* areas);
    // Line of sight: every cell whose centre lies outside all of `areas` (polygons in map
    // cells) keeps at most `cap` (0..255 per channel; the ambient level) scaled by `factor`, so
    // lit places that cannot be seen look unlit and darker.
    void DarkenOutside(const std::vector<std::vector<VisPoint>>& areas, Rgba8 cap, float factor);
    // Multiplies the viewport rectangle of target by the map stretched over it (filtered
    // bilinearly between the cells' centres). Allocates only when the sizes grow.
    void Apply(SDL_Surface* target, const SDL_Rect& viewport) const;

    // Size of the map in cells.
    int Width() const { return width; }
    int Height() const { return height; }
    // The map cell at (x, y) as 0..255 per channel (saturated), for tests.
    Rgba8 At(int x, int y) const;

private:
    struct Premultiplied {
        const Image* image;
        int x, y, w, h;
        // rgb triples, premultiplied by alpha.
        std::vector<std::uint8_t> rgb;
    };
    const Premultiplied& PremultipliedOf(const Sprite& sprite);
    void AddSpan(int row, int x0, int x1, const Premultiplied& pm, const double* m, const int* col);
    // Adds share (0..1) of the light to one cell.
    void AddCell(int row, int x, const Premultiplied& pm, const double* m, const int* col,
                 float share);

    int width = 0, height = 0;
    // Accumulated light, 3 channels per cell, 255 = full brightness (saturates when applied).
    std::vector<std::uint32_t> light;
    std::vector<Premultiplied> premultiplied;
    // Scratch of AddLight's polygon fill: edges filed by row, the crossings of one sample line,
    // and a row's span starts (+1) and ends (-1) over all its sample lines.
    struct Event {
        float x;
        int delta;
    };
    std::vector<int> rowStart, fillAt;
    // Scratch of DarkenOutside: one flag per cell (inside a seen area) and a row's crossings.
    std::vector<std::uint8_t> seen;
    std::vector<float> seenCrossings;
    // An edge as filed under a row: its start, its end's y and its x per unit of y.
    struct RowEdge {
        float ax, ay, by, slope;
    };
    std::vector<RowEdge> rowEdges;
    std::vector<float> crossings;
    std::vector<Event> events;
    // Scratch of Apply: per screen column its first map cell and the weight of the next.
    struct Column {
        std::uint32_t first, weight;
    };
    mutable std::vector<Column> columns;
    // One map row's factors per channel and per cell, and two map rows stretched over a
    // screen row, four factors (blue, green, red, alpha) per pixel.
    mutable std::vector<std::uint16_t> saturated;
    mutable std::vector<std::uint64_t> cellLanes;
    mutable std::vector<std::uint16_t> stretched;
};

}  // namespace hf

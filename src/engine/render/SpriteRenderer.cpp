/*
 * Turns a sprite and its object's transform into textured rectangles handed to DrawSpritePiece.
 * Drawing first resolves a sprite known only by name, then takes the local rectangle around the
 * pivot and splits it by draw mode: one piece, up to nine, or a grid of tiles. Pieces are laid out
 * unmirrored in local units with y up, while their source rectangles are in texture pixels with y
 * down; flipping is applied to each piece at the end.
 */
#include "engine/render/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/DrawContext.h"
#include "engine/render/SpriteLibrary.h"

namespace hf {

namespace {
SpriteXform XformOf(const Transform& t) {
    const Vec3 s = t.lossyScale();
    return {t.position().XY(), t.rotation(), {s.x, s.y}};
}
}  // namespace

void SpriteRenderer::SetSprite(SpritePtr s) {
    sprite_ = std::move(s);
    spriteName_ = sprite_ ? sprite_->name : std::string();
    missing_ = false;
}

// Drops the current sprite, so nothing is shown under the old name; the lookup waits for
// ResolveSprite. Clearing the missing flag lets a name that failed before be tried again.
void SpriteRenderer::SetSpriteName(std::string name) {
    spriteName_ = std::move(name);
    sprite_.reset();
    missing_ = false;
}

void SpriteRenderer::ResolveSprite(SpriteLibrary& library) {
    if (sprite_ || missing_ || spriteName_.empty())
        return;
    sprite_ = library.Get(spriteName_);
    missing_ = sprite_ == nullptr;
}

// The pivot lies at the local origin: a 2 x 1 sprite with pivot (0.5, 0) gives x -1, y 0, w 2, h
// 1. Until a sprite is resolved, the size field and a centred pivot stand in, whatever the draw
// mode.
Rect SpriteRenderer::LocalRect() const {
    float w = size.x, h = size.y, px = 0.5f, py = 0.5f;
    if (sprite_) {
        px = sprite_->pivotX;
        py = sprite_->pivotY;
        if (drawMode == DrawMode::Simple) {
            w = sprite_->WorldWidth();
            h = sprite_->WorldHeight();
        }
    }
    return {-px * w, -py * h, w, h};
}

Rect SpriteRenderer::WorldBounds() const {
    const Rect r = LocalRect();
    return TransformedBounds(r.x, r.y, r.x + r.w, r.y + r.h, XformOf(transform()));
}

void SpriteRenderer::Draw(DrawContext& ctx) {
    if (ctx.sprites)
        ResolveSprite(*ctx.sprites);
    if (!sprite_ || color.a <= 0.0f)
        return;
    const Sprite& sp = *sprite_;
    const SpriteXform xf = XformOf(transform());
    const Rect r = LocalRect();
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    if (r.w <= 0 || r.h <= 0)
        return;

    // Mirroring the whole picture: mirror the local rectangle about the pivot and each piece.
    auto piece = [&](int sx, int sy, int sw, int sh, float a0, float b0, float a1, float b1) {
        // Negating both ends also swaps them, which keeps a0 below a1: with the pivot a quarter
        // along a width of 4, -1..3 becomes -3..1.
        if (flipX) {
            const float t = -a0;
            a0 = -a1;
            a1 = t;
        }
        if (flipY) {
            const float t = -b0;
            b0 = -b1;
            b1 = t;
        }
        DrawSpritePiece(ctx, sp, sx, sy, sw, sh, a0, b0, a1, b1, xf, color, flipX, flipY);
    };

    if (drawMode == DrawMode::Simple) {
        piece(sp.x, sp.y, sp.w, sp.h, x0, y0, x1, y1);
        return;
    }
    if (drawMode == DrawMode::Sliced) {
        const float ppu = sp.pixelsPerUnit;
        float bl = sp.borderLeft / ppu, br = sp.borderRight / ppu;
        float bb = sp.borderBottom / ppu, bt = sp.borderTop / ppu;
        // Borders wider than the drawn size shrink in proportion.
        if (bl + br > r.w && bl + br > 0) {
            // Two borders of 0.25 on a width of 0.4 give k = 0.8, so each is drawn 0.2 wide and
            // the middle column vanishes. The source borders keep their full pixels and are
            // squeezed.
            const float k = r.w / (bl + br);
            bl *= k;
            br *= k;
        }
        if (bb + bt > r.h && bb + bt > 0) {
            const float k = r.h / (bb + bt);
            bb *= k;
            bt *= k;
        }
        const float xs[4] = {x0, x0 + bl, x1 - br, x1};
        // Must run downwards like the texture rows in sys, so that row 0 pairs the top border's
        // pixels with the top edge.
        const float ys[4] = {y1, y1 - bt, y0 + bb, y0};  // top to bottom (texture rows)
        const int sxs[4] = {sp.x, sp.x + sp.borderLeft, sp.x + sp.w - sp.borderRight, sp.x + sp.w};
        const int sys[4] = {sp.y, sp.y + sp.borderTop, sp.y + sp.h - sp.borderBottom, sp.y + sp.h};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                // Skips pieces of no size, such as those of a border of 0 or a middle squeezed out
                // by the borders.
                if (xs[col + 1] - xs[col] <= 0 || ys[row] - ys[row + 1] <= 0)
                    continue;
                piece(sxs[col], sys[row], sxs[col + 1] - sxs[col], sys[row + 1] - sys[row], xs[col],
                      ys[row + 1], xs[col + 1], ys[row]);
            }
        }
        return;
    }
    // Tiled: whole tiles from the bottom-left corner, the last row and column cut.
    const float tw = sp.WorldWidth(), th = sp.WorldHeight();
    if (tw <= 0 || th <= 0)
        return;
    // The small subtraction absorbs rounding: a ratio of 3.00001 gives 3 tiles, not a fourth of
    // almost no width.
    const int cols = static_cast<int>(std::ceil(r.w / tw - 1e-4f));
    const int rows = static_cast<int>(std::ceil(r.h / th - 1e-4f));
    // A pathological size would flood the renderer; beyond this many tiles, draw stretched.
    if (static_cast<long>(cols) * rows > 20000) {
        piece(sp.x, sp.y, sp.w, sp.h, x0, y0, x1, y1);
        return;
    }
    const Rect view = ctx.worldRect;
    const bool axisAligned = std::fabs(std::fmod(xf.rotation, 360.0f)) < 1e-3f;
    for (int j = 0; j < rows; ++j) {
        const float b0 = y0 + j * th, b1 = std::min(y1, b0 + th);
        const float fy = (b1 - b0) / th;
        const int sh = std::max(1, static_cast<int>(std::lround(sp.h * fy)));
        for (int i = 0; i < cols; ++i) {
            const float a0 = x0 + i * tw, a1 = std::min(x1, a0 + tw);
            // The test uses the tile's unmirrored place, so with a flip it would drop tiles that
            // are in view; flipped or rotated sprites draw all their tiles.
            if (axisAligned && !flipX && !flipY) {
                const Rect tile = TransformedBounds(a0, b0, a1, b1, xf);
                if (!tile.Overlaps(view))
                    continue;
            }
            const float fx = (a1 - a0) / tw;
            const int sw = std::max(1, static_cast<int>(std::lround(sp.w * fx)));
            // A cut tile shows the picture's lower left part. Texture rows count downwards, so the
            // source starts sh rows above the picture's bottom: at half height, 32 of 64 rows,
            // from sp.y + 32.
            piece(sp.x, sp.y + sp.h - sh, sw, sh, a0, b0, a1, b1);
        }
    }
}

}  // namespace hf

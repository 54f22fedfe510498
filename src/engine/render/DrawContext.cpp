/*
 * Draws rectangular pieces of sprites through SDL and caches resized or turned copies so the
 * software renderer need not redo that work on each draw. DrawSpritePiece picks the cheapest
 * route: a blit straight into the screen surface, a copy of a cached texture, or a stretch or
 * rotation by the renderer. A cache call that returns null makes it fall through to the next
 * route. The cache stamps entries with a frame counter on each hit, and EndFrame advances that
 * counter and evicts by age, then by total pixels.
 */
#include "engine/render/DrawContext.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>

namespace hf {

// Scales, then rotates, then translates the four corners and takes their extremes. A square from
// -1 to 1 turned by 45 degrees yields about -1.414 to 1.414 on both axes.
Rect TransformedBounds(float x0, float y0, float x1, float y1, const SpriteXform& xf) {
    const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (Vec2 c : corners) {
        Vec2 w = xf.position + Vec2{c.x * xf.scale.x, c.y * xf.scale.y}.Rotated(xf.rotation);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y)};
    }
    return Rect::FromMinMax(lo, hi);
}

void DrawSpritePiece(const DrawContext& ctx, const Sprite& sprite, int sx, int sy, int sw, int sh,
                     float x0, float y0, float x1, float y1, const SpriteXform& xf, Color color,
                     bool flipX, bool flipY, PieceBlend blend) {
    if (sw <= 0 || sh <= 0 || !sprite.texture)
        return;
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    if (blend == PieceBlend::Additive) {
        mode = SDL_BLENDMODE_ADD;
    } else if (sprite.opaque && color.A8() == 255) {
        // With no transparency in the sprite or the colour, the pixels can overwrite the target
        // without blending.
        mode = SDL_BLENDMODE_NONE;
    }
    // Tint, alpha and blend mode are state stored on the texture, which other draws share, so they
    // are set before each use. The mode is captured by reference, so the later switch for rotated
    // pieces takes effect here.
    auto prepare = [&](SDL_Texture* t) {
        SDL_SetTextureColorMod(t, color.R8(), color.G8(), color.B8());
        SDL_SetTextureAlphaMod(t, color.A8());
        SDL_SetTextureBlendMode(t, mode);
    };
    SDL_Texture* tex = sprite.texture.get();
    SDL_Rect src{sx, sy, sw, sh};
    // A negative scale mirrors the picture.
    bool fx = flipX != (xf.scale.x < 0);
    // The requested flip and a mirroring scale cancel each other out.
    bool fy = flipY != (xf.scale.y < 0);
    const float ax = std::fabs(xf.scale.x), ay = std::fabs(xf.scale.y);
    // Moves the mirroring out of the scale and into the range: 0 to 2 at scale -1 becomes -2 to 0
    // at scale 1. The ends swap so that x0 stays the smaller one.
    if (xf.scale.x < 0) {
        const float t = -x0;
        x0 = -x1;
        x1 = t;
    }
    if (xf.scale.y < 0) {
        const float t = -y0;
        y0 = -y1;
        y1 = t;
    }
    int flip = SDL_FLIP_NONE;
    if (fx)
        flip |= SDL_FLIP_HORIZONTAL;
    if (fy)
        flip |= SDL_FLIP_VERTICAL;
    // Full turns count as unrotated, so 720 degrees also takes the axis-aligned path.
    const float rot = std::fmod(xf.rotation, 360.0f);
    if (std::fabs(rot) < 1e-3f) {
        // Axis aligned: round both edges so neighbouring pieces meet without seams.
        const Vec2 a = ctx.view.WorldToScreen(xf.position + Vec2{x0 * ax, y1 * ay});
        // Screen y runs down, so a, built from y1, is the top-left corner and b, built from y0,
        // the bottom-right.
        const Vec2 b = ctx.view.WorldToScreen(xf.position + Vec2{x1 * ax, y0 * ay});
        const int l = static_cast<int>(std::lround(a.x)), t = static_cast<int>(std::lround(a.y));
        const int r = static_cast<int>(std::lround(b.x)), bo = static_cast<int>(std::lround(b.y));
        // Pieces that round to less than one pixel are not drawn.
        if (r <= l || bo <= t)
            return;
        const SDL_Rect dst{l, t, r - l, bo - t};
        // Untinted, unmirrored sprites go straight into the software screen surface.
        if (ctx.directTarget && ctx.scaled && flip == SDL_FLIP_NONE && blend == PieceBlend::Alpha &&
            color.R8() == 255 && color.G8() == 255 && color.B8() == 255 && color.A8() == 255) {
            if (SDL_Surface* surf = ctx.scaled->GetSurface(sprite, sx, sy, sw, sh, dst.w, dst.h)) {
                // Whatever the renderer still holds must land first.
                SDL_RenderFlush(ctx.renderer);
                // The blit bypasses the renderer and its clipping, so the clip is set on the
                // surface itself. SDL writes the clipped rectangle back into its destination
                // argument, hence the copy of dst.
                SDL_SetClipRect(ctx.directTarget, &ctx.directClip);
                SDL_Rect out = dst;
                SDL_BlitSurface(surf, nullptr, ctx.directTarget, &out);
                return;
            }
        }
        // At the original size the sprite's own texture serves as it is. Otherwise the source
        // becomes the whole resized copy; if there is none, the renderer stretches the original.
        if (ctx.scaled && (dst.w != sw || dst.h != sh)) {
            if (SDL_Texture* copy = ctx.scaled->Get(sprite, sx, sy, sw, sh, dst.w, dst.h)) {
                tex = copy;
                src = SDL_Rect{0, 0, dst.w, dst.h};
            }
        }
        prepare(tex);
        if (flip == SDL_FLIP_NONE) {
            SDL_RenderCopy(ctx.renderer, tex, &src, &dst);
        } else {
            SDL_RenderCopyEx(ctx.renderer, tex, &src, &dst, 0.0, nullptr,
                             static_cast<SDL_RendererFlip>(flip));
        }
        return;
    }
    const float ppu = ctx.view.PixelsPerUnit();
    // SDL turns a picture about the centre of its destination when no pivot is given, so only the
    // centre is rotated here and an upright rectangle is laid around it.
    const Vec2 localCenter{(x0 + x1) * 0.5f * ax, (y0 + y1) * 0.5f * ay};
    const Vec2 c = ctx.view.WorldToScreen(xf.position + localCenter.Rotated(xf.rotation));
    const float w = (x1 - x0) * ax * ppu, h = (y1 - y0) * ay * ppu;
    const SDL_FRect dst{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
    // Rotated pieces always blend: their corners are transparent.
    if (mode == SDL_BLENDMODE_NONE)
        mode = SDL_BLENDMODE_BLEND;
    if (ctx.scaled) {
        // The software renderer turns a picture on every draw; a turned copy (to the nearest
        // degree) is drawn as a plain copy instead.
        const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
        // A rotation of 30.4 gives -30, which GetRotated wraps to 330.
        const int deg = static_cast<int>(std::lround(-xf.rotation));
        int tw = 0, th = 0;
        if (SDL_Texture* turned =
                ctx.scaled->GetRotated(sprite, sx, sy, sw, sh, iw, ih, deg, flip, &tw, &th)) {
            prepare(turned);
            // The turned copy is larger than w x h, since it holds the rotated corners and a
            // margin; centring it on c puts the picture in the right place.
            const SDL_Rect out{static_cast<int>(std::lround(c.x - tw * 0.5f)),
                               static_cast<int>(std::lround(c.y - th * 0.5f)), tw, th};
            SDL_RenderCopy(ctx.renderer, turned, nullptr, &out);
            return;
        }
    }
    prepare(tex);
    // SDL angles run clockwise on a y-down screen; ours run counter-clockwise with y up.
    SDL_RenderCopyExF(ctx.renderer, tex, &src, &dst, -static_cast<double>(xf.rotation), nullptr,
                      static_cast<SDL_RendererFlip>(flip));
}

ScaledSpriteCache::ScaledSpriteCache(SDL_Renderer* r) : renderer(r) {}

// The textures belong to the renderer, so the cache has to be destroyed before the renderer is.
ScaledSpriteCache::~ScaledSpriteCache() {
    for (auto& [k, e] : entries)
        Release(e);
}

// Mixes the image address with the numeric fields in turn, so the same image at another size,
// angle, flip or kind normally lands elsewhere.
std::size_t ScaledSpriteCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<const void*>()(k.image);
    for (int v : {k.sx, k.sy, k.sw, k.sh, k.w, k.h, k.degrees, k.flip, k.kind})
        h = h * 1000003u ^ static_cast<std::size_t>(v);
    return h;
}

ScaledSpriteCache::Entry* ScaledSpriteCache::Find(const Key& k) {
    auto it = entries.find(k);
    if (it == entries.end())
        return nullptr;
    // The stamp protects the entry from the age limit in EndFrame.
    it->second.lastUsed = frame;
    return &it->second;
}

// Frees what the entry owns and clears the pointers, so a second call does nothing. The caller
// adjusts the pixel total and erases the entry.
void ScaledSpriteCache::Release(Entry& e) {
    if (e.texture)
        SDL_DestroyTexture(e.texture);
    if (e.surface)
        SDL_FreeSurface(e.surface);
    e.texture = nullptr;
    e.surface = nullptr;
}

namespace {
// The source rectangle of img stretched to w x h (linear), in ARGB8888; null on failure.
SDL_Surface* Stretched(const Image& img, int sx, int sy, int sw, int sh, int w, int h) {
    // Wraps the image's memory without copying it; the cast is there because SDL takes a non-const
    // pointer, and the surface is only read.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Rgba8*>(img.Pixels().data()),
                                                           img.Width(), img.Height(), 32,
                                                           img.Width() * 4, SDL_PIXELFORMAT_RGBA32);
    // The linear stretch requires both surfaces to share one 32-bit format, so the conversion to
    // ARGB8888 comes as a separate step.
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* native = nullptr;
    if (from && to) {
        const SDL_Rect srect{sx, sy, sw, sh};
        SDL_Rect drect{0, 0, w, h};
        const int rc = (sw == w && sh == h) ? SDL_BlitSurface(from, &srect, to, &drect)
                                            : SDL_SoftStretchLinear(from, &srect, to, &drect);
        // Drawn in the software renderer's own format, so blits need no conversion.
        if (rc == 0)
            native = SDL_ConvertSurfaceFormat(to, SDL_PIXELFORMAT_ARGB8888, 0);
    }
    // Both temporaries are freed on success and failure alike; freeing the wrapper leaves the
    // image's pixels alone.
    if (from)
        SDL_FreeSurface(from);
    if (to)
        SDL_FreeSurface(to);
    return native;
}
}  // namespace

SDL_Texture* ScaledSpriteCache::Get(const Sprite& sprite, int sx, int sy, int sw, int sh, int w,
                                    int h) {
    // Beyond this, a copy costs more memory than the stretch costs time.
    constexpr int MAX_SIDE = 2048;
    // Null tells the caller to draw from the original texture instead.
    if (!sprite.pixels || w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE)
        return nullptr;
    // Degrees -1 marks an upright copy; GetRotated stores 0 to 359, so the two cannot share an
    // entry. The last field is 0 for textures and 1 for surfaces.
    const Key key{sprite.pixels.get(), sx, sy, sw, sh, w, h, -1, 0, 0};
    if (Entry* e = Find(key))
        return e->texture;
    SDL_Surface* native = Stretched(*sprite.pixels, sx, sy, sw, sh, w, h);
    if (!native)
        return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, native);
    SDL_FreeSurface(native);
    if (!tex)
        return nullptr;
    Entry e;
    e.texture = tex;
    e.texW = w;
    e.texH = h;
    e.lastUsed = frame;
    // The key holds only the image's address. Sharing ownership of the pixels keeps that address
    // from being reused by another image while the entry exists.
    e.keepAlive = sprite.pixels;
    entries.emplace(key, std::move(e));
    // Must match the texW * texH that EndFrame subtracts on eviction.
    pixels += static_cast<std::size_t>(w) * h;
    return tex;
}

SDL_Surface* ScaledSpriteCache::GetSurface(const Sprite& sprite, int sx, int sy, int sw, int sh,
                                           int w, int h) {
    constexpr int MAX_SIDE = 2048;
    if (!sprite.pixels || w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE)
        return nullptr;
    // The same picture may be cached both as a texture and as a surface; the final 1 keeps this
    // entry apart from the one Get makes.
    const Key key{sprite.pixels.get(), sx, sy, sw, sh, w, h, -1, 0, 1};
    if (Entry* e = Find(key))
        return e->surface;
    SDL_Surface* surf = Stretched(*sprite.pixels, sx, sy, sw, sh, w, h);
    if (!surf)
        return nullptr;
    // The blend mode is fixed per entry, as the caller blits without setting one.
    SDL_SetSurfaceBlendMode(surf, sprite.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceRLE(surf, 1);
    Entry e;
    e.surface = surf;
    e.texW = w;
    e.texH = h;
    e.lastUsed = frame;
    e.keepAlive = sprite.pixels;
    entries.emplace(key, std::move(e));
    pixels += static_cast<std::size_t>(w) * h;
    return surf;
}

SDL_Texture* ScaledSpriteCache::GetRotated(const Sprite& sprite, int sx, int sy, int sw, int sh,
                                           int w, int h, int degrees, int flip, int* outW,
                                           int* outH) {
    // The limit applies to the upright size; at 45 degrees a 1024 x 1024 picture needs a target of
    // 1451 x 1451.
    constexpr int MAX_SIDE = 1024;
    if (!sprite.pixels || w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE)
        return nullptr;
    // C++ remainders keep the sign, so the second step brings negatives into 0 to 359: -30 becomes
    // 330.
    degrees = ((degrees % 360) + 360) % 360;
    const Key key{sprite.pixels.get(), sx, sy, sw, sh, w, h, degrees, flip, 0};
    if (Entry* e = Find(key)) {
        *outW = e->texW;
        *outH = e->texH;
        return e->texture;
    }
    // The source at its drawn size first, then turned into a target texture by the renderer.
    SDL_Texture* upright = (w == sw && h == sh) ? nullptr : Get(sprite, sx, sy, sw, sh, w, h);
    // Without a resized copy, because the size already matches or Get failed, the original texture
    // is used and the turning draw does any stretching.
    SDL_Texture* from = upright ? upright : sprite.texture.get();
    const SDL_Rect src = upright ? SDL_Rect{0, 0, w, h} : SDL_Rect{sx, sy, sw, sh};
    const double rad = degrees * 3.14159265358979 / 180.0;
    const double c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    // (The tolerance keeps cos 90 = 6e-17 from adding a pixel.)
    const int tw = static_cast<int>(std::ceil(w * c + h * s - 1e-6)) + 2;
    // Size of the turned bounding box plus one pixel of transparent margin on each side. For 100 x
    // 50 at 90 degrees the target is 52 x 102.
    const int th = static_cast<int>(std::ceil(w * s + h * c - 1e-6)) + 2;
    SDL_Texture* tex =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
    if (!tex)
        return nullptr;
    // Drawing into the copy must leave the caller's target and clipping as they were.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    const bool clipped = SDL_RenderIsClipEnabled(renderer);
    SDL_Rect clip;
    SDL_RenderGetClipRect(renderer, &clip);
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);
    SDL_BlendMode drawMode;
    SDL_GetRenderDrawBlendMode(renderer, &drawMode);
    // A new target texture has undefined contents, so it is cleared to fully transparent before
    // the picture goes in.
    SDL_SetRenderTarget(renderer, tex);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    // The source may still carry the tint of an earlier draw. Resetting it keeps the copy neutral,
    // so one entry serves every colour; the caller tints the result.
    SDL_SetTextureColorMod(from, 255, 255, 255);
    SDL_SetTextureAlphaMod(from, 255);
    // Without blending, the source's alpha is written into the copy unchanged.
    SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
    // Centred before turning, so it may start outside the target: 100 x 50 in 52 x 102 sits at
    // (-24, 26), and the quarter turn brings it inside.
    const SDL_Rect dst{(tw - w) / 2, (th - h) / 2, w, h};
    SDL_RenderCopyEx(renderer, from, &src, &dst, degrees, nullptr,
                     static_cast<SDL_RendererFlip>(flip));
    SDL_SetRenderTarget(renderer, previous);
    // Clipping is restored only after the switch back, so that it applies to the caller's target;
    // null turns it off.
    SDL_RenderSetClipRect(renderer, clipped ? &clip : nullptr);
    SDL_SetRenderDrawColor(renderer, r, g, b, a);
    SDL_SetRenderDrawBlendMode(renderer, drawMode);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    Entry e;
    e.texture = tex;
    e.texW = tw;
    e.texH = th;
    e.lastUsed = frame;
    e.keepAlive = sprite.pixels;
    entries.emplace(key, std::move(e));
    pixels += static_cast<std::size_t>(tw) * th;
    *outW = tw;
    *outH = th;
    return tex;
}

// Meant to run once per frame, since the age limit counts these calls. Pointers obtained from the
// cache may be gone afterwards.
void ScaledSpriteCache::EndFrame() {
    ++frame;
    // Keep copies used within the last second or so, and at most 16 M pixels of them.
    constexpr std::uint64_t KEEP_FRAMES = 60;
    constexpr std::size_t MAX_PIXELS = 16u << 20;
    for (auto it = entries.begin(); it != entries.end();) {
        // Adding on the left avoids unsigned wrap-around during the first 60 frames. At frame 100
        // an entry last used at 39 goes and one used at 40 stays.
        if (it->second.lastUsed + KEEP_FRAMES < frame) {
            pixels -= static_cast<std::size_t>(it->second.texW) * it->second.texH;
            Release(it->second);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    // The budget equals four copies of 2048 x 2048.
    if (pixels <= MAX_PIXELS)
        return;
    // Over the budget: drop the least recently used until it fits.
    std::vector<std::pair<std::uint64_t, Key>> order;
    // Keys are copied out because the map is changed while this list is walked.
    order.reserve(entries.size());
    for (const auto& [k, e] : entries)
        order.emplace_back(e.lastUsed, k);
    // Entries last used in the same frame are evicted in no particular order.
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [used, k] : order) {
        if (pixels <= MAX_PIXELS)
            break;
        // Each key is listed once and only removed here, so the lookup always finds its entry.
        auto it = entries.find(k);
        pixels -= static_cast<std::size_t>(it->second.texW) * it->second.texH;
        Release(it->second);
        entries.erase(it);
    }
}

}  // namespace hf

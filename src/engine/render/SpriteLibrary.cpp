/*
 * Turns a folder of pictures into shared sprites, reading a file only when a lookup asks for it.
 * The constructor walks the folder and maps lower-case names to paths; Get tries the sprites
 * already made, then those paths, then reads the name as a frame of a sheet. Loading makes one
 * texture and one CPU copy of the pixels, which the whole picture and its grid frames share. Load
 * failures stay in the cache as null sprites, so a broken file is not opened again on later
 * lookups of that name.
 */
#include "engine/render/SpriteLibrary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Strings.h"

namespace hf {

namespace fs = std::filesystem;

namespace {

// The extension may be in any letter case, so "Floor.PNG" counts; the .json sidecars in the same
// folder are passed over.
bool IsPicture(const fs::path& p) {
    const std::string ext = ToLower(p.extension().string());
    return ext == ".png" || ext == ".svg";
}

// Sprites may outlive the library (a component still holding one at shut-down): the renderer
// then frees the texture itself, so the deleter only runs while the library lives.
std::shared_ptr<SDL_Texture> MakeTexture(SDL_Renderer* r, SDL_Surface* s,
                                         const std::shared_ptr<int>& alive) {
    // ARGB8888 is the software renderer's own format: blits need no conversion.
    SDL_Surface* native = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, native ? native : s);
    if (native)
        SDL_FreeSurface(native);
    if (!t)
        return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // The deleter holds only a weak reference: a shared one would keep the token alive, and the
    // check could never tell that the library is gone.
    std::weak_ptr<int> token = alive;
    return {t, [token](SDL_Texture* tex) {
                if (!token.expired())
                    SDL_DestroyTexture(tex);
            }};
}

// Sidecar settings of one picture file.
struct SpriteMeta {
    float pixelsPerUnit = 64.0f;
    float pivotX = 0.5f, pivotY = 0.5f;
    int border[4] = {0, 0, 0, 0};
    int columns = 0, rows = 0;
};

// Without a sidecar the defaults are returned. After a parse or type error, values read before it
// are kept and the others stay at their defaults, so the picture can still be shown.
SpriteMeta ReadMeta(const fs::path& picture) {
    SpriteMeta m;
    fs::path side = picture;
    side.replace_extension(".json");
    std::error_code ec;
    if (!fs::exists(side, ec))
        return m;
    try {
        std::ifstream in(side);
        const auto j = nlohmann::json::parse(in);
        m.pixelsPerUnit = j.value("pixelsPerUnit", m.pixelsPerUnit);
        // World size is pixels divided by this number, so zero or a negative value falls back to
        // 64.
        if (!(m.pixelsPerUnit > 0.0f))
            m.pixelsPerUnit = 64.0f;
        if (j.contains("pivot") && j["pivot"].is_array() && j["pivot"].size() == 2) {
            m.pivotX = j["pivot"][0].get<float>();
            m.pivotY = j["pivot"][1].get<float>();
        }
        if (j.contains("border") && j["border"].is_array() && j["border"].size() == 4) {
            for (int i = 0; i < 4; ++i)
                m.border[i] = std::max(0, j["border"][i].get<int>());
        }
        // A 0 in either place means no grid: LoadFile cuts frames only when both counts are
        // positive.
        if (j.contains("grid") && j["grid"].is_array() && j["grid"].size() == 2) {
            m.columns = std::max(0, j["grid"][0].get<int>());
            m.rows = std::max(0, j["grid"][1].get<int>());
        }
    } catch (const std::exception& e) {
        Log::Warning(fmt::format("SPRITE: bad settings file {}: {}", side.string(), e.what()));
    }
    return m;
}

}  // namespace

SpriteLibrary::SpriteLibrary(SDL_Renderer* r, fs::path dir) : renderer(r), root(std::move(dir)) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        Log::Warning(fmt::format("SPRITE: no sprite folder at {}", root.string()));
        return;
    }
    // Bare names are gathered first and added after the walk, because only then is it known which
    // are unique. With a/tree.png and b/tree.png, "tree" gets no entry and only the full names
    // work.
    std::map<std::string, std::vector<fs::path>> bare;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || !IsPicture(it->path()))
            continue;
        fs::path rel = fs::relative(it->path(), root, ec);
        rel.replace_extension();
        // generic_string gives '/' separators on every platform, which the names and the slash
        // test in Names rely on.
        const std::string key = ToLower(rel.generic_string());
        // A PNG and an SVG of the same name: the first one indexed (sorted below) wins.
        files.emplace(key, it->path());
        bare[ToLower(rel.filename().string())].push_back(it->path());
    }
    for (auto& [name, paths] : bare) {
        if (paths.size() == 1 && !files.count(name))
            files.emplace(name, paths.front());
    }
}

// Members go in reverse order of declaration, so the sprite cache is released while the token
// still lives and its textures are destroyed properly. The renderer must therefore still exist at
// this point.
SpriteLibrary::~SpriteLibrary() = default;

// Nothing is loaded here, so true does not promise that Get will succeed: a file that cannot be
// decoded is still indexed.
bool SpriteLibrary::Contains(std::string_view name) const {
    const std::string key = ToLower(name);
    if (loaded.count(key) && loaded.find(key)->second)
        return true;
    if (files.count(key))
        return true;
    // A grid frame "<sheet>_<n>" is known when its sheet is.
    const auto us = key.rfind('_');
    return us != std::string::npos && files.count(key.substr(0, us)) > 0;
}

std::vector<std::string> SpriteLibrary::Names() const {
    std::set<std::string> out;
    for (const auto& [k, p] : files) {
        // Drops the bare-name aliases: "floor" standing for demo/floor.svg has no slash and its
        // file is not directly in the root, while a picture in the root itself is kept.
        if (k.find('/') != std::string::npos || p.parent_path() == root)
            out.insert(k);
    }
    return {out.begin(), out.end()};
}

SpritePtr SpriteLibrary::Get(std::string_view name, bool quiet) {
    const std::string key = ToLower(name);
    if (auto it = loaded.find(key); it != loaded.end())
        return it->second;
    if (auto it = files.find(key); it != files.end())
        return LoadFile(key, it->second);
    // A frame of a sheet: load the sheet, which registers its frames.
    const auto us = key.rfind('_');
    if (us != std::string::npos) {
        const std::string sheet = key.substr(0, us);
        // A sheet already loaded under this name has registered its frames, so a frame still
        // missing does not exist. Without the check, asking for "walk_99" of an 8-frame sheet
        // would read the file again.
        if (auto it = files.find(sheet); it != files.end() && !loaded.count(sheet)) {
            LoadFile(sheet, it->second);
            if (auto f = loaded.find(key); f != loaded.end())
                return f->second;
        }
    }
    if (quiet)
        return nullptr;
    Log::Warning(fmt::format("SPRITE: no sprite named \"{}\"", std::string(name)));
    // The null entry silences later lookups of this name. A quiet lookup returns before it, so a
    // probe does not suppress the warning of a later normal one.
    loaded.emplace(key, nullptr);
    return nullptr;
}

namespace {
// Copies an RGBA32 surface into an image.
std::shared_ptr<Image> ToImage(SDL_Surface* s) {
    auto img = std::make_shared<Image>(s->w, s->h);
    // Copied row by row because a surface's pitch may be larger than its width times four, while
    // the image's rows are packed.
    for (int y = 0; y < s->h; ++y) {
        std::memcpy(
            &img->Pixels()[static_cast<std::size_t>(y) * s->w],
            static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
            static_cast<std::size_t>(s->w) * 4);
    }
    return img;
}

// The rectangle must lie inside the image. The scan stops at the first pixel whose alpha is not
// 255.
bool IsOpaque(const Image& img, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            if (img.At(x, y).a != 255)
                return false;
        }
    }
    return true;
}
}  // namespace

SpritePtr SpriteLibrary::LoadFile(const std::string& key, const fs::path& file) {
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    if (raw)
        SDL_FreeSurface(raw);
    if (!s) {
        Log::Warning(fmt::format("SPRITE: cannot load {}: {}", file.string(), IMG_GetError()));
        loaded[key] = nullptr;
        return nullptr;
    }
    auto tex = MakeTexture(renderer, s, alive);
    const int tw = s->w, th = s->h;
    // The pixels must be copied before the surface is freed. RGBA32 names the byte order in
    // memory, so the rows can be copied without swapping channels.
    const std::shared_ptr<const Image> pixels = ToImage(s);
    SDL_FreeSurface(s);
    if (!tex) {
        Log::Warning(
            fmt::format("SPRITE: cannot make a texture of {}: {}", file.string(), SDL_GetError()));
        loaded[key] = nullptr;
        return nullptr;
    }
    const SpriteMeta m = ReadMeta(file);
    auto make = [&](std::string n, int x, int y, int w, int h) {
        auto sp = std::make_shared<Sprite>();
        sp->name = std::move(n);
        sp->texture = tex;
        sp->x = x;
        sp->y = y;
        sp->w = w;
        sp->h = h;
        sp->pixelsPerUnit = m.pixelsPerUnit;
        sp->pivotX = m.pivotX;
        sp->pivotY = m.pivotY;
        sp->borderLeft = m.border[0];
        sp->borderBottom = m.border[1];
        sp->borderRight = m.border[2];
        sp->borderTop = m.border[3];
        sp->pixels = pixels;
        // Judged on each frame's own rectangle, so a solid frame is drawn without blending even
        // when others on the sheet have holes.
        sp->opaque = IsOpaque(*pixels, x, y, w, h);
        return sp;
    };
    SpritePtr whole = make(key, 0, 0, tw, th);
    loaded[key] = whole;
    // Also answer to the full name when looked up by a bare name, and vice versa.
    fs::path rel = fs::relative(file, root);
    rel.replace_extension();
    loaded[ToLower(rel.generic_string())] = whole;
    if (m.columns > 0 && m.rows > 0) {
        // Integer division: a 130-pixel sheet with 4 columns gives frames 32 wide, and the last 2
        // pixel columns belong to no frame.
        const int fw = tw / m.columns, fh = th / m.rows;
        int index = 0;
        for (int r = 0; r < m.rows; ++r) {
            for (int c = 0; c < m.columns; ++c, ++index) {
                // Built by append: GCC 12 warns falsely (-Wrestrict) about "_" + std::string.
                std::string suffix("_");
                suffix += std::to_string(index);
                // The index runs on across rows: with 4 columns, row 1, column 2 is frame 6, cut
                // at (2 * fw, fh).
                loaded[key + suffix] = make(key + suffix, c * fw, r * fh, fw, fh);
                const std::string full = ToLower(rel.generic_string()) + suffix;
                loaded[full] = loaded[key + suffix];
            }
        }
    }
    return whole;
}

// An empty image or a failed surface or texture returns null and leaves an existing sprite of that
// name in place.
SpritePtr SpriteLibrary::Add(std::string_view name, const Image& image, float pixelsPerUnit) {
    if (image.Empty())
        return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, image.Width(), image.Height(), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    if (!s)
        return nullptr;
    for (int y = 0; y < image.Height(); ++y) {
        std::memcpy(
            static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
            &image.Pixels()[static_cast<std::size_t>(y) * image.Width()],
            static_cast<std::size_t>(image.Width()) * 4);
    }
    auto tex = MakeTexture(renderer, s, alive);
    SDL_FreeSurface(s);
    if (!tex)
        return nullptr;
    auto sp = std::make_shared<Sprite>();
    sp->name = ToLower(name);
    sp->texture = std::move(tex);
    sp->w = image.Width();
    sp->h = image.Height();
    sp->pixelsPerUnit = pixelsPerUnit > 0.0f ? pixelsPerUnit : 64.0f;
    sp->pixels = std::make_shared<Image>(image);
    sp->opaque = IsOpaque(image, 0, 0, image.Width(), image.Height());
    // Replaces the cache entry only: whoever holds the old sprite keeps it and its texture. It
    // also overrides a null left by an earlier failed lookup.
    loaded[sp->name] = sp;
    return sp;
}

SpritePtr SpriteLibrary::White() {
    // Quiet, since on the first call the name is expected to be absent.
    if (SpritePtr s = Get("$white", true))
        return s;
    return Add("$white", Image(1, 1, Rgba8{255, 255, 255, 255}), 1.0f);
}

}  // namespace hf

// lv::Gfx: the drawing context over the SDL renderer, its fonts, frames and caches; its
// shapes, ramps and layer, text and cached lines are in gfx_shapes.cpp, gfx_ramps.cpp,
// gfx_text.cpp and gfx_text_runs.cpp.
#include <algorithm>

#include "frontend/media/fonts.h"
#include "frontend/media/gfx.h"
#include "frontend/media/gfx_parts.h"
#include "frontend/media/soft_blend.h"
#include "frontend/media/stb_private.h"

namespace lv {

// Ties the drawing context to a renderer and its CPU target, loads the two embedded fonts with
// their unscaled metrics, and handles the upkeep around each frame. begin_frame advances the clock
// the caches share, expires idle text lines and refreshes the scale. release destroys the cached
// textures, so it has to run while the renderer still exists.
bool Gfx::init(SDL_Renderer* r, SDL_Surface* onto) { return init(cpu_target(r, onto)); }

bool Gfx::init(std::shared_ptr<soft::Target> target) {
    target_ = std::move(target);
    renderer = target_ ? target_->renderer() : nullptr;
    const std::pair<const unsigned char*, std::size_t> fonts[2] = {{zk_font_pixel_bin, zk_font_pixel_bin_size},
                                                                   {zk_font_sans_bin, zk_font_sans_bin_size}};
    for (int f = 0; f < 2; ++f) {
        font_data[f].assign(fonts[f].first, fonts[f].first + fonts[f].second);
        Metrics& m = metrics_[f];
        stbtt_fontinfo info;
        m.ok = stbtt_InitFont(&info, font_data[f].data(), 0) != 0;
        if (!m.ok) continue;
        int gap = 0;
        stbtt_GetFontVMetrics(&info, &m.ascent, &m.descent, &gap);
        // Descent is normally negative, so the difference is the full height: 800 and -200 give
        // 1000.
        if (m.ascent - m.descent <= 0) m.ok = false;
        // Printable ASCII, 32 to 126: 'A' (65) lands in advance[33].
        for (int i = 0; i < 95; ++i) {
            int adv = 0, lsb = 0;
            stbtt_GetCodepointHMetrics(&info, 32 + i, &adv, &lsb);
            m.advance[i] = adv;
        }
    }
    return true;
}

bool Gfx::cpu(soft::Draw kind, soft::Output& out) const { return target_ && target_->allows(kind, out); }

void Gfx::release() {
    atlases.clear();
    ramps_.clear();
    masks_.clear();
    fans_.clear();
    drop_text_runs();
    if (layer_) SDL_DestroyTexture(layer_);
    layer_ = nullptr;
    if (target_) target_->release();
    layer_w_ = layer_h_ = 0;
    layer_valid_ = false;
}

// Keeps the layer's texture and only marks its picture stale.
void Gfx::drop_layer() {
    layer_valid_ = false;
    drop_text_runs();
}

void Gfx::update_scale() {
    int w = 0, h = 0;
    if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) == 0) {
        width = w;
        height = h;
    }
    // The tighter side decides, with a floor of 0.5: 1650 x 1440 gives min(1.5, 2) = 1.5. A failed
    // size query leaves the earlier width and height in use.
    scale = std::max(0.5, std::min(width / 1100.0, height / 720.0));
}

void Gfx::begin_frame() {
    ++clock_.frame;
    text_cache_.expire(text_run_idle_frames);
    runs_seen_.expire(text_run_idle_frames);
    update_scale();
}

// Takes the pointer by reference so the owner's copy becomes null and a second call does nothing.
void Gfx::drop_texture(SDL_Texture*& t) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
}

void Gfx::drop_atlas(FontAtlas& a) { drop_texture(a.texture); }

void Gfx::drop_run(TextRun& run) { drop_texture(run.texture); }

}  // namespace lv

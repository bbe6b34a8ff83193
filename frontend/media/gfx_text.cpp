// lv::Gfx's text: glyph atlases, measuring, wrapping, drawing, fitting and button hints.
#include <algorithm>
#include <cmath>

#include "frontend/media/gfx.h"
#include "frontend/media/gfx_parts.h"
#include "frontend/media/soft_blend.h"
#include "frontend/media/stb_private.h"

namespace lv {

namespace {

// Maps a byte to its place in the 95-entry glyph and advance tables. Bytes outside 32..126 become
// '?', index 31, so a multi-byte UTF-8 character shows one '?' per byte.
int glyph_index(unsigned char c) { return (c >= 32 && c <= 126) ? c - 32 : '?' - 32; }

}  // namespace

// Rounds to the nearest whole pixel, but not below 6: 12.5 gives 13, 3 gives 6. Measuring and
// drawing both go through it, so their sizes agree.
std::int32_t text_px(double size) { return std::max(6, int(size + 0.5)); }

// Returns the cached atlas for this font slot and pixel size, building it on first use. An atlas
// that can't be built is cached too, without a texture, so the work isn't repeated at each draw.
FontAtlas& Gfx::font_atlas(std::int32_t font, std::int32_t size) {
    int f = font_slot(font);
    std::pair<std::int32_t, std::int32_t> key{f, std::max(6, size)};
    if (FontAtlas* cached = atlases.find(key)) return *cached;
    FontAtlas a;
    a.px = key.second;
    const Metrics& m = metrics_[f];
    if (m.ok && renderer) {
        const double px = a.px;
        // The height doubles until the bitmap has about 140 px² of area, up to 65536 rows. At 100
        // px that asks for 1,400,000 pixels; 1024 rows give 1,048,576, so 2048 are used.
        int h = 1024;
        while (1024.0 * h < px * px * 140 && h < (1 << 16)) h *= 2;
        // This stays the packing height even though the texture is cropped below: the packer's t
        // coordinates are fractions of it, and draw_text multiplies by it to get texel rows.
        a.height = h;
        std::vector<unsigned char> bitmap(std::size_t(atlas_width) * h, 0);
        stbtt_pack_context spc;
        if (stbtt_PackBegin(&spc, bitmap.data(), atlas_width, h, 0, 1, nullptr)) {
            stbtt_PackSetOversampling(&spc, f == 0 ? 1 : 2, 1);
            stbtt_pack_range range{};
            range.font_size = float(a.px);
            range.first_unicode_codepoint_in_range = 32;
            range.num_chars = 95;
            // The cast needs PackedGlyph to have the layout of stbtt_packedchar, with room for the
            // 95 glyphs asked for above.
            range.chardata_for_range = reinterpret_cast<stbtt_packedchar*>(a.glyphs.data());
            stbtt_PackFontRanges(&spc, font_data[f].data(), 0, &range, 1);
            stbtt_PackEnd(&spc);
        }
        float sc = float(a.px) / float(m.ascent - m.descent);
        a.ascent = m.ascent * sc;
        // Only the rows that hold glyphs become texture memory.
        int rows = 1;
        // Starting from 1 keeps the texture height valid even if no glyph has ink; the clamp to h
        // keeps the reads of the bitmap in range.
        for (const PackedGlyph& g : a.glyphs) rows = std::max(rows, int(g.y1) + 1);
        rows = std::min(rows, h);
        std::vector<u32> texels(std::size_t(atlas_width) * rows);
        // Texels are white with the coverage as alpha, so one atlas serves every text colour
        // through the texture's colour and alpha mods.
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = u32(bitmap[i]) << 24 | 0xFFFFFFu;
        a.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, atlas_width, rows);
        if (a.texture) {
            SDL_UpdateTexture(a.texture, nullptr, texels.data(), atlas_width * 4);
            SDL_SetTextureBlendMode(a.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(a.texture, f == 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
            a.bytes = std::size_t(atlas_width) * rows * 4;
            // Only a software target keeps the coverage; without it draw_text_run declines and the
            // glyphs are copied one by one.
            if (target_->software())
                a.coverage.assign(bitmap.begin(), bitmap.begin() + std::ptrdiff_t(atlas_width) * rows);
        }
    }
    // The atlases of the frame being drawn always stay.
    atlases.make_room(a.bytes, atlas_budget);
    // Taken before the move, so the size charged to the cache doesn't depend on what the move
    // leaves in a.
    const std::size_t bytes = a.bytes;
    return atlases.insert(key, std::move(a), bytes);
}

std::size_t Gfx::atlas_bytes() const { return atlases.bytes(); }

double Gfx::text_width(std::int32_t font, double size, const std::string& text, double spacing) {
    if (text.empty()) return 0;
    // Same arithmetic as the packer's advances, so no atlas is needed to measure.
    const Metrics& m = metrics_[font_slot(font)];
    double w = 0;
    if (m.ok) {
        float sc = float(text_px(size)) / float(m.ascent - m.descent);
        for (unsigned char c : text) w += double(sc * float(m.advance[glyph_index(c)]));
    }
    // Spacing counts between characters only: three characters at spacing 2 add 4. The early
    // return keeps empty text from measuring minus one spacing.
    return w + spacing * double(text.size()) - spacing;
}

// Greedy wrapping: runs of spaces collapse to one, and a blank line between two newlines is kept,
// while a final newline adds no extra line.
std::vector<std::string> Gfx::wrap_text(std::int32_t font, double size, const std::string& text, double max_width) {
    std::vector<std::string> lines;
    std::string line, word;
    auto end_word = [&] {
        if (word.empty()) return;
        std::string candidate = line.empty() ? word : line + " " + word;
        // The test for an empty line lets a word wider than max_width stand alone, unbroken,
        // rather than push an empty line before it.
        if (text_width(font, size, candidate, 0) > max_width && !line.empty()) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (char c : text) {
        if (c == ' ') {
            end_word();
        } else if (c == '\n') {
            end_word();
            lines.push_back(line);
            line.clear();
        } else {
            word += c;
        }
    }
    end_word();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Here y is the top of the line, and align makes x its left edge (0), centre (1) or right edge
// (2). The width is returned even when nothing is drawn, so callers can use it for layout.
double Gfx::draw_text(std::int32_t font, double size, double x, double y, const std::string& text, u32 colour,
                      std::int32_t align, double spacing) {
    FontAtlas& a = font_atlas(font, text_px(size));
    double w = text_width(font, size, text, spacing);
    if (align == 1) x -= w / 2;
    if (align == 2) x -= w;
    if (text_log && !text.empty()) {
        DrawnText d{font, size, x, y, w, text, SDL_RenderIsClipEnabled(renderer) == SDL_TRUE, {}};
        if (d.clipped) SDL_RenderGetClipRect(renderer, &d.clip);
        d.colour = colour;
        text_log->push_back(std::move(d));
    }
    if (!a.texture || text.empty() || !ink) return w;
    bool pixel = font_slot(font) == 0;
    float px = float(x), py = float(y + a.ascent);
    // The pixel font starts on whole pixels, and its quads are aligned to them too, so nearest
    // sampling keeps its glyphs even.
    if (pixel) {
        px = std::floor(px);
        py = std::floor(py);
    }
    const auto* glyphs = reinterpret_cast<const stbtt_packedchar*>(a.glyphs.data());
    glyph_copies_.clear();
    for (unsigned char ch : text) {
        stbtt_aligned_quad q;
        stbtt_GetPackedQuad(glyphs, atlas_width, a.height, glyph_index(ch), &px, &py, &q, pixel ? 1 : 0);
        // Turns the normalised coordinates back into texels; rounding rather than truncating keeps
        // a float error from losing one.
        SDL_Rect src{int(std::lround(q.s0 * atlas_width)), int(std::lround(q.t0 * a.height)),
                     int(std::lround((q.s1 - q.s0) * atlas_width)), int(std::lround((q.t1 - q.t0) * a.height))};
        SDL_FRect dst{q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0};
        if (src.w > 0 && src.h > 0) glyph_copies_.push_back(GlyphCopy{src, dst});
        px += float(spacing);
    }
    SDL_Color c = sdl_colour(colour);
    if (draw_text_run(a, font_slot(font), c)) return w;
    // The mods stay on the shared texture between draws, so each draw sets its own.
    SDL_SetTextureColorMod(a.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(a.texture, c.a);
    SDL_SetTextureBlendMode(a.texture, SDL_BLENDMODE_BLEND);
    for (const GlyphCopy& g : glyph_copies_) SDL_RenderCopyF(renderer, a.texture, &g.src, &g.dst);
    return w;
}

// Shrinks in steps of 1 while the text is too wide, then cuts it if it still doesn't fit. With
// size 15.5 and a floor of 14 it tries 15.5 and 14.5, since 13.5 would pass the floor. A size
// already below the legible minimum is its own floor and is never raised.
FittedText Gfx::fit_text(std::int32_t font, double size, double max_width, const std::string& text, double spacing,
                         double least) {
    const double floor = std::min(size, std::max(legible_size(font), least));
    FittedText out{size, text, false};
    while (out.size - 1 >= floor && text_width(font, out.size, text, spacing) > max_width) out.size -= 1;
    if (text_width(font, out.size, text, spacing) <= max_width) return out;
    out.text = cut_text(font, out.size, text, max_width, spacing);
    out.cut = true;
    return out;
}

// Drops bytes from the end until the text and its dots fit, but keeps at least one, so in a very
// narrow space the result can still exceed max_width.
std::string Gfx::cut_text(std::int32_t font, double size, const std::string& text, double max_width, double spacing) {
    std::string cut = text;
    while (cut.size() > 1 && text_width(font, size, cut + "...", spacing) > max_width) cut.pop_back();
    return cut + "...";
}

double Gfx::draw_fitted(std::int32_t font, double size, double x, double y, const FittedText& fitted, u32 colour,
                        std::int32_t align, double spacing) {
    const std::size_t logged = text_log ? text_log->size() : 0;
    // Half the lost size is added to y to keep shrunken text centred in its original line: 20
    // fitted to 16 moves down 2.
    const double w = draw_text(font, fitted.size, x, y + (size - fitted.size) / 2, fitted.text, colour, align, spacing);
    // draw_text logs nothing for empty text, so the size check keeps the flag off an earlier
    // entry.
    if (text_log && text_log->size() > logged) text_log->back().cut = fitted.cut;
    return w;
}

double Gfx::draw_text_fit(std::int32_t font, double size, double x, double y, double max_width, const std::string& text,
                          u32 colour, std::int32_t align, double spacing) {
    return draw_fitted(font, size, x, y, fit_text(font, size, max_width, text, spacing), colour, align, spacing);
}

// Draws a key or pad button, then its caption, and returns the advance to the next hint, including
// a trailing gap of c. With c = 20 and a round button that is 25 + 7 + caption width + 20.
double Gfx::draw_button_hint(double x, double y, double c, const std::string& label, const std::string& caption,
                             const Theme& theme, bool from_pad) {
    double lw = text_width(1, 0.8 * c, label, 0);
    // The minimum width makes a short label's key square: a label 0.4c wide would need 1.1c and
    // gets 1.25c, the key's height.
    double kw = std::max(0.7 * c + lw, 1.25 * c);
    double gw;
    if (from_pad && label.size() == 1) {
        // The colours here carry no alpha, so that 242 can be OR'ed in when the circle is filled.
        // Other single-character labels keep the theme's text colour.
        u32 rgb = theme.text & 0xFFFFFFu;
        switch (label[0]) {
        case 'A': rgb = rgba(0x5FD35F, 0); break;
        case 'B': rgb = rgba(0xFF5050, 0); break;
        case 'X': rgb = rgba(0x4FA3FF, 0); break;
        case 'Y': rgb = rgba(0xFFD23A, 0); break;
        default: break;
        }
        fill_circle(x + 0.62 * c, y + 0.62 * c, 0.62 * c, rgb | 242u << 24);
        draw_text(1, 0.85 * c, x + 0.62 * c, y + 0.12 * c, label, rgba(0x101010, 255), 1, 0);
        gw = 1.25 * c;
    } else {
        fill_round_rect(x, y, kw, 1.25 * c, 0.25 * c, (theme.text & 0xFFFFFFu) | 229u << 24);
        draw_text(1, 0.8 * c, x + kw / 2, y + 0.2 * c, label, rgba(0x101010, 255), 1, 0);
        gw = kw;
    }
    double cw = draw_text(1, c, x + gw + 0.35 * c, y + 0.05 * c, caption, theme.text, 0, 0);
    return gw + 0.35 * c + cw + c;
}

}  // namespace lv

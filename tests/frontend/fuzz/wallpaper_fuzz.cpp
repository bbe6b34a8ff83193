// Fuzz target for the wallpaper: the input is a picture file's bytes, written
// to a file and loaded through lv::VideoOut::wallpaper_for on a software
// renderer. A refusal gives a reason and no texture; a texture gives none,
// fits the limits, draws, and is kept until the path changes.
#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "host/process.h"
#include "frontend/files.h"
#include "frontend/media/video.h"
#include "tests/common/crafted_png.h"

namespace {
// Process-wide state: LLVMFuzzerInitialize fills these before the first input and each
// LLVMFuzzerTestOneInput call uses them. The renderer draws into surface's pixels, so surface has
// to live as long as it does.
std::string dir;
SDL_Surface* surface = nullptr;
SDL_Renderer* renderer = nullptr;
lv::VideoOut* video = nullptr;
// Counts the inputs; its parity picks the file name, so two inputs in a row never share a path.
int turn = 0;

// Runs through std::atexit. Registration comes after dir was constructed, so the handler runs
// before dir is destroyed and can still read it.
void remove_dir() { std::filesystem::remove_all(dir); }

// Aborts on any failure, because a short file would test bytes other than the input. An empty
// vector leaves an empty file and skips fwrite, as data() may then be null.
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    // Buffered bytes may reach the disk only here, so a full disk can show up first as a failed
    // close.
    if (std::fclose(f) != 0) std::abort();
}

// A patterned picture of the given kind, through libpng's writer.
std::vector<unsigned char> seed_png(int w, int h, int type, int depth, bool interlaced) {
    // Static because the write callback is a plain function pointer, so its lambda can capture
    // nothing. It still holds the previous picture on the next call, hence the clear; the return
    // hands out a copy.
    static std::vector<unsigned char> out;
    out.clear();
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(
        p, nullptr, [](png_structp, png_bytep d, png_size_t n) { out.insert(out.end(), d, d + n); },
        [](png_structp) {});
    png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The tables hold 16 entries and 1 << depth of them are written, so a palette picture needs a
    // depth of 4 or less.
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_color pal[16];
        png_byte alpha[16];
        for (int k = 0; k < 16; ++k) {
            pal[k] = {png_byte(k * 16), png_byte(255 - k * 16), png_byte(k * 5)};
            // Alpha runs from 0 to 15 * 17 = 255, so the palette holds clear, translucent and
            // opaque entries.
            alpha[k] = png_byte(k * 17);
        }
        png_set_PLTE(p, info, pal, 1 << depth);
        png_set_tRNS(p, info, alpha, 1 << depth, nullptr);
    }
    png_write_info(p, info);
    // Rows are packed: 13 pixels at 4 bits are 52 bits, so 7 bytes with half a byte spare.
    const std::size_t row_bytes = png_get_rowbytes(p, info);
    std::vector<png_byte> pixels(row_bytes * std::size_t(h));
    // The second term adds 11 for each row. With 7-byte rows, byte 7 opens row 1 and gets 7 * 37 +
    // 11 = 270, which wraps to 14.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = png_byte(i * 37 + i / row_bytes * 11);
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rows[std::size_t(y)] = pixels.data() + std::size_t(y) * row_bytes;
    // Takes all rows at once, since an Adam7 picture is written in several passes over the same
    // rows.
    png_write_image(p, rows.data());
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

// A patterned JPEG of 1, 3 or 4 (CMYK) components through libjpeg's writer.
std::vector<unsigned char> seed_jpeg(int w, int h, int components, int h_factor, int v_factor, bool progressive) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // Must be set before jpeg_create_compress, which already reports its errors through it.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the memory itself and leaves it to the
    // caller, hence the std::free below.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // Picks its defaults from in_color_space, so that must be set first; the calls below then
    // change those defaults and would be undone if they came earlier.
    jpeg_set_defaults(&c);
    // Without this, CMYK input would be stored as plain CMYK; YCCK makes the decoder convert the
    // colours back as well.
    if (components == 4) jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, 80, TRUE);
    // Only the first component's factors change; the others keep libjpeg's defaults. With 2 x 2 on
    // a three-component picture, chroma has half the resolution both ways.
    c.comp_info[0].h_samp_factor = h_factor;
    c.comp_info[0].v_samp_factor = v_factor;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(std::size_t(w) * components);
    // libjpeg advances next_scanline itself, and jpeg_finish_compress needs all image_height rows
    // to have been written.
    while (c.next_scanline < c.image_height) {
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = (unsigned char)(x * 3 + c.next_scanline * 5);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // mem and size are final only after jpeg_finish_compress, so the copy waits for it.
    std::vector<unsigned char> v(mem, mem + size);
    std::free(mem);
    return v;
}

// The folder must exist already: nothing here creates it, and write_bytes aborts when it cannot
// open a file.
void write_seeds(const std::string& to) {
    std::vector<std::uint32_t> px(40 * 30);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint32_t(i * 0x010203u);
    lv::write_png_rgb(to + "/own.png", px.data(), 40, 30, 40);
    write_bytes(to + "/rgba_interlaced.png", seed_png(17, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, true));
    write_bytes(to + "/palette.png", seed_png(13, 7, PNG_COLOR_TYPE_PALETTE, 4, false));
    write_bytes(to + "/gray16.png", seed_png(9, 5, PNG_COLOR_TYPE_GRAY, 16, false));
    write_bytes(to + "/gray2_interlaced.png", seed_png(11, 6, PNG_COLOR_TYPE_GRAY, 2, true));
    write_bytes(to + "/baseline.jpg", seed_jpeg(24, 16, 3, 2, 2, false));
    write_bytes(to + "/progressive.jpg", seed_jpeg(20, 12, 3, 2, 1, true));
    write_bytes(to + "/gray.jpg", seed_jpeg(16, 8, 1, 1, 1, false));
    write_bytes(to + "/cmyk.jpg", seed_jpeg(8, 8, 4, 1, 1, false));
    // The two inputs that once reached undefined behaviour in the decoder.
    write_bytes(to + "/bad_huffman.jpg", {0xff, 0xd8, 0xff, 0xc4, 0x18, 0x10, 0x00, 0x3d, 0xd9});
    std::vector<unsigned char> idat = seed_png(320, 232, PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
    // Keeps the 8-byte signature and the 25-byte IHDR chunk (length 4, type 4, data 13, CRC 4).
    // The file then ends after the header of an IDAT of length 0, without even its CRC.
    idat.resize(33);
    idat.insert(idat.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
    write_bytes(to + "/empty_idat.png", idat);
    // Compressed text before the rows and a stream going on past them.
    namespace cp = crafted_png;
    const std::string rows = cp::rows(
        12, 5, 3, false, [](std::uint32_t x, std::uint32_t y, int c) { return x * 40 + y * 9 + std::uint32_t(c); });
    // The explicit length 9 keeps both zero bytes, where a plain C string would stop at the first:
    // one ends the keyword, the other is the compression method.
    const std::string tail = cp::head(12, 5, 2) +
                             cp::chunk("zTXt", std::string("Comment\0\0", 9) + cp::zlib_stream({{"text"}})) +
                             cp::idat(cp::zlib_stream({{rows}, {std::string(4096, '\0'), 4}}), 64) + cp::iend();
    write_bytes(to + "/tail.png", std::vector<unsigned char>(tail.begin(), tail.end()));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The process id keeps fuzzers running side by side out of each other's folder.
    dir = (std::filesystem::temp_directory_path() / ("zk_wallpaper_fuzz_" + std::to_string(zkhost::process_id())))
              .string();
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::atexit(remove_dir);
    surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    // A failed surface leaves renderer null too, so one check covers both steps.
    if (!renderer) std::abort();
    video = new lv::VideoOut;
    // ZK_FUZZ_SEED=<folder> writes pictures of each kind the decoders take there, to start a corpus.
    if (std::string seed; zkhost::get_env("ZK_FUZZ_SEED", seed)) write_seeds(seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new name each time: the same path is not read again.
    const std::string path = dir + (++turn % 2 ? "/a.png" : "/b.jpg");
    write_bytes(path, std::vector<unsigned char>(data, data + size));
    lv::DisplaySettings display;
    display.wallpaper = path;
    video->wallpaper_error.clear();
    SDL_Texture* t = video->wallpaper_for(renderer, display);
    // Aborts when texture and reason agree in the wrong way: no texture and no reason, or a
    // texture along with a reason.
    if (!t == video->wallpaper_error.empty()) std::abort();
    if (t) {
        int w = 0, h = 0;
        if (SDL_QueryTexture(t, nullptr, nullptr, &w, &h) != 0 || w <= 0 || h <= 0 || w > lv::wallpaper_max_side ||
            h > lv::wallpaper_max_side)
            std::abort();
        SDL_RenderCopy(renderer, t, nullptr, nullptr);
    }
    // Cleared so that a reason found after the second call must come from that call. For a refused
    // file t is null, so this also checks that the refusal is remembered without being reported
    // again.
    video->wallpaper_error.clear();
    if (video->wallpaper_for(renderer, display) != t || !video->wallpaper_error.empty()) std::abort();
    return 0;
}

// PNG and JPEG decoding for pictures the user picks: libpng and libjpeg-turbo,
// both made for untrusted input. Their errors unwind with longjmp, so each
// step that can fail is a small function that sets its own jump point and
// holds nothing with a destructor; buffers are made between the steps.
#include "frontend/media/picture_decode.h"

#include <png.h>
#include <setjmp.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace lv {

namespace {

// Far more than any real progressive picture has; each scan costs a pass
// over the whole picture.
constexpr int jpeg_max_scans = 100;
// What libjpeg may allocate for a picture within the limits: a progressive
// one keeps every coefficient (about 6 bytes a pixel) at once.
constexpr long jpeg_max_memory = 1L << 30;

const std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool within(const PictureLimits& limits, std::uint64_t w, std::uint64_t h) {
    return w > 0 && h > 0 && w <= std::uint64_t(limits.max_width) && h <= std::uint64_t(limits.max_height) &&
           w * h <= limits.max_pixels;
}

// ---- PNG ----

// What libpng takes in at one read of compressed rows. Inflating gives at most
// about 1032 bytes a byte, so what is left of a read when the last row is
// whole inflates to about a megabyte at most: a few milliseconds.
constexpr std::size_t png_read_size = 1024;

struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    std::size_t allocated;
    png_uint_32 height;  // 0 until the rows are read
    bool past_rows;
};

png_voidp png_allocate(png_structp png, png_alloc_size_t n) {
    static_cast<PngSource*>(png_get_mem_ptr(png))->allocated += n;
    return std::malloc(n);
}
void png_release(png_structp, png_voidp p) { std::free(p); }

// Rows whole: libpng's row counter has passed the last row (of the last pass).
bool png_rows_whole(png_structp png, const PngSource& s) {
    return s.height > 0 && (png_get_current_row_number(png) >= s.height ||
                            png_get_current_pass_number(png) >= PNG_INTERLACE_ADAM7_PASSES);
}

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    // Past the last row libpng would inflate the rest of the stream, however
    // long, to check how it ends, and read on for the chunks' checksums: none
    // of it is needed, so nothing more is read and the rest is ignored.
    if (png_rows_whole(png, *s)) {
        s->past_rows = true;
        png_error(png, "past the rows");
    }
    if (n > s->size - s->at) png_error(png, "truncated");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}

// The header, and the transforms that give 8-bit RGBA as stb_image gave it:
// palettes and transparency keys expanded, 16 bits cut to their high byte, no
// gamma applied. Chunk checksums are not enforced, as they were not before.
bool png_begin(png_structp png, png_infop info, png_uint_32* w, png_uint_32* h) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // Every chunk but the header, palette, transparency and pixels is skipped
    // unread: text and colour profiles are not used, and libpng would inflate
    // each compressed one, up to 8 MB of text from each of a thousand chunks.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_compression_buffer_size(png, png_read_size);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    return png_get_channels(png, info) == 4 && png_get_bit_depth(png, info) == 8 &&
           png_get_rowbytes(png, info) == std::size_t(*w) * 4;
}

// The rows; what follows the last of them is not read (png_read_bytes).
bool png_pixels(png_structp png, png_bytepp rows, const PngSource& source) {
    if (setjmp(png_jmpbuf(png))) return source.past_rows;
    png_read_image(png, rows);
    return true;
}

PictureStatus decode_png(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                         std::vector<std::uint8_t>& rgba, int& width, int& height, PictureCost& cost) {
    PngSource source{data, size, 0, 0, 0, false};
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet, &source,
                                               png_allocate, png_release);
    if (!png) return PictureStatus::damaged;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PictureStatus::damaged;
    }
    png_set_read_fn(png, &source, png_read_bytes);
    png_uint_32 w = 0, h = 0;
    PictureStatus status = PictureStatus::ok;
    if (!png_begin(png, info, &w, &h)) {
        // Past a readable header the file is a picture, as it was to stb_image.
        w = png_get_image_width(png, info);
        h = png_get_image_height(png, info);
        status = w == 0                 ? PictureStatus::not_picture
                 : within(limits, w, h) ? PictureStatus::damaged
                                        : PictureStatus::too_large;
    } else if (!within(limits, w, h)) {
        status = PictureStatus::too_large;
    } else {
        rgba.assign(std::size_t(w) * h * 4, 0);
        std::vector<png_bytep> rows(h);
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + std::size_t(y) * w * 4;
        source.height = h;
        if (png_pixels(png, rows.data(), source)) {
            width = int(w);
            height = int(h);
        } else {
            status = PictureStatus::damaged;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    cost = {source.at, source.allocated};
    return status;
}

// ---- JPEG ----

struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    jmp_buf jump;
};

void jpeg_fail(j_common_ptr c) {
    JpegJob* job = reinterpret_cast<JpegJob*>(reinterpret_cast<char*>(c->err) - offsetof(JpegJob, errors));
    longjmp(job->jump, 1);
}
void jpeg_quiet(j_common_ptr) {}

// Stops a file made of endless scans.
void jpeg_watch(j_common_ptr c) {
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > jpeg_max_scans)
        c->err->error_exit(c);
}

// The header; CMYK pictures come out as CMYK, every other kind as RGBA.
bool jpeg_begin(JpegJob* job, const std::uint8_t* data, std::size_t size) {
    if (setjmp(job->jump)) return false;
    jpeg_create_decompress(&job->cinfo);
    job->cinfo.mem->max_memory_to_use = jpeg_max_memory;
    job->progress.progress_monitor = jpeg_watch;
    job->cinfo.progress = &job->progress;
    jpeg_mem_src(&job->cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return false;
    const J_COLOR_SPACE in = job->cinfo.jpeg_color_space;
    job->cinfo.out_color_space = in == JCS_CMYK || in == JCS_YCCK ? JCS_CMYK : JCS_EXT_RGBA;
    return true;
}

// Rows of 4 bytes a pixel into `rgba`, stride `w` x 4.
bool jpeg_pixels(JpegJob* job, std::uint8_t* rgba, std::size_t stride) {
    if (setjmp(job->jump)) return false;
    jpeg_start_decompress(&job->cinfo);
    if (job->cinfo.output_components != 4) return false;
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = rgba + std::size_t(job->cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) return false;
    }
    return true;
}

// The product of two bytes as a byte, rounded as stb_image rounded it.
std::uint8_t times(unsigned x, unsigned y) {
    const unsigned t = x * y + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

PictureStatus decode_jpeg(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                          std::vector<std::uint8_t>& rgba, int& width, int& height, PictureCost& cost) {
    JpegJob job{};
    job.cinfo.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = jpeg_fail;
    job.errors.output_message = jpeg_quiet;
    PictureStatus status = PictureStatus::ok;
    if (!jpeg_begin(&job, data, size)) {
        const JDIMENSION w = job.cinfo.image_width, h = job.cinfo.image_height;
        status = w == 0                 ? PictureStatus::not_picture
                 : within(limits, w, h) ? PictureStatus::damaged
                                        : PictureStatus::too_large;
    } else if (!within(limits, job.cinfo.image_width, job.cinfo.image_height)) {
        status = PictureStatus::too_large;
    } else {
        const std::size_t w = job.cinfo.image_width, h = job.cinfo.image_height;
        rgba.assign(w * h * 4, 0);
        // Scaling is off: the output has the header's size.
        if (!jpeg_pixels(&job, rgba.data(), w * 4) || job.cinfo.output_width != w || job.cinfo.output_height != h) {
            status = PictureStatus::damaged;
        } else {
            if (job.cinfo.out_color_space == JCS_CMYK)
                // Stored inverted, as Adobe writes them.
                for (std::size_t i = 0; i < rgba.size(); i += 4) {
                    const std::uint8_t k = rgba[i + 3];
                    for (int c = 0; c < 3; ++c) rgba[i + c] = times(rgba[i + c], k);
                    rgba[i + 3] = 0xFF;
                }
            width = int(w);
            height = int(h);
        }
    }
    if (job.cinfo.src) cost.bytes_read = size - job.cinfo.src->bytes_in_buffer;
    jpeg_destroy_decompress(&job.cinfo);
    return status;
}

}  // namespace

PictureStatus decode_picture(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                             std::vector<std::uint8_t>& rgba, int& width, int& height, PictureCost* cost) {
    width = height = 0;
    PictureCost unused;
    PictureCost& took = cost ? *cost : unused;
    took = {};
    if (!data) return PictureStatus::not_picture;
    if (size >= sizeof png_signature && std::memcmp(data, png_signature, sizeof png_signature) == 0)
        return decode_png(data, size, limits, rgba, width, height, took);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        return decode_jpeg(data, size, limits, rgba, width, height, took);
    return PictureStatus::not_picture;
}

}  // namespace lv

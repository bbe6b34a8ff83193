// libzip and zlib behind the archive interface.
#include "board/loader/archive.h"
#include "board/loader/crc32.h"

#include <zip.h>
#include <zlib.h>

#include <new>

// Wraps libzip's reader and zlib's CRC-32 for the ROM-set loader. archive_open hands the stdio
// stream to a libzip source and then to the zip handle, so archive_close releases everything
// through that one handle. Callers walk the indexes below archive_member_count, choose a member by
// its declared name, size and CRC, and pass the index to archive_extract.
struct archive {
    zip_t* zip;
};

archive* archive_open(std::FILE* file) {
    if (!file) return nullptr;
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_filep_create(file, 0, -1, &err);
    if (!src) {
        zip_error_fini(&err);
        // No source took the stream over, so it is closed here to keep the promise that the file
        // is closed on failure too.
        std::fclose(file);
        return nullptr;
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (!z) {
        zip_source_free(src);  // closes the file
        return nullptr;
    }
    auto* a = new (std::nothrow) archive{z};
    if (!a) zip_discard(z);
    return a;
}

void archive_close(archive* a) {
    if (!a) return;
    zip_discard(a->zip);
    delete a;
}

int archive_member_count(archive* a) {
    zip_int64_t n = zip_get_num_entries(a->zip, 0);
    if (n < 0) return 0;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : int(n);
}

bool archive_member_info(archive* a, int index, archive_member* out) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(a->zip, zip_uint64_t(index), 0, &st) != 0) return false;
    const zip_uint64_t need = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
    if ((st.valid & need) != need || !st.name) return false;
    out->name = st.name;
    out->size = st.size;
    out->crc = st.crc;
    size_t len = 0;
    while (st.name[len]) ++len;
    out->is_folder = len > 0 && st.name[len - 1] == '/';
    return true;
}

bool archive_extract(archive* a, int index, std::uint8_t* out, std::uint64_t size) {
    zip_file_t* f = zip_fopen_index(a->zip, zip_uint64_t(index), 0);
    if (!f) return false;
    std::uint64_t got = 0;
    bool ok = true;
    while (got < size) {
        zip_int64_t n = zip_fread(f, out + got, size - got);
        if (n <= 0) {
            ok = false;
            break;
        }
        got += std::uint64_t(n);
    }
    if (ok) {
        // The data must end where the archive says it does.
        std::uint8_t extra;
        // libzip checks the member's CRC when a read reaches the end of its data, so this read
        // also fails for corrupt contents of the right length.
        if (zip_fread(f, &extra, 1) != 0) ok = false;
    }
    if (zip_fclose(f) != 0) ok = false;
    return ok;
}

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so data goes in
        // pieces of at most 1 GiB: 2.5 GiB takes three calls.
        uInt chunk = size > 0x40000000u ? 0x40000000u : uInt(size);
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return std::uint32_t(crc);
}

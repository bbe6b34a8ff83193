// Folder listings for the file browser and the theme catalogue, and the
// browser's start places.
#include <algorithm>
#include <cstdlib>

#include "frontend/files.h"
#include "host/paths.h"
#include "host/process.h"

namespace fs = std::filesystem;

namespace lv {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string s) {
    for (char& c : s) c = lower(c);
    return s;
}

bool before(const DirEntry& a, const DirEntry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    std::size_t n = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(lower(a.name[i]));
        auto y = static_cast<unsigned char>(lower(b.name[i]));
        if (x != y) return x < y;
    }
    return a.name.size() < b.name.size();
}
}  // namespace

std::vector<DirEntry> list_directory(const std::string& folder, const std::vector<std::string>& extensions) {
    std::vector<DirEntry> out;
    std::error_code ec;
    fs::directory_iterator it(to_path(folder), fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& e = *it;
        DirEntry d;
        d.name = zkhost::path_text(e.path().filename());
        if (d.name.empty() || d.name[0] == '.') continue;
        d.path = path_join(folder, d.name);
        std::error_code se;
        d.is_dir = e.is_directory(se);
        if (se) d.is_dir = false;
        if (d.is_dir) {
            d.size = 0;
        } else {
            std::error_code ze;
            std::uintmax_t sz = e.file_size(ze);
            d.size = ze ? ~std::uint64_t{0} : static_cast<std::uint64_t>(sz);
            if (!extensions.empty()) {
                std::string ext = lowered(zkhost::path_text(e.path().filename().extension()));
                if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
            }
        }
        out.push_back(std::move(d));
    }
    std::sort(out.begin(), out.end(), before);
    return out;
}

std::vector<std::string> browser_places() {
    std::string home = home_dir();
    std::vector<std::string> places{home, path_join(home, "Downloads")};
    // A system of drive letters has its roots, and no mount folders.
    if (const std::vector<std::string> drives = zkhost::drive_roots(); !drives.empty()) {
        places.insert(places.end(), drives.begin(), drives.end());
        return places;
    }
    places.push_back("/");
    std::vector<std::string> mounts{"/mnt"};
    if (const std::string user = zkhost::env_or("USER"); !user.empty()) {
        mounts.insert(mounts.begin(), path_join("/run/media", user));
        mounts.insert(mounts.begin(), path_join("/media", user));
    }
    for (const std::string& m : mounts)
        if (is_directory(m)) places.push_back(m);
    return places;
}

}  // namespace lv

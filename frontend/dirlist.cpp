// Folder listings for the file browser and the theme catalogue, and the
// browser's start places.
#include <algorithm>
#include <cstdlib>

#include "frontend/files.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/process.h"

namespace lv {

namespace {
// Lists a folder for display, folders first and names without regard to ASCII case, and gathers
// the places a browser can start from. A folder that cannot be listed gives an empty result, the
// same as one with nothing to show.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string s) {
    for (char& c : s) c = lower(c);
    return s;
}

bool before(const DirEntry& a, const DirEntry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    std::size_t n = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so the bytes of UTF-8 letters sort after ASCII on every platform.
        auto x = static_cast<unsigned char>(lower(a.name[i]));
        auto y = static_cast<unsigned char>(lower(b.name[i]));
        if (x != y) return x < y;
    }
    // When one name begins the other, the shorter goes first: "set" before "set2".
    return a.name.size() < b.name.size();
}
}  // namespace

std::vector<DirEntry> list_directory(const std::string& folder, const std::vector<std::string>& extensions) {
    std::vector<DirEntry> out;
    std::vector<zkhost::FolderEntry> entries;
    if (!zkhost::list_folder(folder, entries)) return out;
    for (const zkhost::FolderEntry& e : entries) {
        if (e.name.empty() || e.name[0] == '.') continue;
        DirEntry d;
        d.name = e.name;
        d.path = path_join(folder, d.name);
        d.is_dir = e.kind == zkhost::Kind::folder;
        if (d.is_dir) {
            d.size = 0;
        } else {
            // A negative size has no unsigned counterpart and becomes the largest 64-bit value.
            d.size = e.size < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(e.size);
            if (!extensions.empty()) {
                // Only the file's extension is lowered, so the caller's list must be in lower case
                // with the dot: ".zip" also finds "A.ZIP".
                std::string ext = lowered(zkhost::path_text(to_path(d.name).extension()));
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
        // Each insert goes to the front, so the order ends up as /media/<user>, /run/media/<user>,
        // /mnt.
        mounts.insert(mounts.begin(), path_join("/media", user));
    }
    for (const std::string& m : mounts)
        if (is_directory(m)) places.push_back(m);
    return places;
}

}  // namespace lv

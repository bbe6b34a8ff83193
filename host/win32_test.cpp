// The Windows side's long form of a path: below 240 characters a path goes
// to the system as it is; from 240 on it takes the \\?\ form, made absolute
// and free of "." and "..", a UNC path as \\?\UNC\; a path already in that
// form is left as it is. Built only for Windows.
#include <gtest/gtest.h>

#include <string>

#include "host/win32.h"

namespace {

std::wstring long_form(const std::string& path) {
    std::wstring out;
    EXPECT_TRUE(zkhost::win32::file_path(path, out)) << path;
    return out;
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// "C:\" and names of 9 letters and a separator up to `size` characters.
std::string drive_path(std::size_t size) {
    std::string p = "C:\\";
    while (p.size() < size) p += std::string(std::min<std::size_t>(9, size - p.size()), 'n') + "\\";
    p.resize(size);
    if (p.back() == '\\') p.back() = 'x';
    return p;
}

TEST(LongPaths, TheFormTakenAtEachLength) {
    const std::string at239 = drive_path(239), at240 = drive_path(240), at300 = drive_path(300);
    ASSERT_EQ(at239.size(), 239u);
    EXPECT_EQ(long_form(at239), wide(at239));
    EXPECT_EQ(long_form(at240), L"\\\\?\\" + wide(at240));
    EXPECT_EQ(long_form(at300), L"\\\\?\\" + wide(at300));
    // Separators of either kind and "." and ".." come out as the system's own, resolved.
    std::string mixed = at300;
    for (std::size_t i = 0; i < 60; ++i)
        if (mixed[i] == '\\') mixed[i] = '/';
    EXPECT_EQ(long_form(mixed + "\\.\\extra\\..\\last"), L"\\\\?\\" + wide(at300) + L"\\last");
}

TEST(LongPaths, UncAndAlreadyLongForms) {
    std::string unc = "\\\\server\\share\\";
    while (unc.size() < 300) unc += "folder\\";
    unc += "file";
    EXPECT_EQ(long_form(unc), L"\\\\?\\UNC\\" + wide(unc.substr(2)));
    const std::string short_unc = "\\\\server\\share\\file";
    EXPECT_EQ(long_form(short_unc), wide(short_unc));
    for (const std::string& already : {std::string("\\\\?\\C:\\x"), "\\\\?\\" + drive_path(300),
                                       "\\\\?\\UNC\\server\\share\\" + std::string(280, 'u')})
        EXPECT_EQ(long_form(already), wide(already));
}

TEST(LongPaths, ARelativeLongPathIsMadeAbsolute) {
    std::string relative = "sub";
    while (relative.size() < 300) relative += "\\folder";
    const std::wstring out = long_form(relative);
    EXPECT_EQ(out.rfind(L"\\\\?\\", 0), 0u);
    EXPECT_EQ(out.substr(out.size() - relative.size()), wide(relative));
    EXPECT_EQ(out.substr(5, 2), L":\\");
}

}  // namespace

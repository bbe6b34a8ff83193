// The real program started in a clean home that holds both editions'
// generated sets, for the tests that look at its pages and its picture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "program/editions.h"
#include "tests/common/frontend_env.h"
#include "tests/game/machine_set.h"

namespace real_program {

// Null (with the failure recorded) when the program does not start and load.
inline std::unique_ptr<lv::Frontend> start() {
    namespace fs = std::filesystem;
    const std::string home = frontend_env::home();
    std::error_code ec;
    fs::remove_all(home, ec);
    fs::remove_all(fs::path(home).parent_path() / "data", ec);
    fs::create_directories(fs::path(home).parent_path() / "data", ec);
    machine_set::write_set(home + "/roms", 0);
    machine_set::write_set(home + "/roms", 1);
    const lv::FrontendOptions o = zephra_options();
    auto fe = std::make_unique<lv::Frontend>();
    fe->editions = o.editions;
    fe->game_id = o.game_id;
    fe->title = o.title;
    fe->options.version = o.version;
    char prog[] = "zephra";
    char* argv[] = {prog, nullptr};
    const int started = fe->init(1, argv);
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(fe->loaded);
    if (started != 0 || !fe->loaded) return nullptr;
    return fe;
}

inline bool rects_meet(const SDL_FRect& a, const SDL_FRect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

// Frames drawn with the page animations run to their end.
inline void settle(lv::Frontend& fe, int frames = 24) {
    fe.pages.anim = 1;
    for (int i = 0; i < frames; ++i) {
        fe.advance_frame();
        fe.draw_frame();
    }
}

// One frame drawn as for a screenshot, with its texts recorded.
inline std::vector<lv::DrawnText> logged_frame(lv::Frontend& fe) {
    std::vector<lv::DrawnText> log;
    fe.gfx.text_log = &log;
    fe.shot_pending = true;
    fe.draw_frame();
    fe.shot_pending = false;
    fe.gfx.text_log = nullptr;
    return log;
}

// One frame drawn as for a screenshot, read back and written to `png`.
inline std::vector<std::uint32_t> shoot(lv::Frontend& fe, const std::string& png) {
    const int w = fe.gfx.width, h = fe.gfx.height;
    std::vector<std::uint32_t> buf(std::size_t(w) * std::size_t(h));
    fe.shot_pending = true;
    fe.draw_frame();
    fe.shot_pending = false;
    EXPECT_EQ(SDL_RenderReadPixels(fe.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, buf.data(), w * 4), 0);
    EXPECT_TRUE(lv::write_png_rgb(png, buf.data(), w, h, w));
    return buf;
}

}  // namespace real_program

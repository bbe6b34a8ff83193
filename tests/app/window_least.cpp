// Under Xvfb: the fake program started as far as its first page, then the
// renderers SDL offers, the one it made and the least window size the X
// server holds for a window manager (SDL's own record of it outlives a
// window that SDL made anew, the server's hints do not).
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>

#include "frontend/frontend.h"
#include "tests/common/fake_adapter.h"

// Last: the X11 headers' macros would clash with the ones above.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

int main(int argc, char** argv) {
    SDL_SetMainReady();
    auto fe = std::make_unique<lv::Frontend>();
    fe->game_id = "fake_game";
    fe->title = "Fake Program";
    lv::Edition e;
    e.id = e.short_name = e.title = "fake";
    e.factory = [] { return std::make_unique<fake::Adapter>(); };
    fe->editions.push_back(std::move(e));
    if (fe->init(argc, argv) != 0) return 1;
    std::string offered;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo d{};
        if (SDL_GetRenderDriverInfo(i, &d) == 0) offered += std::string(offered.empty() ? "" : ",") + d.name;
    }
    SDL_RendererInfo made{};
    SDL_GetRendererInfo(fe->renderer, &made);
    std::string least = "none";
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(fe->window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
        XSizeHints hints{};
        long given = 0;
        if (XGetWMNormalHints(wm.info.x11.display, wm.info.x11.window, &hints, &given) && (hints.flags & PMinSize))
            least = std::to_string(hints.min_width) + "x" + std::to_string(hints.min_height);
    }
    std::printf("offered=%s made=%s least=%s\n", offered.c_str(), made.name ? made.name : "", least.c_str());
    std::fflush(stdout);
    fe->shutdown();
    return 0;
}

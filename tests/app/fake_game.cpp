// A one-adapter program over the frontend's second entry, for the
// end-to-end runs: the fake counter machine of the frontend tests.
#include <SDL.h>

#include "frontend/frontend.h"
#include "tests/common/fake_adapter.h"

int main(int argc, char** argv) {
    SDL_SetMainReady();
    return lv::run_frontend(std::make_unique<fake::Adapter>(), lv::GameOptions{}, argc, argv);
}

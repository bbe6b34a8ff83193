// The program entry: describes the game and its two editions to the
// frontend and starts it. SDL does not rename main on this platform, so a
// plain main hands over to SDL_main.
#include <SDL.h>
#include <SDL_main.h>

#include "frontend/frontend.h"
#include "program/editions.h"

extern "C" int SDL_main(int argc, char** argv) { return lv::run_frontend(zephra_options(), argc, argv); }

int main(int argc, char** argv) {
    SDL_SetMainReady();
    return SDL_main(argc, argv);
}

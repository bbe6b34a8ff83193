// The program entry: describes the game and its two editions to the
// frontend and starts it. Where SDL owns the entry (Windows), SDL.h renames
// this main to SDL_main and SDL's own, linked from SDL2main, hands it the
// wide command line as UTF-8; elsewhere it is the entry itself.
#include <SDL.h>

#include "frontend/frontend.h"
#include "program/editions.h"

int main(int argc, char* argv[]) {
    SDL_SetMainReady();
    return lv::run_frontend(zephra_options(), argc, argv);
}

// The program entry: describes the game and its two editions to the
// frontend and starts it. Where SDL brings its own entry (on Windows SDL2main's
// WinMain, which hands over the command line as UTF-8), SDL_main.h renames
// this main to SDL_main; elsewhere it is the entry and tells SDL so.
#include <SDL.h>
#include <SDL_main.h>

#include "frontend/frontend.h"
#include "program/editions.h"

int main(int argc, char** argv) {
    SDL_SetMainReady();
    return lv::run_frontend(zephra_options(), argc, argv);
}

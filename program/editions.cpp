// The game and its two editions, with their built-in profiles.
#include "program/editions.h"

#include "game/game.h"

// Built-in game profiles, embedded from assets/profiles at build time.
extern const unsigned char zephra_profile_original_bin[];
extern const unsigned char zephra_profile_extra_bin[];

// The id of each edition has to equal the game_id inside its profile. The profile goes in as a
// bare pointer without a length, so the embedded array must end in a zero byte. The factories only
// run when called; building the options makes no adapter. Each passes its edition's place in the
// list, 0 or 1.
lv::FrontendOptions zephra_options() {
    lv::FrontendOptions options;
    options.game_id = "zephra_kalvex";
    options.title = "Zephra Kalvex";
    options.version = "0.1.0";
    options.editions.push_back(
        {"zephra_kalvex_original", "Original", "Zephra Kalvex - Original", "Ver 1.3A 2001/04/11 (MAME zephrak)",
         reinterpret_cast<const char*>(zephra_profile_original_bin), [] { return make_zephra_adapter(0); }});
    options.editions.push_back({"zephra_kalvex_extra", "Extra Edition", "Zephra Kalvex - Extra Edition",
                                "Extra Version, Ver 1.4B 2001/06/02 (MAME zephrakx)",
                                reinterpret_cast<const char*>(zephra_profile_extra_bin),
                                [] { return make_zephra_adapter(1); }});
    return options;
}

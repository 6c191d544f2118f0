#pragma once

// The xkbcommon calls that the Wayland window reads its keys with, in one
// table: the program loads the library when its Wayland window starts
// (xkbcommon_loaded.cpp), so that neither an X11 run nor the start of
// a Wayland one pays for it; the Debian package's stand-in links it
// (xkbcommon_linked.cpp, packaging/loaded_libraries.cpp).

#include <xkbcommon/xkbcommon.h>

struct xkbcommon_calls {
    decltype(&::xkb_context_new) xkb_context_new;
    decltype(&::xkb_keymap_new_from_buffer) xkb_keymap_new_from_buffer;
    decltype(&::xkb_keymap_unref) xkb_keymap_unref;
    decltype(&::xkb_state_new) xkb_state_new;
    decltype(&::xkb_state_unref) xkb_state_unref;
    decltype(&::xkb_state_update_mask) xkb_state_update_mask;
    decltype(&::xkb_state_key_get_one_sym) xkb_state_key_get_one_sym;
    decltype(&::xkb_state_mod_name_is_active) xkb_state_mod_name_is_active;
};

// The library's calls, or nullptr when it or a call is missing. Called on the
// main thread only.
const xkbcommon_calls* load_xkbcommon();

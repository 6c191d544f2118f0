// xkbcommon linked in, for the Debian package's stand-in of the libraries
// the program loads itself (packaging/loaded_libraries.cpp).
#include "xkbcommon.hpp"

const xkbcommon_calls* load_xkbcommon()
{
    static const xkbcommon_calls calls{
        xkb_context_new,       xkb_keymap_new_from_buffer, xkb_keymap_unref,          xkb_state_new,
        xkb_state_unref,       xkb_state_update_mask,      xkb_state_key_get_one_sym, xkb_state_mod_name_is_active,
    };
    return &calls;
}

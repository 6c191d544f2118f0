// xkbcommon loaded when the Wayland window starts: an X11 run never needs it,
// and a Wayland run needs it only once a keyboard's key map arrives.
#include "xkbcommon.hpp"

#include "runtime/loaded_symbol.hpp"

#include <dlfcn.h>

const xkbcommon_calls* load_xkbcommon()
{
    static xkbcommon_calls calls;
    // The name of the library the build was made against
    // (CMakeLists.txt beside this file).
    void* library = dlopen(BRANTIVO_XKBCOMMON_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const bool complete = find_symbol(library, calls.xkb_context_new, "xkb_context_new")
        && find_symbol(library, calls.xkb_keymap_new_from_buffer, "xkb_keymap_new_from_buffer")
        && find_symbol(library, calls.xkb_keymap_unref, "xkb_keymap_unref")
        && find_symbol(library, calls.xkb_state_new, "xkb_state_new")
        && find_symbol(library, calls.xkb_state_unref, "xkb_state_unref")
        && find_symbol(library, calls.xkb_state_update_mask, "xkb_state_update_mask")
        && find_symbol(library, calls.xkb_state_key_get_one_sym, "xkb_state_key_get_one_sym")
        && find_symbol(library, calls.xkb_state_mod_name_is_active, "xkb_state_mod_name_is_active");
    return complete ? &calls : nullptr;
}

// The Wayland window's keys: the seat's keyboard, read through xkbcommon, as
// the run sees them on X11. Break (Ctrl+Pause under most key maps) and
// Ctrl+Scroll Lock end the program; Pause and Ctrl+Num Lock hold the run
// until the next key, which every other key press is; Alt+F4 ends the
// program where the compositor passes it on to the window.

#include "toplevel_wayland.hpp"

#include "runtime/run_events.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void take_key(const wayland_window& window, xkb_keycode_t code)
{
    if (!window.key_state) {
        note_key_press();
        return;
    }
    const xkbcommon_calls& keys = *window.keys;
    const xkb_keysym_t symbol = keys.xkb_state_key_get_one_sym(window.key_state, code);
    const bool control =
        keys.xkb_state_mod_name_is_active(window.key_state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    const bool alt = keys.xkb_state_mod_name_is_active(window.key_state, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    if (symbol == XKB_KEY_Break || (symbol == XKB_KEY_Pause && control) || (symbol == XKB_KEY_Scroll_Lock && control)) {
        request_end();
        return;
    }
    if (symbol == XKB_KEY_Pause || (symbol == XKB_KEY_Num_Lock && control)) {
        request_pause();
        return;
    }
    note_key_press();
    if (symbol == XKB_KEY_F4 && alt)
        request_end();
}

// The key map in effect from now on, compiled from its text; one that cannot
// be compiled leaves the keys without names, and every press then only ends
// a pause.
void use_key_map(wayland_window& window, const std::string& text)
{
    if (window.key_state) {
        window.keys->xkb_state_unref(window.key_state);
        window.key_state = nullptr;
    }
    xkb_keymap* map = window.keys->xkb_keymap_new_from_buffer(window.key_context, text.data(), text.size(),
                                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (map) {
        window.key_state = window.keys->xkb_state_new(map);
        window.keys->xkb_keymap_unref(map);
    }
}

// The key map comes as a file of text. Until xkbcommon is loaded it waits,
// as text, for load_keys.
void on_keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    auto& window = *static_cast<wayland_window*>(data);
    std::string text;
    struct stat file{};
    // Past the file's end a mapping has no pages to read.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && fstat(fd, &file) == 0 && file.st_size > 0) {
        const std::size_t length = std::min<std::size_t>(size, static_cast<std::size_t>(file.st_size));
        void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            const char* map_text = static_cast<const char*>(mapped);
            text.assign(map_text, strnlen(map_text, length));
            munmap(mapped, length);
        }
    }
    close(fd);
    if (window.key_context)
        use_key_map(window, text);
    else
        window.waiting_key_map = std::move(text);
}

void on_keyboard_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*)
{
}

void on_keyboard_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*)
{
}

void on_key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    // xkbcommon counts keys as X does, eight above the kernel's codes.
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
        take_key(*static_cast<const wayland_window*>(data), key + 8);
}

void on_modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                  std::uint32_t locked, std::uint32_t group)
{
    const auto& window = *static_cast<const wayland_window*>(data);
    if (window.key_state)
        window.keys->xkb_state_update_mask(window.key_state, depressed, latched, locked, 0, 0, group);
}

void on_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t)
{
}

const wl_keyboard_listener keyboard_listener{on_keymap, on_keyboard_enter, on_keyboard_leave,
                                             on_key,    on_modifiers,      on_repeat_info};

// A seat gains and loses its keyboard as keyboards come and go (a virtual
// keyboard, a docking station).
void on_seat_capabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    auto& window = *static_cast<wayland_window*>(data);
    const bool has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has_keyboard && !window.keyboard) {
        window.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(window.keyboard, &keyboard_listener, &window);
    } else if (!has_keyboard && window.keyboard) {
        if (wl_keyboard_get_version(window.keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(window.keyboard);
        else
            wl_keyboard_destroy(window.keyboard);
        window.keyboard = nullptr;
    }
}

void on_seat_name(void*, wl_seat*, const char*)
{
}

const wl_seat_listener seat_listener{on_seat_capabilities, on_seat_name};

} // namespace

void listen_to_seat(wayland_window& window)
{
    wl_seat_add_listener(window.seat, &seat_listener, &window);
}

bool load_keys(wayland_window& window)
{
    window.keys = load_xkbcommon();
    if (window.keys)
        window.key_context = window.keys->xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!window.key_context)
        return false;
    if (!window.waiting_key_map.empty()) {
        use_key_map(window, window.waiting_key_map);
        window.waiting_key_map.clear();
    }
    return true;
}

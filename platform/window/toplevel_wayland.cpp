// The window as the compositor's own Wayland window, on desktops whose
// compositor also lets the clipboard through its data-control protocol, so
// that Brantivo needs no Xwayland there: an xdg_toplevel captioned as the run
// sets it, with the launcher entry's app id, its size held at the frame's as
// the X11 window's is, so that tiling compositors (sway, Hyprland, river) let
// it float. Its pixels are the frames themselves, copied into shared-memory
// buffers (wl_shm): no OpenGL and no toolkit, which keeps the run small. The
// keys that end or pause the run come through wl_keyboard and xkbcommon; the
// compositor's close ends the run; a compositor that goes away ends it with
// the lost display's status.

#include "hand_off.hpp"
#include "options.hpp"
#include "service.hpp"
#include "xkbcommon.hpp"

#include "runtime/errors.hpp"
#include "runtime/run_events.hpp"
#include "runtime/start_up_order.hpp"
#include "runtime/wayland/exchange_wayland.hpp"

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The loop's longest sleep: a new frame or caption waits at most this long to
// be shown, as on X11.
constexpr int window_loop_timeout_ms = 16;
// How long the start-up waits for the compositor's globals.
constexpr auto connect_deadline = std::chrono::seconds(1);
// The launcher entry's name (brantivo.desktop), by which desktops find the
// window's name and icon.
constexpr const char* app_id = "brantivo";

// Everything here is the main thread's: the connection is made at start-up,
// before any other thread exists, and used by the window's loop alone.
wl_display* display = nullptr;
wl_registry* registry = nullptr;
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
xdg_wm_base* wm_base = nullptr;
wl_seat* seat = nullptr;
zxdg_decoration_manager_v1* decorations = nullptr;
xdg_activation_v1* activation = nullptr;
// The token a launcher handed over, for the window's activation.
std::string& activation_token = *new std::string;

wl_surface* surface = nullptr;
xdg_surface* shell_surface = nullptr;
xdg_toplevel* toplevel = nullptr;
bool configured = false;
bool mapped = false;
bool starts_minimised = false;
frame& shown_frame = *new frame;
int held_width = 0;
int held_height = 0;

const xkbcommon_calls* keys = nullptr;
xkb_context* key_context = nullptr;
xkb_state* key_state = nullptr;
wl_keyboard* keyboard = nullptr;

// The compositor has closed the connection, or refused one of our requests
// and closed it (a protocol error, which is worth a line).
[[noreturn]] void lose_compositor()
{
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    if (wl_display_get_error(display) == EPROTO) {
        const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        std::fprintf(stderr, "brantivo: the compositor refused the window (%s error %u)\n",
                     interface ? interface->name : "display", code);
    }
    end_for_lost_display();
}

void on_ping(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener wm_base_listener{on_ping};

// --- Keys -------------------------------------------------------------------

// A key press, as the run sees it and as on X11: Break (Ctrl+Pause under
// most key maps) and Ctrl+Scroll Lock end the program; Pause and Ctrl+Num
// Lock hold the run until the next key, which every other key press is.
// Alt+F4 ends the program where the compositor passes it on to the window.
void take_key(xkb_keycode_t code)
{
    if (!key_state) {
        note_key_press();
        return;
    }
    const xkb_keysym_t symbol = keys->xkb_state_key_get_one_sym(key_state, code);
    const bool control =
        keys->xkb_state_mod_name_is_active(key_state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    const bool alt = keys->xkb_state_mod_name_is_active(key_state, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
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

// The key map comes as a file of text; one that cannot be read or compiled
// leaves the keys without names, and every press then only ends a pause.
void on_keymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    if (key_state) {
        keys->xkb_state_unref(key_state);
        key_state = nullptr;
    }
    struct stat file{};
    // Past the file's end a mapping has no pages to read.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && fstat(fd, &file) == 0 && file.st_size > 0) {
        const std::size_t length = std::min<std::size_t>(size, static_cast<std::size_t>(file.st_size));
        void* text = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            const char* map_text = static_cast<const char*>(text);
            xkb_keymap* map = keys->xkb_keymap_new_from_buffer(key_context, map_text, strnlen(map_text, length),
                                                               XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, length);
            if (map) {
                key_state = keys->xkb_state_new(map);
                keys->xkb_keymap_unref(map);
            }
        }
    }
    close(fd);
}

void on_keyboard_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*)
{
}

void on_keyboard_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*)
{
}

void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    // xkbcommon counts keys as X does, eight above the kernel's codes.
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
        take_key(key + 8);
}

void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                  std::uint32_t locked, std::uint32_t group)
{
    if (key_state)
        keys->xkb_state_update_mask(key_state, depressed, latched, locked, 0, 0, group);
}

void on_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t)
{
}

const wl_keyboard_listener keyboard_listener{on_keymap, on_keyboard_enter, on_keyboard_leave,
                                             on_key,    on_modifiers,      on_repeat_info};

// A seat gains and loses its keyboard as keyboards come and go (a virtual
// keyboard, a docking station).
void on_seat_capabilities(void*, wl_seat* with, std::uint32_t capabilities)
{
    const bool has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has_keyboard && !keyboard) {
        keyboard = wl_seat_get_keyboard(with);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, nullptr);
    } else if (!has_keyboard && keyboard) {
        if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(keyboard);
        else
            wl_keyboard_destroy(keyboard);
        keyboard = nullptr;
    }
}

void on_seat_name(void*, wl_seat*, const char*)
{
}

const wl_seat_listener seat_listener{on_seat_capabilities, on_seat_name};

// --- The globals ------------------------------------------------------------

template <typename proxy>
void bind_once(proxy*& into, std::uint32_t name, const wl_interface& interface, std::uint32_t version)
{
    if (!into)
        into = static_cast<proxy*>(wl_registry_bind(registry, name, &interface, version));
}

void on_global(void*, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
{
    const auto is = [interface](const wl_interface& wanted) { return std::strcmp(interface, wanted.name) == 0; };
    // Version 3 of the seat lets a lost keyboard go; the first of the others
    // has all we use.
    if (is(wl_compositor_interface)) {
        bind_once(compositor, name, wl_compositor_interface, 1);
    } else if (is(wl_shm_interface)) {
        bind_once(shm, name, wl_shm_interface, 1);
    } else if (is(xdg_wm_base_interface)) {
        bind_once(wm_base, name, xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, nullptr);
    } else if (is(wl_seat_interface) && !seat) {
        bind_once(seat, name, wl_seat_interface, std::min(version, 3u));
        wl_seat_add_listener(seat, &seat_listener, nullptr);
    } else if (is(zxdg_decoration_manager_v1_interface)) {
        bind_once(decorations, name, zxdg_decoration_manager_v1_interface, 1);
    } else if (is(xdg_activation_v1_interface)) {
        bind_once(activation, name, xdg_activation_v1_interface, 1);
    }
}

void on_global_remove(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener registry_listener{on_global, on_global_remove};

void on_sync_done(void* data, wl_callback*, std::uint32_t)
{
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener sync_listener{on_sync_done};

// Waits until the compositor has answered everything sent so far.
bool round_trip_before(std::chrono::steady_clock::time_point deadline)
{
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    if (!sync)
        return false;
    wl_callback_add_listener(sync, &sync_listener, &done);
    while (!done) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !exchange_with_compositor(display, static_cast<int>(left.count())))
            break;
    }
    wl_callback_destroy(sync);
    return done;
}

// --- The window -------------------------------------------------------------

void on_buffer_release(void*, wl_buffer* buffer)
{
    wl_buffer_destroy(buffer);
}

const wl_buffer_listener buffer_listener{on_buffer_release};

// The frame in a new buffer of its own size, XRGB with the top row first; the
// default screen's black before the first frame. False when no memory can be
// had for it: the window keeps what it shows.
bool draw_frame()
{
    const int width = shown_frame.width > 0 ? shown_frame.width : default_screen_width;
    const int height = shown_frame.width > 0 ? shown_frame.height : default_screen_height;
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t size = stride * std::size_t(height);
    if (size > std::size_t(INT32_MAX))
        return false;
    const int fd = memfd_create("brantivo-window", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    void* pixels = ftruncate(fd, off_t(size)) == 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                                   : MAP_FAILED;
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    // A new memory file reads as zeros: black, as the default screen is.
    if (shown_frame.width > 0) {
        auto* out = static_cast<std::uint32_t*>(pixels);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = shown_frame.rgb.data() + std::size_t(height - 1 - y) * std::size_t(width) * 3;
            for (int x = 0; x < width; ++x, in += 3)
                *out++ = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
        }
    }
    munmap(pixels, size);
    // The requests carry copies of the descriptor; ours may go at once.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, std::int32_t(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer, &buffer_listener, nullptr);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    return true;
}

// Tells the compositor that the user may not resize the client area away from
// width x height; taken with the next commit.
void hold_client_size(int width, int height)
{
    xdg_toplevel_set_min_size(toplevel, width, height);
    xdg_toplevel_set_max_size(toplevel, width, height);
    held_width = width;
    held_height = height;
}

// Shows the frame. The first buffer maps the window: the launcher's token
// activates it then, and -iconic minimises it.
void show_frame()
{
    if (!draw_frame() || mapped)
        return;
    mapped = true;
    if (activation && !activation_token.empty())
        xdg_activation_v1_activate(activation, activation_token.c_str(), surface);
    if (starts_minimised)
        xdg_toplevel_set_minimized(toplevel);
}

// The compositor's first configure lets the window have its first buffer;
// the ones after only need their acknowledgement committed. The size it
// suggests is left aside: the window's size is the frame's, as the run asks
// for it.
void on_surface_configure(void*, xdg_surface* configured_surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(configured_surface, serial);
    if (mapped) {
        wl_surface_commit(surface);
        return;
    }
    configured = true;
    show_frame();
}

const xdg_surface_listener surface_listener{on_surface_configure};

void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*)
{
}

// The close button, Alt+F4 where the compositor takes it, a window list's
// close: the run ends in order, with the window still in place.
void on_toplevel_close(void*, xdg_toplevel*)
{
    request_end();
}

void on_configure_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t)
{
}

void on_wm_capabilities(void*, xdg_toplevel*, wl_array*)
{
}

const xdg_toplevel_listener toplevel_listener{on_toplevel_configure, on_toplevel_close, on_configure_bounds,
                                              on_wm_capabilities};

// Everything the compositor reads when it first takes the window on, whether
// to let it float above all, is set before the first commit.
void create_window()
{
    surface = wl_compositor_create_surface(compositor);
    shell_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(shell_surface, &surface_listener, nullptr);
    toplevel = xdg_surface_get_toplevel(shell_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, nullptr);
    xdg_toplevel_set_title(toplevel, title_for_new_window().c_str());
    xdg_toplevel_set_app_id(toplevel, app_id);
    hold_client_size(default_screen_width, default_screen_height);
    // The compositor's own title bar and close button where it offers them
    // (KWin, labwc); elsewhere the window has none, or those the compositor
    // draws anyway (sway's).
    if (decorations) {
        zxdg_toplevel_decoration_v1* decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorations, toplevel);
        zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(surface);
}

void show_latest_title()
{
    std::string title;
    if (take_title_change(title))
        xdg_toplevel_set_title(toplevel, title.c_str());
}

void show_latest_frame()
{
    frame next;
    if (!take_fresh_frame(next))
        return;
    const bool resized = next.width != held_width || next.height != held_height;
    if (resized)
        hold_client_size(next.width, next.height);
    if (!resized && next == shown_frame)
        return;
    shown_frame = std::move(next);
    if (configured)
        show_frame();
}

} // namespace

// A launcher hands the window its activation token in the environment, for
// this process alone: it is taken out there, so that no process started
// after (the clipboard's keeper) takes it along.
void prepare_wayland_window()
{
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"))
        activation_token = token;
    unsetenv("XDG_ACTIVATION_TOKEN");
}

bool connect_wayland_window(std::string& why)
{
    // Only a compositor named in WAYLAND_DISPLAY, as for the clipboard.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string named = name ? name : "";
    display = named.empty() ? nullptr : wl_display_connect(named.c_str());
    if (!display) {
        why = "cannot connect to the Wayland display '" + named + "'";
        return false;
    }
    registry = wl_display_get_registry(display);
    if (!registry || wl_registry_add_listener(registry, &registry_listener, nullptr) != 0 ||
        !round_trip_before(std::chrono::steady_clock::now() + connect_deadline)) {
        why = "the Wayland display '" + named + "' did not answer";
        return false;
    }
    const char* missing = !compositor ? "wl_compositor" : !shm ? "wl_shm" : !wm_base ? "xdg_wm_base" : nullptr;
    if (missing) {
        why = "the Wayland display '" + named + "' offers no " + missing + ": no window can be shown there";
        return false;
    }
    return true;
}

void run_wayland_window(const window_options& options)
{
    starts_minimised = options.iconic;
    wait_until_window_may_start();
    keys = load_xkbcommon();
    if (keys)
        key_context = keys->xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!key_context) {
        std::fprintf(stderr, "%s: cannot load xkbcommon, which reads the keyboard\n", options.program_name.c_str());
        end_for_failed_window();
    }
    create_window();
    note_window_up();

    for (;;) {
        if (!exchange_with_compositor(display, window_loop_timeout_ms))
            lose_compositor();
        show_latest_title();
        show_latest_frame();
    }
}

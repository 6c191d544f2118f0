// The Wayland window's connection to the compositor and the globals it binds
// there: the compositor, shared memory, the shell, the seat, and where
// offered the compositor's decorations and the launcher's activation. The
// compositor's refusals end the run with one line of its reason.

#include "toplevel_wayland.hpp"

#include "runtime/errors.hpp"
#include "runtime/wayland/connect_wayland.hpp"
#include "runtime/wayland/exchange_wayland.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// How long the start-up waits for the compositor's globals.
constexpr auto connect_deadline = std::chrono::seconds(1);

void on_ping(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener wm_base_listener{on_ping};

template <typename proxy>
void bind_once(wl_registry* registry, proxy*& into, std::uint32_t name, const wl_interface& interface,
               std::uint32_t version)
{
    if (!into)
        into = static_cast<proxy*>(wl_registry_bind(registry, name, &interface, version));
}

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto& window = *static_cast<wayland_window*>(data);
    const auto is = [interface](const wl_interface& wanted) { return std::strcmp(interface, wanted.name) == 0; };
    // Version 3 of the seat lets a lost keyboard go; the first of the others
    // has all we use.
    if (is(wl_compositor_interface)) {
        bind_once(registry, window.compositor, name, wl_compositor_interface, 1);
    } else if (is(wl_shm_interface)) {
        bind_once(registry, window.shm, name, wl_shm_interface, 1);
    } else if (is(xdg_wm_base_interface) && !window.wm_base) {
        bind_once(registry, window.wm_base, name, xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(window.wm_base, &wm_base_listener, nullptr);
    } else if (is(wl_seat_interface) && !window.seat) {
        bind_once(registry, window.seat, name, wl_seat_interface, std::min(version, 3u));
        listen_to_seat(window);
    } else if (is(zxdg_decoration_manager_v1_interface)) {
        bind_once(registry, window.decorations, name, zxdg_decoration_manager_v1_interface, 1);
    } else if (is(xdg_activation_v1_interface)) {
        bind_once(registry, window.activation, name, xdg_activation_v1_interface, 1);
    }
}

void on_global_remove(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener registry_listener{on_global, on_global_remove};

} // namespace

bool connect_to_compositor(wayland_window& window, std::string& why)
{
    window.display = connect_to_named_compositor(why);
    if (!window.display) {
        if (why.empty())
            why = "no Wayland display is named (WAYLAND_DISPLAY is not set)";
        return false;
    }
    const std::string named = "the Wayland display '" + compositor_name() + "'";
    window.registry = wl_display_get_registry(window.display);
    if (!window.registry || wl_registry_add_listener(window.registry, &registry_listener, &window) != 0 ||
        !roundtrip_before(window.display, std::chrono::steady_clock::now() + connect_deadline)) {
        why = why_compositor_failed(window.display);
        return false;
    }
    const char* missing = !window.compositor ? "wl_compositor"
        : !window.shm                        ? "wl_shm"
        : !window.wm_base                    ? "xdg_wm_base"
                                             : nullptr;
    if (missing) {
        why = named + " offers no " + missing + ": no window can be shown there";
        return false;
    }
    return true;
}

void lose_compositor(const wayland_window& window)
{
    if (wl_display_get_error(window.display) == EPROTO) {
        // libwayland's message holds the compositor's own words; without it,
        // the interface and the error's number are all there is.
        std::string reason = compositor_message();
        if (reason.empty()) {
            const wl_interface* interface = nullptr;
            std::uint32_t id = 0;
            const std::uint32_t code = wl_display_get_protocol_error(window.display, &interface, &id);
            reason = std::string(interface ? interface->name : "wl_display") + " error " + std::to_string(code);
        }
        std::fprintf(stderr, "brantivo: the compositor %s: %s\n",
                     window.mapped ? "ended the window" : "refused the window", reason.c_str());
        // Until the window is set up it has not been shown: a window the
        // compositor refuses then is a failed window, and the run changes
        // nothing.
        if (!window.mapped)
            end_for_failed_window();
    }
    end_for_lost_display();
}

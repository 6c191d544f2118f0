// Keys typed into KWin, which offers no virtual keyboard to its clients:
// KWin's fake input protocol presses them on its own keyboard, which sends
// them to the window that has the focus. KWin offers the protocol only to a
// program whose launcher entry asks for it (X-KDE-Wayland-Interfaces=
// org_kde_kwin_fake_input, Exec= this program's path); the test writes one.
//
// Usage: kwin_keys CODE... Presses the keys (the kernel's key codes, as in
// linux/input-event-codes.h) in the order given and lets them go in the
// opposite order: `kwin_keys 29 119` is Ctrl+Pause. Fails (status 1) with a
// line when KWin does not offer the protocol.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

org_kde_kwin_fake_input* fake_input = nullptr;

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    // Keys came with version 4.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void on_global_remove(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener registry_listener{on_global, on_global_remove};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::uint32_t> codes;
    for (int i = 1; i < argc; ++i)
        codes.push_back(static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin_keys: cannot connect to the compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    if (wl_display_roundtrip(display) < 0 || !fake_input) {
        std::fprintf(stderr, "kwin_keys: the compositor offers no org_kde_kwin_fake_input (version 4) to this program\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "Brantivo's tests", "keys for the window under test");
    for (std::uint32_t code : codes)
        org_kde_kwin_fake_input_keyboard_key(fake_input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        org_kde_kwin_fake_input_keyboard_key(fake_input, *code, WL_KEYBOARD_KEY_STATE_RELEASED);
    return wl_display_roundtrip(display) < 0 ? 1 : 0;
}

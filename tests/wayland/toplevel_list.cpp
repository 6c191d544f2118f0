// The windows a compositor lists to other programs, through its
// ext_foreign_toplevel_list_v1 (wayland-protocols; labwc, and newer sway and
// KWin offer it): one line per window, its title and its app id, separated by
// a tab.
//
// Usage: toplevel_list. Fails (status 1) with a line when the compositor does
// not offer the protocol.
#include "ext-foreign-toplevel-list-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct toplevel {
    std::string title;
    std::string app_id;
    bool closed = false;
};

ext_foreign_toplevel_list_v1* list = nullptr;
std::vector<std::unique_ptr<toplevel>> toplevels;

void on_title(void* data, ext_foreign_toplevel_handle_v1*, const char* title)
{
    static_cast<toplevel*>(data)->title = title;
}

void on_app_id(void* data, ext_foreign_toplevel_handle_v1*, const char* app_id)
{
    static_cast<toplevel*>(data)->app_id = app_id;
}

void on_closed(void* data, ext_foreign_toplevel_handle_v1*)
{
    static_cast<toplevel*>(data)->closed = true;
}

void on_handle_done(void*, ext_foreign_toplevel_handle_v1*)
{
}

void on_identifier(void*, ext_foreign_toplevel_handle_v1*, const char*)
{
}

const ext_foreign_toplevel_handle_v1_listener handle_listener{on_closed, on_handle_done, on_title, on_app_id,
                                                              on_identifier};

void on_toplevel(void*, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* handle)
{
    toplevels.push_back(std::make_unique<toplevel>());
    ext_foreign_toplevel_handle_v1_add_listener(handle, &handle_listener, toplevels.back().get());
}

void on_finished(void*, ext_foreign_toplevel_list_v1*)
{
}

const ext_foreign_toplevel_list_v1_listener list_listener{on_toplevel, on_finished};

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, ext_foreign_toplevel_list_v1_interface.name) == 0 && !list) {
        list = static_cast<ext_foreign_toplevel_list_v1*>(
            wl_registry_bind(registry, name, &ext_foreign_toplevel_list_v1_interface, 1));
        ext_foreign_toplevel_list_v1_add_listener(list, &list_listener, nullptr);
    }
}

void on_global_remove(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener registry_listener{on_global, on_global_remove};

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "toplevel_list: cannot connect to the compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    // The first round trip binds the list, the second brings its windows and
    // their titles.
    if (wl_display_roundtrip(display) < 0 || !list || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "toplevel_list: the compositor offers no ext_foreign_toplevel_list_v1\n");
        return 1;
    }
    for (const auto& t : toplevels) {
        if (!t->closed)
            std::printf("%s\t%s\n", t->title.c_str(), t->app_id.c_str());
    }
    return 0;
}

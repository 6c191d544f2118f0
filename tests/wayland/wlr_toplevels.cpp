// The windows a wlroots compositor lists to other programs through its
// foreign toplevel management protocol (phoc and cage offer it, and not
// always ext_foreign_toplevel_list_v1, which toplevel_list reads), and their
// close, as a task bar's close does.
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct toplevel {
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::string title;
    std::string app_id;
    bool closed = false;
};

zwlr_foreign_toplevel_manager_v1* manager = nullptr;
std::vector<std::unique_ptr<toplevel>> toplevels;

void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title)
{
    static_cast<toplevel*>(data)->title = title;
}

void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id)
{
    static_cast<toplevel*>(data)->app_id = app_id;
}

void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*)
{
}

void on_state(void*, zwlr_foreign_toplevel_handle_v1*, wl_array*)
{
}

void on_done(void*, zwlr_foreign_toplevel_handle_v1*)
{
}

void on_closed(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    static_cast<toplevel*>(data)->closed = true;
}

const zwlr_foreign_toplevel_handle_v1_listener handle_listener{on_title, on_app_id, on_output, on_output,
                                                               on_state, on_done,   on_closed};

void on_toplevel(void*, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    toplevels.push_back(std::make_unique<toplevel>());
    toplevels.back()->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handle_listener, toplevels.back().get());
}

void on_finished(void*, zwlr_foreign_toplevel_manager_v1*)
{
}

const zwlr_foreign_toplevel_manager_v1_listener manager_listener{on_toplevel, on_finished};

void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !manager) {
        manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
        zwlr_foreign_toplevel_manager_v1_add_listener(manager, &manager_listener, nullptr);
    }
}

void on_global_remove(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener registry_listener{on_global, on_global_remove};

} // namespace

// Usage: wlr_toplevels [--close TITLE]. Prints one line per window, its title
// and its app id, separated by a tab. With --close TITLE it asks the
// compositor to close the windows with that title (by title: an X window
// through Xwayland may have no app id). Fails (status 1) with a line when the
// compositor does not offer the protocol, or when there was no window to
// close.
int main(int argc, char** argv)
{
    const char* close_title = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--close") == 0) {
        close_title = argv[2];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: wlr_toplevels [--close TITLE]\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wlr_toplevels: cannot connect to the compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    // The first round trip binds the manager, the second brings its windows
    // and their titles.
    if (wl_display_roundtrip(display) < 0 || !manager || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "wlr_toplevels: the compositor offers no zwlr_foreign_toplevel_manager_v1\n");
        return 1;
    }
    int closing = 0;
    for (const auto& t : toplevels) {
        if (t->closed)
            continue;
        if (!close_title) {
            std::printf("%s\t%s\n", t->title.c_str(), t->app_id.c_str());
        } else if (t->title == close_title) {
            zwlr_foreign_toplevel_handle_v1_close(t->handle);
            ++closing;
        }
    }
    if (close_title) {
        if (closing == 0) {
            std::fprintf(stderr, "wlr_toplevels: no window with the title %s\n", close_title);
            return 1;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "wlr_toplevels: the compositor went away\n");
            return 1;
        }
    }
    return 0;
}

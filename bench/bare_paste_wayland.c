/* The bare job through the compositor's data-control protocol, as a yardstick
 * for Brantivo's start on Wayland: connect, read the selection as UTF-8 text
 * through a pipe, find the key, and fork an owner that sets a source with the
 * URL on a connection of its own. The wlr protocol only, which every wlroots
 * compositor offers (the benchmark's sway among them); no limits, no other
 * text types, no window, no sound. paste_latency_bench times it beside
 * Brantivo. */
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char* const text_type = "text/plain;charset=utf-8";

static struct wl_seat* seat;
static struct zwlr_data_control_manager_v1* manager;
static struct zwlr_data_control_offer_v1* selection;
static char url[64] = "https://www.youtube.com/watch?v=";

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_data_offer(void* data, struct zwlr_data_control_device_v1* device,
                          struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    (void)offer;
}

static void on_selection(void* data, struct zwlr_data_control_device_v1* device,
                         struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    selection = offer;
}

static void on_finished(void* data, struct zwlr_data_control_device_v1* device)
{
    (void)data;
    (void)device;
}

/* Version 1 of the device, as bound, announces no primary selection. */
static const struct zwlr_data_control_device_v1_listener device_listener = {on_data_offer, on_selection,
                                                                             on_finished, NULL};

static void on_send(void* data, struct zwlr_data_control_source_v1* source, const char* mime_type, int32_t fd)
{
    (void)data;
    (void)source;
    (void)mime_type;
    if (write(fd, url, strlen(url)) < 0)
        exit(1);
    close(fd);
}

static void on_cancelled(void* data, struct zwlr_data_control_source_v1* source)
{
    (void)data;
    (void)source;
    exit(0);
}

static const struct zwlr_data_control_source_v1_listener source_listener = {on_send, on_cancelled};

/* A connection with the seat's data-control device. */
static struct zwlr_data_control_device_v1* connect_device(struct wl_display** display)
{
    seat = NULL;
    manager = NULL;
    *display = wl_display_connect(NULL);
    if (!*display)
        exit(1);
    wl_registry_add_listener(wl_display_get_registry(*display), &registry_listener, NULL);
    wl_display_roundtrip(*display);
    if (!seat || !manager)
        exit(1);
    return zwlr_data_control_manager_v1_get_data_device(manager, seat);
}

int main(void)
{
    struct wl_display* display;
    struct zwlr_data_control_device_v1* device = connect_device(&display);
    zwlr_data_control_device_v1_add_listener(device, &device_listener, NULL);
    /* The device announces the selection as soon as it is made. */
    wl_display_roundtrip(display);
    if (!selection)
        return 0;
    int ends[2];
    if (pipe(ends) != 0)
        return 1;
    zwlr_data_control_offer_v1_receive(selection, text_type, ends[1]);
    wl_display_flush(display);
    close(ends[1]);
    size_t size = 0, room = 4096;
    char* text = malloc(room);
    ssize_t got;
    while ((got = read(ends[0], text + size, room - size - 1)) > 0) {
        size += (size_t)got;
        if (room - size == 1)
            text = realloc(text, room *= 2);
    }
    text[size] = '\0';
    const char* key = strstr(text, "\"addocid\": \"");
    if (!key)
        return 0;
    strncat(url, key + 12, 11);
    if (fork() != 0)
        return 0;
    /* The owner: a connection of its own, then the selection, served until
     * another source takes it. */
    close(wl_display_get_fd(display));
    device = connect_device(&display);
    struct zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(source, &source_listener, NULL);
    zwlr_data_control_source_v1_offer(source, text_type);
    zwlr_data_control_device_v1_set_selection(device, source);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}

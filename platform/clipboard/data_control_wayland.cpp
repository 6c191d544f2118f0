// The data-control protocols on a connection of their own (see
// data_control_wayland.hpp).

#include "data_control_wayland.hpp"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include "runtime/wayland/connect_wayland.hpp"
#include "runtime/wayland/exchange_wayland.hpp"

#include <wayland-client.h>

#include <cstring>
#include <new>

namespace {

// The interface a proxy is made with tells libwayland how to encode its requests and decode its
// events, so these tables carry what differs between the two protocols. Everything else below uses
// the ext constants for both.
const data_control_interfaces ext_interfaces{&ext_data_control_manager_v1_interface,
                                             &ext_data_control_device_v1_interface,
                                             &ext_data_control_source_v1_interface,
                                             &ext_data_control_offer_v1_interface};
const data_control_interfaces wlr_interfaces{&zwlr_data_control_manager_v1_interface,
                                             &zwlr_data_control_device_v1_interface,
                                             &zwlr_data_control_source_v1_interface,
                                             &zwlr_data_control_offer_v1_interface};

// One code path for both protocols holds only while their messages are
// numbered alike and their listeners laid out alike.
static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE == ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE);
static_assert(EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE == ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION == ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION);
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DESTROY == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER);
static_assert(EXT_DATA_CONTROL_SOURCE_V1_DESTROY == ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
static_assert(EXT_DATA_CONTROL_OFFER_V1_RECEIVE == ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE);
static_assert(EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);
// A listener is a struct of function pointers, so equal sizes mean equal numbers of events. Their
// order and parameters are not compared here and have to be checked by eye when a protocol header
// changes.
static_assert(sizeof(data_device_listener) == sizeof(ext_data_control_device_v1_listener));
static_assert(sizeof(data_device_listener) == sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(data_source_listener) == sizeof(ext_data_control_source_v1_listener));
static_assert(sizeof(data_source_listener) == sizeof(zwlr_data_control_source_v1_listener));
static_assert(sizeof(data_offer_listener) == sizeof(ext_data_control_offer_v1_listener));
static_assert(sizeof(data_offer_listener) == sizeof(zwlr_data_control_offer_v1_listener));

// What the registry announced; bound once its announcements are all in.
struct globals {
    // Each field holds a global's registry name, the number a bind asks for; zero stands for one
    // not announced.
    std::uint32_t seat = 0;
    std::uint32_t ext_manager = 0;
    std::uint32_t wlr_manager = 0;
};

void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& found = *static_cast<globals*>(data);
    // The first seat wins: seats announced as 5 and then 9 leave 5 here, and the second matches
    // neither manager below.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && found.seat == 0)
        found.seat = name;
    else if (std::strcmp(interface, ext_data_control_manager_v1_interface.name) == 0)
        found.ext_manager = name;
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        found.wlr_manager = name;
}

// libwayland aborts on an event whose listener entry is null, so even an ignored event needs a
// function.
void on_global_remove(void*, wl_registry*, std::uint32_t)
{
}

const wl_registry_listener registry_listener{on_global, on_global_remove};

// Listeners run inside libwayland's C code, which no exception may cross.
void on_offer_type(void* data, wl_proxy*, const char* mime_type)
{
    auto& announced = *static_cast<data_offer*>(data);
    if (announced.types.size() >= most_offer_types)
        return;
    try {
        // The string belongs to the event and may be gone once this handler returns, so the record
        // keeps a copy.
        announced.types.emplace_back(mime_type);
    } catch (const std::bad_alloc&) {
        // Without memory for it, the type is as good as not offered.
    }
}

const data_offer_listener offer_listener{on_offer_type};

// The types of an offer follow as events on its own proxy, so the listener has to be attached
// within this handler, before the next event is dispatched.
void on_data_offer(void* data, wl_proxy*, wl_proxy* proxy)
{
    take_offer(static_cast<selection_watch*>(data)->offers, proxy);
}

// A null proxy means an empty selection. `announced` tells that case from a selection not reported
// yet, which leaves `selection` null as well.
void on_selection(void* data, wl_proxy*, wl_proxy* proxy)
{
    auto& watch = *static_cast<selection_watch*>(data);
    watch.selection = proxy;
    watch.announced = true;
}

// The device proxy still exists after this event; end_selection_watch destroys it.
void on_finished(void* data, wl_proxy*)
{
    static_cast<selection_watch*>(data)->finished = true;
}

void on_primary_selection(void*, wl_proxy*, wl_proxy*)
{
}

const data_device_listener selection_listener{on_data_offer, on_selection, on_finished, on_primary_selection};

} // namespace

bool connect_data_control(data_control_connection& connection, steady::time_point deadline, std::string* why)
{
    // Frees what an earlier call left in `connection`, which must therefore be default-initialized
    // or come from this function.
    disconnect_data_control(connection);
    std::string reason;
    connection.display = connect_to_named_compositor(reason);
    globals found;
    wl_registry* registry = connection.display ? wl_display_get_registry(connection.display) : nullptr;
    // Stored before any check, so that disconnect_data_control frees the registry on the failure
    // paths too.
    connection.registry = reinterpret_cast<wl_proxy*>(registry);
    if (connection.display && reason.empty()) {
        // The listener has to be in place before the round trip dispatches the announcements,
        // since events without a listener are dropped.
        if (!registry || wl_registry_add_listener(registry, &registry_listener, &found) != 0 ||
            !roundtrip_before(connection.display, deadline))
            reason = why_compositor_failed(connection.display);
        else if (found.ext_manager == 0 && found.wlr_manager == 0)
            reason = "the Wayland display '" + compositor_name() + "' offers no data-control protocol";
        else if (found.seat == 0)
            reason = "the Wayland display '" + compositor_name() + "' offers no seat";
    }
    // Both are tested because the display can be null with an empty reason, when no compositor is
    // named; `why` then becomes empty.
    if (!connection.display || !reason.empty()) {
        if (why)
            *why = reason;
        // Closes the display only after the reason is worked out, as why_compositor_failed needs
        // it open.
        disconnect_data_control(connection);
        return false;
    }
    // Version 1 of either protocol has all we use.
    connection.interfaces = found.ext_manager != 0 ? &ext_interfaces : &wlr_interfaces;
    // This choice must match the one of the interfaces above. With no ext manager and a wlr
    // manager named 12, 12 is bound with the wlr tables; with both announced, ext wins.
    const std::uint32_t manager = found.ext_manager != 0 ? found.ext_manager : found.wlr_manager;
    connection.manager = static_cast<wl_proxy*>(wl_registry_bind(registry, manager, connection.interfaces->manager, 1));
    connection.seat = static_cast<wl_proxy*>(wl_registry_bind(registry, found.seat, &wl_seat_interface, 1));
    // Binding only makes the proxies and queues the requests; the flush sends them. A compositor's
    // objection to a bind would show up in a later exchange, not here.
    if (!connection.manager || !connection.seat || wl_display_flush(connection.display) < 0) {
        if (why)
            *why = "the Wayland display '" + compositor_name() + "' went away";
        disconnect_data_control(connection);
        return false;
    }
    return true;
}

// Devices, sources and offers made on the connection are not recorded in it, so the caller
// destroys them first: a proxy must not be used once its display is gone.
void disconnect_data_control(data_control_connection& connection)
{
    // Closing the connection frees the compositor's side of every object; the
    // proxies are ours to free.
    if (connection.manager)
        wl_proxy_destroy(connection.manager);
    if (connection.seat)
        wl_proxy_destroy(connection.seat);
    if (connection.registry)
        wl_proxy_destroy(connection.registry);
    if (connection.display)
        wl_display_disconnect(connection.display);
    // With all pointers null again, a second call does nothing.
    connection = {};
}

wl_proxy* get_data_device(const data_control_connection& connection)
{
    // Given an interface, libwayland creates the new proxy and returns it, or null on failure; the
    // null argument holds the place of the new object's id.
    return wl_proxy_marshal_flags(connection.manager, EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE,
                                  connection.interfaces->device, wl_proxy_get_version(connection.manager), 0,
                                  nullptr, connection.seat);
}

wl_proxy* create_data_source(const data_control_connection& connection)
{
    return wl_proxy_marshal_flags(connection.manager, EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE,
                                  connection.interfaces->source, wl_proxy_get_version(connection.manager), 0,
                                  nullptr);
}

// A null source clears the selection. The protocols allow a source to be set only once, so each
// new text needs a new one.
void set_selection(wl_proxy* device, wl_proxy* source)
{
    wl_proxy_marshal_flags(device, EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr, wl_proxy_get_version(device), 0,
                           source);
}

void destroy_device(wl_proxy* device)
{
    // The flag frees the proxy together with sending the request, so `device` is invalid
    // afterwards. The same goes for destroy_source and destroy_offer.
    wl_proxy_marshal_flags(device, EXT_DATA_CONTROL_DEVICE_V1_DESTROY, nullptr, wl_proxy_get_version(device),
                           WL_MARSHAL_FLAG_DESTROY);
}

// All types must be offered before the source goes to set_selection; a later offer is a protocol
// error.
void offer_type(wl_proxy* source, const char* mime_type)
{
    wl_proxy_marshal_flags(source, EXT_DATA_CONTROL_SOURCE_V1_OFFER, nullptr, wl_proxy_get_version(source), 0,
                           mime_type);
}

void destroy_source(wl_proxy* source)
{
    wl_proxy_marshal_flags(source, EXT_DATA_CONTROL_SOURCE_V1_DESTROY, nullptr, wl_proxy_get_version(source),
                           WL_MARSHAL_FLAG_DESTROY);
}

// libwayland duplicates `fd` for sending, so the caller still owns its own and closes it. A reader
// that keeps a pipe's write end open never sees the end of the text.
void receive_offer(wl_proxy* offer, const char* mime_type, int fd)
{
    wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_RECEIVE, nullptr, wl_proxy_get_version(offer), 0,
                           mime_type, fd);
}

void destroy_offer(wl_proxy* offer)
{
    wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_DESTROY, nullptr, wl_proxy_get_version(offer),
                           WL_MARSHAL_FLAG_DESTROY);
}

void take_offer(std::vector<std::unique_ptr<data_offer>>& offers, wl_proxy* proxy)
{
    try {
        // Each record has its own allocation, so the address given to the listener below stays
        // valid when the vector grows.
        offers.push_back(std::make_unique<data_offer>(data_offer{proxy, {}}));
    } catch (const std::bad_alloc&) {
        destroy_offer(proxy);
        return;
    }
    listen_to_offer(proxy, &offer_listener, offers.back().get());
}

void listen_to_device(wl_proxy* device, const data_device_listener* listener, void* data)
{
    // libwayland takes a listener as a plain array of function pointers and keeps the pointer
    // without copying, so the listener and `data` must outlive the proxy's events.
    wl_proxy_add_listener(device, reinterpret_cast<void (**)(void)>(const_cast<data_device_listener*>(listener)), data);
}

void listen_to_source(wl_proxy* source, const data_source_listener* listener, void* data)
{
    wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<data_source_listener*>(listener)), data);
}

void listen_to_offer(wl_proxy* offer, const data_offer_listener* listener, void* data)
{
    wl_proxy_add_listener(offer, reinterpret_cast<void (**)(void)>(const_cast<data_offer_listener*>(listener)), data);
}

// The device's events write into `watch` by address, so it must not move or go away before
// end_selection_watch. After a null result there is no device to end.
wl_proxy* watch_selection(const data_control_connection& connection, selection_watch& watch)
{
    wl_proxy* device = get_data_device(connection);
    if (device)
        listen_to_device(device, &selection_listener, &watch);
    return device;
}

void end_selection_watch(wl_proxy* device, selection_watch& watch)
{
    for (const auto& offer : watch.offers)
        destroy_offer(offer->proxy);
    // The records are cleared after their proxies are destroyed, because each proxy's listener
    // points at its record.
    watch.offers.clear();
    watch.selection = nullptr;
    destroy_device(device);
}

// The result is borrowed from `watch` and lasts until end_selection_watch. It is also null when
// the selected offer could not be recorded.
const data_offer* selected_offer(const selection_watch& watch)
{
    for (const auto& offer : watch.offers) {
        if (watch.selection && offer->proxy == watch.selection)
            return offer.get();
    }
    return nullptr;
}

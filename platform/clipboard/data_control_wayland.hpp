#pragma once

// The compositor's data-control protocol, the one way a Wayland client
// without the keyboard focus (Brantivo's window seldom has it) can read and
// set the clipboard. Two protocols carry it, alike but for their names:
// ext_data_control_v1 (KWin 6, wlroots 0.19) and the older
// zwlr_data_control_unstable_v1 (wlroots, KWin 5). Their messages come in the
// same order, so the calls here take the proxies of either. The compositor
// may be slow or gone: every wait has a deadline, and a failed connection
// reads as "no clipboard".

#include "deadline.hpp"

#include "runtime/wayland/exchange_wayland.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_proxy;

// The text types a reader asks for, most preferred first, and a keeper offers.
inline constexpr const char* wayland_text_types[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                                     "STRING", "TEXT"};

struct data_control_interfaces {
    const wl_interface* manager;
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
};

// A connection to the compositor WAYLAND_DISPLAY names, with its first seat
// and a data-control manager bound.
struct data_control_connection {
    wl_display* display = nullptr;
    wl_proxy* registry = nullptr;
    wl_proxy* seat = nullptr;
    wl_proxy* manager = nullptr;
    const data_control_interfaces* interfaces = nullptr;
};

// Connects and binds ext_data_control_manager_v1, or else
// zwlr_data_control_manager_v1; false (and nothing left open) when
// WAYLAND_DISPLAY is unset, the compositor cannot be reached or answers too
// late, or offers neither protocol or no seat: then `why`, where given, says
// which, in a few words (nothing when no compositor is named at all).
bool connect_data_control(data_control_connection& connection, steady::time_point deadline,
                          std::string* why = nullptr);
void disconnect_data_control(data_control_connection& connection);

// The protocol's requests, for either protocol's proxies.
wl_proxy* get_data_device(const data_control_connection& connection);
wl_proxy* create_data_source(const data_control_connection& connection);
void set_selection(wl_proxy* device, wl_proxy* source);
void destroy_device(wl_proxy* device);
void offer_type(wl_proxy* source, const char* mime_type);
void destroy_source(wl_proxy* source);
void receive_offer(wl_proxy* offer, const char* mime_type, int fd);
void destroy_offer(wl_proxy* offer);

// An offer the compositor announced (a device's data_offer event), with the
// types it names one by one after that; more than most_offer_types of them
// are not kept, as no text needs them.
inline constexpr std::size_t most_offer_types = 256;
struct data_offer {
    wl_proxy* proxy;
    std::vector<std::string> types;
};

// Takes an announced offer into `offers` and records the types it names from
// now on there; the record stays where it is until the offer is destroyed.
// An offer there is no memory to record is destroyed at once: a selection
// that names it then names none, as an empty selection does.
void take_offer(std::vector<std::unique_ptr<data_offer>>& offers, wl_proxy* proxy);

// The protocol's events. The listeners' layouts are those the scanner
// generates for either protocol.
struct data_device_listener {
    void (*data_offer)(void* data, wl_proxy* device, wl_proxy* offer);
    void (*selection)(void* data, wl_proxy* device, wl_proxy* offer); // offer may be null
    void (*finished)(void* data, wl_proxy* device);
    void (*primary_selection)(void* data, wl_proxy* device, wl_proxy* offer);
};
struct data_source_listener {
    void (*send)(void* data, wl_proxy* source, const char* mime_type, int32_t fd);
    void (*cancelled)(void* data, wl_proxy* source);
};
struct data_offer_listener {
    void (*offer)(void* data, wl_proxy* offer, const char* mime_type);
};
void listen_to_device(wl_proxy* device, const data_device_listener* listener, void* data);
void listen_to_source(wl_proxy* source, const data_source_listener* listener, void* data);
void listen_to_offer(wl_proxy* offer, const data_offer_listener* listener, void* data);

// The seat's selection as a reader follows it on a data device of its own:
// the offers the device announced, the one the selection names (null for
// none), whether the selection was announced, and whether the compositor has
// finished the device.
struct selection_watch {
    std::vector<std::unique_ptr<data_offer>> offers;
    wl_proxy* selection = nullptr;
    bool announced = false;
    bool finished = false;
};

// Makes a data device on `connection` that reports into `watch` from now on;
// nullptr when none can be made. end_selection_watch destroys the device and
// the offers it announced.
wl_proxy* watch_selection(const data_control_connection& connection, selection_watch& watch);
void end_selection_watch(wl_proxy* device, selection_watch& watch);

// The announced offer the selection names; nullptr for none.
const data_offer* selected_offer(const selection_watch& watch);

// The window's X11 side: what the toolkit cannot do on X. The window's size is
// fixed from its first map on, so that tiling window managers let it float;
// close requests and the keys that end or pause the program are taken off the
// connection before the toolkit sees them; the client area is held at the
// surface's size; the alert is a plain X window.

#include "toolkit.hpp"
#include "toolkit_window.hpp"

#include "runtime/errors.hpp"
#include "runtime/run_events.hpp"

// The standard headers first: Xlibint.h defines min and max as macros.
#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <poll.h>
#include <string>

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

Display* display = nullptr;
Window window = None;
Window alert_window = None;
bool alert_close_requested = false;
Atom wm_protocols = None;
Atom wm_delete_window = None;

// Every keycode's symbol with and without Shift and Control, looked up once:
// the converters below run under Xlib's display lock and must not call back
// into Xlib.
constexpr unsigned shift_column = 1;
constexpr unsigned control_column = 2;
std::array<std::array<KeySym, 4>, 256> key_symbols{};

using wire_converter = Bool (*)(Display*, XEvent*, xEvent*);
wire_converter convert_key_press = nullptr;
wire_converter convert_client_message = nullptr;

enum class window_event { other, end, pause, close_alert };

window_event classify(const XEvent& event)
{
    if (event.type == KeyPress) {
        const bool control = (event.xkey.state & ControlMask) != 0;
        const unsigned column = ((event.xkey.state & ShiftMask) ? shift_column : 0) | (control ? control_column : 0);
        const KeySym symbol = key_symbols[event.xkey.keycode & 0xFF][column];
        // Ctrl+Pause counts as Break also under key maps that give Control no
        // level of its own on that key.
        if (symbol == XK_Break || (symbol == XK_Pause && control) || (symbol == XK_Scroll_Lock && control))
            return window_event::end;
        if (symbol == XK_Pause || (symbol == XK_Num_Lock && control))
            return window_event::pause;
        return window_event::other;
    }
    if (event.type == ClientMessage && event.xclient.message_type == wm_protocols &&
        event.xclient.format == 32 && Atom(event.xclient.data.l[0]) == wm_delete_window)
        return event.xclient.window == alert_window ? window_event::close_alert : window_event::end;
    return window_event::other;
}

// Reports the event to the runtime; returns whether it is taken away from the
// toolkit.
bool take(const XEvent& event)
{
    switch (classify(event)) {
    case window_event::end:
        request_end();
        return true;
    case window_event::pause:
        request_pause();
        return true;
    case window_event::close_alert:
        alert_close_requested = true;
        return true;
    case window_event::other:
        break;
    }
    if (event.type == KeyPress)
        note_key_press();
    return false;
}

// Xlib converts each event as it comes off the connection, before it enters
// the queue the toolkit reads. An event refused here never reaches the toolkit,
// which would otherwise destroy the window on a close request and drop Pause,
// Break and Scroll Lock; and unlike a look into the queue before each of the
// toolkit's turns, nothing can slip past while the toolkit reads.
Bool take_key_press(Display* connection, XEvent* event, xEvent* wire)
{
    return convert_key_press(connection, event, wire) && !take(*event);
}

Bool take_client_message(Display* connection, XEvent* event, xEvent* wire)
{
    return convert_client_message(connection, event, wire) && !take(*event);
}

Bool is_runtime_event(Display*, XEvent* event, XPointer)
{
    return classify(*event) != window_event::other;
}

// Tells window managers that the user may not resize the client area away
// from width x height. Keeps the position hints the toolkit set for -geometry.
void fix_client_size(Display* connection, Window target, int width, int height)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    long supplied = 0;
    XGetWMNormalHints(connection, target, hints, &supplied);
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(connection, target, hints);
    XFree(hints);
}

// Whether the window asks to start iconic (-iconic), as the toolkit tells the
// window manager in its WM_HINTS before the map.
bool starts_iconic(Display* connection, Window target)
{
    XWMHints* hints = XGetWMHints(connection, target);
    const bool iconic = hints && (hints->flags & StateHint) && hints->initial_state == IconicState;
    if (hints)
        XFree(hints);
    return iconic;
}

// After mapping its window the toolkit waits until the server reports it
// shown (MapNotify). A window manager keeps a window that starts iconic
// unmapped until the user opens it, so that report may never come, and the
// window's start-up, which the end waits for, would never be over. The window
// counts as shown at once instead, as it would be on a display without a
// window manager; the toolkit itself does nothing with the report.
void count_as_shown(Display* connection, Window target)
{
    XEvent shown{};
    shown.xmap.type = MapNotify;
    shown.xmap.display = connection;
    shown.xmap.event = target;
    shown.xmap.window = target;
    XPutBackEvent(connection, &shown);
}

// The size the window opens with, while its first map is still to come.
bool first_map_pending = false;
int first_width = 0;
int first_height = 0;

} // namespace

// A tiling window manager (i3, sway, Hyprland) lets a window of a fixed size
// float rather than take a tile, which would push the user's windows aside.
// It decides once, when it takes the window on at its first map, from the
// hints it finds then; the toolkit maps its window inside glutCreateWindow and
// waits there until the window is shown, so hints set after that call come
// too late. Hence the program's own XMapWindow, which the toolkit calls in
// place of Xlib's: the program exports it (CMakeLists.txt beside this file),
// and a library loaded later finds the program's symbols before those of the
// libraries the program links. The toolkit's window gets its fixed size on
// the toolkit's own connection, ahead of the map request. (A dialog's window
// type would float it too, but GNOME then drops the minimise button and
// places the window elsewhere.)
int XMapWindow(Display* connection, Window mapped)
{
    using map_call = int (*)(Display*, Window);
    static const auto map_window = reinterpret_cast<map_call>(dlsym(RTLD_NEXT, "XMapWindow"));
    if (map_window == nullptr) {
        std::fprintf(stderr, "brantivo: Xlib's XMapWindow is missing\n");
        end_for_failed_window();
    }
    if (!first_map_pending)
        return map_window(connection, mapped);
    first_map_pending = false;
    fix_client_size(connection, mapped, first_width, first_height);
    const int mapping = map_window(connection, mapped);
    if (starts_iconic(connection, mapped))
        count_as_shown(connection, mapped);
    return mapping;
}

void prepare_window_system(int width, int height)
{
    first_width = width;
    first_height = height;
    first_map_pending = true;
}

void attach_window_system()
{
    display = reinterpret_cast<decltype(&glXGetCurrentDisplay)>(opengl_call("glXGetCurrentDisplay"))();
    window = reinterpret_cast<decltype(&glXGetCurrentDrawable)>(opengl_call("glXGetCurrentDrawable"))();
    wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

    int first_keycode = 0;
    int last_keycode = 0;
    XDisplayKeycodes(display, &first_keycode, &last_keycode);
    for (int keycode = first_keycode; keycode <= last_keycode && keycode < 256; ++keycode) {
        for (unsigned column = 0; column < 4; ++column) {
            const unsigned state = ((column & shift_column) ? ShiftMask : 0) | ((column & control_column) ? ControlMask : 0);
            unsigned consumed = 0;
            KeySym symbol = NoSymbol;
            XkbLookupKeySym(display, KeyCode(keycode), state, &consumed, &symbol);
            key_symbols[std::size_t(keycode)][column] = symbol;
        }
    }

    convert_key_press = XESetWireToEvent(display, KeyPress, take_key_press);
    convert_client_message = XESetWireToEvent(display, ClientMessage, take_client_message);
    first_map_pending = false;

    // Whatever arrived while the window was being made is already queued.
    XEvent event;
    while (XCheckIfEvent(display, &event, is_runtime_event, nullptr))
        take(event);
}

void wait_for_window_system(int timeout_ms)
{
    if (alert_close_requested) {
        XDestroyWindow(display, alert_window);
        alert_window = None;
        alert_close_requested = false;
    }
    if (XEventsQueued(display, QueuedAfterFlush) > 0)
        return;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, timeout_ms);
}

void hold_client_size(int width, int height)
{
    fix_client_size(display, window, width, height);
}

void show_alert(std::string_view title, std::string_view text)
{
    constexpr int margin = 16;
    constexpr int least_width = 240;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const std::string line(text);
    const std::string caption(title);

    XFontStruct* font = XLoadQueryFont(display, "fixed");
    const int text_width = font ? XTextWidth(font, line.data(), int(line.size())) : 0;
    const int width = text_width + 2 * margin > least_width ? text_width + 2 * margin : least_width;
    const int height = (font ? font->ascent + font->descent : 0) + 2 * margin;

    // The text is painted into the window's background, so the server shows
    // it on every exposure and nothing here has to wait for events.
    const Pixmap background = XCreatePixmap(display, root, unsigned(width), unsigned(height),
                                            unsigned(DefaultDepth(display, screen)));
    GC gc = XCreateGC(display, background, 0, nullptr);
    XSetForeground(display, gc, WhitePixel(display, screen));
    XFillRectangle(display, background, gc, 0, 0, unsigned(width), unsigned(height));
    if (font) {
        XSetFont(display, gc, font->fid);
        XSetForeground(display, gc, BlackPixel(display, screen));
        XDrawString(display, background, gc, margin, margin + font->ascent, line.data(), int(line.size()));
        XFreeFont(display, font);
    }
    XFreeGC(display, gc);

    alert_window = XCreateSimpleWindow(display, root, 0, 0, unsigned(width), unsigned(height), 1,
                                       BlackPixel(display, screen), WhitePixel(display, screen));
    XSetWindowBackgroundPixmap(display, alert_window, background);
    XFreePixmap(display, background);
    XStoreName(display, alert_window, caption.c_str());
    // A window manager closes a window without this protocol by cutting its
    // client's connection, which would take the program's window with it.
    XSetWMProtocols(display, alert_window, &wm_delete_window, 1);
    XMapRaised(display, alert_window);
    XFlush(display);
}

/*
 * Watches and prods another program's windows over an X connection of its own, opened in the
 * constructor and closed in the destructor. Window ids come from wait_for_window, which polls the
 * root's children; the other methods take such an id and ask the server afresh, keeping nothing
 * between calls. A query about a window that has gone gives an empty, zero or false result instead
 * of ending the test.
 */
#include "x_observer.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace {

// The probe may end while it is being looked at; a request about a window
// that has gone then fails, and Xlib's default handler would end the test.
int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

x_observer::x_observer() : display_(XOpenDisplay(nullptr))
{
    if (display_ == nullptr)
        throw std::runtime_error("cannot open the test display");
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(ignore_error);
}

x_observer::~x_observer()
{
    XCloseDisplay(display_);
}

x_observer::window_id x_observer::wait_for_window(std::chrono::milliseconds timeout,
                                                  const std::string& wanted_caption)
{
    window_id found = 0;
    eventually(
        [&] {
            Window root, parent;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
                return false;
            // Only direct children of the root are looked at, from the bottom of the stack up, and
            // the first match ends the search.
            for (unsigned i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                if (XFetchName(display_, children[i], &name) && name != nullptr) {
                    if (wanted_caption.empty() || wanted_caption == name)
                        found = children[i];
                    XFree(name);
                }
            }
            if (children)
                XFree(children);
            return found != 0;
        },
        timeout);
    return found;
}

std::string x_observer::caption(window_id window)
{
    char* name = nullptr;
    if (!XFetchName(display_, window, &name) || name == nullptr)
        return {};
    std::string result = name;
    XFree(name);
    return result;
}

x_observer::geometry x_observer::geometry_of(window_id window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return {};
    // The position is relative to the parent window, which for a child of the root means screen
    // coordinates.
    return {attributes.x, attributes.y, attributes.width, attributes.height};
}

bool x_observer::viewable(window_id window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

bool x_observer::asks_to_start_iconic(window_id window)
{
    XWMHints* hints = XGetWMHints(display_, window);
    if (hints == nullptr)
        return false;
    const bool iconic = (hints->flags & StateHint) && hints->initial_state == IconicState;
    XFree(hints);
    return iconic;
}

void x_observer::kill_client(window_id window)
{
    XKillClient(display_, window);
    // Waits until the server has handled the kill, so a failed request is reported before this
    // returns.
    XSync(display_, False);
}

void x_observer::send_close_request(window_id window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask the event goes to the client that created the window, whatever events it
    // selected.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

void x_observer::send_key_press(window_id window, unsigned long keysym, unsigned modifiers)
{
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display_);
    event.xkey.time = CurrentTime;
    event.xkey.state = modifiers;
    // The keycode names a key, not a shifted symbol: for a capital letter the caller must also
    // pass ShiftMask.
    event.xkey.keycode = XKeysymToKeycode(display_, keysym);
    event.xkey.same_screen = True;
    XSendEvent(display_, window, True, KeyPressMask, &event);
    XFlush(display_);
}

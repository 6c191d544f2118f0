// What reading the X clipboard and keeping it share (see selection_x11.hpp).

#include "selection_x11.hpp"

#include "runtime/x11/display_x11.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

namespace {

// The display named on the command line, or empty for the default one.
std::string display_name;

// A property's value as XGetWindowProperty hands it over.
struct taken_value {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0; // bytes left unread
    std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

// Reads up to `units` 32-bit units of a property, and deletes it when it was
// read whole. False when the server refused; throws std::bad_alloc when
// there is no memory for the value.
bool take_value(Display* display, Window window, Atom name, long units, taken_value& out)
{
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, name, 0, units, True, AnyPropertyType, &out.type,
                                          &out.format, &out.count, &out.after, &data);
    out.data.reset(data);
    if (status == BadAlloc)
        throw std::bad_alloc();
    return status == Success;
}

} // namespace

atoms intern_atoms(Display* display)
{
    const char* names[] = {"CLIPBOARD", "UTF8_STRING", "TEXT", "COMPOUND_TEXT", "text/plain;charset=utf-8",
                           "text/plain", "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "INCR", "ATOM_PAIR",
                           "NULL", "CLIPBOARD_MANAGER", "BRANTIVO_TRANSFER", "BRANTIVO_TARGETS"};
    Atom found[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), std::size(names), False, found);
    return {found[0], found[1], found[2],  found[3],  found[4],  found[5],  found[6],  found[7],
            found[8], found[9], found[10], found[11], found[12], found[13], found[14], found[15]};
}

Window create_hidden_window(Display* display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    return window;
}

void set_clipboard_display_name(const char* name)
{
    if (name)
        display_name = name;
}

Display* open_clipboard_display()
{
    return connect_x_display(display_name.c_str());
}

bool take_property(Display* display, Window window, Atom name, property& out, std::size_t limit)
{
    // The request counts in 32-bit units; one more than the limit allows
    // tells a property that is too long from one that just fits.
    const long units = static_cast<long>(std::min<std::size_t>(limit / 4 + 1, whole_property));
    taken_value value;
    if (!take_value(display, window, name, units, value))
        return false;
    out.type = value.type;
    out.format = value.format;
    out.incomplete = value.after > 0 || (value.format == 8 && value.count > limit);
    out.bytes.clear();
    if (value.format == 8 && value.data)
        out.bytes.assign(reinterpret_cast<const char*>(value.data.get()), value.count);
    return value.type != None;
}

bool take_atom_list(Display* display, Window window, Atom name, std::vector<Atom>& out, long most)
{
    out.clear();
    taken_value value;
    if (!take_value(display, window, name, most, value))
        return false;
    // Only a property taken whole was deleted with the reading.
    if (value.after > 0)
        XDeleteProperty(display, window, name);
    if (value.type != XA_ATOM || value.format != 32 || value.after > 0 || !value.data)
        return false;
    // Xlib hands 32-bit items over as longs.
    const Atom* items = reinterpret_cast<const Atom*>(value.data.get());
    out.assign(items, items + value.count);
    return true;
}

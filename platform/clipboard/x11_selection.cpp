// What reading the X clipboard and keeping it share (see x11_selection.hpp).

#include "x11_selection.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

namespace {

// The display named on the command line, or empty for the default one.
std::string display_name;

} // namespace

atoms intern_atoms(Display* display)
{
    const char* names[] = {"CLIPBOARD", "UTF8_STRING", "TEXT", "COMPOUND_TEXT", "text/plain;charset=utf-8",
                           "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "INCR", "ATOM_PAIR", "NULL",
                           "CLIPBOARD_MANAGER", "BRANTIVO_TRANSFER", "BRANTIVO_TARGETS"};
    Atom found[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), std::size(names), False, found);
    return {found[0], found[1], found[2], found[3], found[4], found[5], found[6], found[7],
            found[8], found[9], found[10], found[11], found[12], found[13], found[14]};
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
    return XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
}

bool take_property(Display* display, Window window, Atom name, property& out, std::size_t limit)
{
    // The request counts in 32-bit units; one more than the limit allows
    // tells a property that is too long from one that just fits.
    const long units = static_cast<long>(std::min<std::size_t>(limit / 4 + 1, whole_property));
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, name, 0, units, True, AnyPropertyType, &type, &format,
                                          &count, &after, &data);
    if (status == BadAlloc)
        throw std::bad_alloc();
    if (status != Success)
        return false;
    const std::unique_ptr<unsigned char, int (*)(void*)> held(data, XFree);
    out.type = type;
    out.format = format;
    out.incomplete = after > 0 || (format == 8 && count > limit);
    out.bytes.clear();
    if (format == 8 && data)
        out.bytes.assign(reinterpret_cast<const char*>(data), count);
    return type != None;
}

bool take_atom_list(Display* display, Window window, Atom name, std::vector<Atom>& out, long most)
{
    out.clear();
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, name, 0, most, True, AnyPropertyType, &type, &format,
                                          &count, &after, &data);
    if (status == BadAlloc)
        throw std::bad_alloc();
    if (status != Success)
        return false;
    const std::unique_ptr<unsigned char, int (*)(void*)> held(data, XFree);
    // Only a property taken whole was deleted with the reading.
    if (after > 0)
        XDeleteProperty(display, window, name);
    if (type != XA_ATOM || format != 32 || after > 0 || !data)
        return false;
    // Xlib hands 32-bit items over as longs.
    const Atom* items = reinterpret_cast<const Atom*>(data);
    out.assign(items, items + count);
    return true;
}

// What the window needs of an X display (see display_needs_x11.hpp).

#include "display_needs_x11.hpp"

#include <X11/Xutil.h>

std::string window_display_shortcoming(Display* display)
{
    const std::string name = DisplayString(display);
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    if (!XQueryExtension(display, "GLX", &opcode, &first_event, &first_error))
        return "the X display '" + name + "' does not offer OpenGL (it has no GLX extension)";
    // The toolkit's window is RGBA, which takes a visual whose pixels are
    // colour values rather than palette entries. The visuals came with the
    // connection: no request is made.
    for (const int visual_class : {TrueColor, DirectColor}) {
        XVisualInfo wanted{};
        wanted.screen = DefaultScreen(display);
        wanted.c_class = visual_class;
        int count = 0;
        XVisualInfo* found = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
        if (found)
            XFree(found);
        if (count > 0)
            return {};
    }
    return "the X display '" + name + "' offers no true-colour visual, which OpenGL needs";
}

#pragma once

#include <X11/Xlib.h>

#include <string>

// What the window needs of an X display, asked at start-up on a connection
// that is open anyway, before the run has written anything: the toolkit's
// OpenGL window needs the GLX extension and a true-colour visual. Asked here
// it costs one round trip; found only when the window is made, after the
// clipboard work, a display without them would cost the user's text.

// Why the window cannot be made on `display`, in a few words on one line;
// empty when nothing it needs is missing.
std::string window_display_shortcoming(Display* display);

#pragma once

#include <string_view>

// The program's window and its drawing surfaces.

// Sets the window's caption; the window is created with the last title set, or
// "Untitled" when none was.
void set_window_title(std::string_view title);

// Creates an off-screen surface of width x height pixels in a screen mode
// (0 to 2, 7 to 13, 32 or 256), cleared to colour 0. Returns its handle, or -1
// when no memory can be had for it. Other arguments raise error 5.
int new_surface(int width, int height, int mode);

// Makes the surface the visible screen. The window then shows it scaled to its
// client area and asks for a client area of the surface's size.
void use_surface(int handle);

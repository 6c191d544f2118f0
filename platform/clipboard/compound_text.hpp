#pragma once

// COMPOUND_TEXT, the X clipboard's text type from before UTF-8: ISO 8859-1
// until an escape sequence switches to another character set (Cyrillic, the
// Japanese and Chinese sets, UTF-8 itself). Programs built on Xt and Motif
// offer their texts in it, some of them in nothing else.

#include <X11/Xlib.h>

#include <string>

// Turns a compound text into UTF-8, the system's text encoding; characters
// that have no place in UTF-8 (a malformed escape sequence) are left out.
// `compound_text` is the display's COMPOUND_TEXT atom. False, with `text`
// as it was, when the text cannot be converted in the time and memory a
// clipboard read may take (see compound_text.cpp), or once the end of the
// program has begun. Throws std::bad_alloc when there is no memory for the
// result.
bool compound_text_to_utf8(Display* display, Atom compound_text, std::string& text);

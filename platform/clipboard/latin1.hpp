#pragma once

// ISO 8859-1 (Latin-1), the encoding of the X clipboard's STRING type: the
// characters U+0000 to U+00FF, one byte each. A UTF-8 text goes into it only
// when it holds no other character.

#include <memory>
#include <string>
#include <string_view>

// Whether the text is UTF-8 and holds no character beyond U+00FF.
bool fits_latin1(std::string_view text);

// The text in Latin-1: the same string when it is ASCII, whose bytes are the
// same there, else a copy; null when it does not fit, or there is no memory
// for the copy.
std::shared_ptr<const std::string> latin1_of(const std::shared_ptr<const std::string>& text);

#pragma once

// ISO 8859-1 (Latin-1), the encoding of the X clipboard's STRING type: the
// characters U+0000 to U+00FF, one byte each. A UTF-8 text goes into it only
// when it holds no other character.

#include <optional>
#include <string>
#include <string_view>

// Whether the text is ASCII alone, whose bytes are the same in Latin-1.
bool is_ascii(std::string_view text);

// The UTF-8 text in Latin-1; nothing when it is not UTF-8, or holds a
// character beyond U+00FF. Throws std::bad_alloc when there is no memory for
// the copy.
std::optional<std::string> utf8_to_latin1(std::string_view text);

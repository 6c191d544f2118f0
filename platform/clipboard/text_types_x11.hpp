#pragma once

// The X clipboard's text types: which of them a reader asks an owner for, and
// how an answer in each becomes a text in the system's encoding.
//
// What an answer's bytes are is told by its type, the one its property
// carries, and not by the target asked for: some owners hand out their one
// format under whatever target is asked for (xclip does), and an owner asked
// for TEXT answers in a type of its own choice.

#include "selection_x11.hpp"

#include <string>
#include <vector>

// The text types among the targets an owner lists, best first:
// text/plain;charset=utf-8, COMPOUND_TEXT, TEXT (the owner's choice), STRING
// (ISO 8859-1 alone). UTF8_STRING, the best of all, is asked for before the
// list, and is never among these.
std::vector<Atom> text_targets_among(const atoms& atom, const std::vector<Atom>& offered);

// Makes the text out of `answer`'s bytes, up to the first zero byte: UTF-8
// (UTF8_STRING, text/plain;charset=utf-8) and STRING as they are, like an
// answer typed TEXT (owners that type it so send their text as it is);
// COMPOUND_TEXT converted into UTF-8. False for an answer of any other type
// or format, or one that cannot be converted (compound_text.hpp). Throws
// std::bad_alloc when there is no memory for a conversion.
bool answer_as_text(Display* display, const atoms& atom, property& answer, std::string& text);

#pragma once

// The cases of a parameter table print as their names, so that test listings,
// ctest and failure messages name a case by what it is rather than by its
// bytes. GoogleTest looks for PrintTo beside the case's type, so a test file
// brings this one into the namespace of its cases:
//
//     using case_names::PrintTo;

#include <ostream>

namespace case_names {

template <class Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace case_names

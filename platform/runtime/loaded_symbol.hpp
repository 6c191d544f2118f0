#pragma once

#include <dlfcn.h>

// Looks `name` up in a library loaded with dlopen (nullptr when it did not
// load) as a call of `into`'s type; false when it is not there.
template <typename call>
bool find_symbol(void* library, call& into, const char* name)
{
    into = library ? reinterpret_cast<call>(dlsym(library, name)) : nullptr;
    return into != nullptr;
}

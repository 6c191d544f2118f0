// A stand-in for the libraries Brantivo loads itself once it runs (freeglut,
// GLEW, OpenGL, xkbcommon and OpenAL Soft; platform/window/toolkit_loaded.cpp,
// platform/window/xkbcommon_loaded.cpp and platform/tone/openal_loaded.cpp),
// which its file therefore does not name. It links the
// same calls in, as the Windows build does, so that dpkg-shlibdeps finds in it
// the packages the Debian package depends on for them, with the least
// versions that have those calls. Built for packaging only; never installed.
#include "tone/openal.hpp"
#include "window/toolkit.hpp"
#include "window/xkbcommon.hpp"

int main()
{
    return load_window_toolkit() && load_xkbcommon() && load_openal() ? 0 : 1;
}

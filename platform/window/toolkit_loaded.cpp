// The window toolkit loaded when the window starts. Linked in, OpenGL's
// dispatch libraries, freeglut and GLEW would cost every start their mapping
// and relocation before main, which the clipboard work, the program's point,
// would wait for; loaded here, they cost it nothing.
#include "toolkit.hpp"

#include "runtime/loaded_symbol.hpp"

#include <dlfcn.h>
#include <malloc.h>

namespace {

void* opengl = nullptr;

} // namespace

const toolkit_calls* load_window_toolkit()
{
    static toolkit_calls calls;
    // Mesa's software renderer starts a thread per core, and glibc gives each
    // new thread a heap of its own, reserving 64 MiB of address space apiece.
    // Under a limit of address space (ulimit -v) the renderer does not survive
    // a failed reservation, so the window's threads share the heaps there are.
    mallopt(M_ARENA_MAX, 2);
    // The names of the libraries the build was made against
    // (CMakeLists.txt beside this file).
    opengl = dlopen(BRANTIVO_OPENGL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* glut = dlopen(BRANTIVO_GLUT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* glew = dlopen(BRANTIVO_GLEW_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const bool complete = find_symbol(glut, calls.glutInitErrorFunc, "glutInitErrorFunc")
        && find_symbol(glut, calls.glutInit, "glutInit")
        && find_symbol(glut, calls.glutInitDisplayMode, "glutInitDisplayMode")
        && find_symbol(glut, calls.glutInitWindowSize, "glutInitWindowSize")
        && find_symbol(glut, calls.glutGet, "glutGet")
        && find_symbol(glut, calls.glutSetOption, "glutSetOption")
        && find_symbol(glut, calls.glutCreateWindow, "glutCreateWindow")
        && find_symbol(glut, calls.glutDisplayFunc, "glutDisplayFunc")
        && find_symbol(glut, calls.glutReshapeFunc, "glutReshapeFunc")
        && find_symbol(glut, calls.glutSpecialFunc, "glutSpecialFunc")
        && find_symbol(glut, calls.glutCloseFunc, "glutCloseFunc")
        && find_symbol(glut, calls.glutMainLoopEvent, "glutMainLoopEvent")
        && find_symbol(glut, calls.glutSetWindowTitle, "glutSetWindowTitle")
        && find_symbol(glut, calls.glutReshapeWindow, "glutReshapeWindow")
        && find_symbol(glut, calls.glutPostRedisplay, "glutPostRedisplay")
        && find_symbol(glut, calls.glutSwapBuffers, "glutSwapBuffers")
        && find_symbol(glut, calls.glutGetModifiers, "glutGetModifiers")
        && find_symbol(glew, calls.glewInit, "glewInit")
        && find_symbol(glew, calls.glewGetErrorString, "glewGetErrorString")
        && find_symbol(opengl, calls.glViewport, "glViewport")
        && find_symbol(opengl, calls.glClearColor, "glClearColor")
        && find_symbol(opengl, calls.glClear, "glClear")
        && find_symbol(opengl, calls.glPixelStorei, "glPixelStorei")
        && find_symbol(opengl, calls.glRasterPos2f, "glRasterPos2f")
        && find_symbol(opengl, calls.glPixelZoom, "glPixelZoom")
        && find_symbol(opengl, calls.glDrawPixels, "glDrawPixels");
    return complete ? &calls : nullptr;
}

void* opengl_call(const char* name)
{
    return opengl ? dlsym(opengl, name) : nullptr;
}

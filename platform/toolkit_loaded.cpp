// The window toolkit loaded when the window starts. Linked in, OpenGL's
// dispatch libraries, freeglut and GLEW cost every start a millisecond or so
// of mapping and relocation before main, which the clipboard work, the
// program's point, would wait for; loaded here, they cost it nothing.
#include "window_toolkit.hpp"

#include <dlfcn.h>

namespace {

void* opengl = nullptr;

template <typename call>
bool find(void* library, call& into, const char* name)
{
    into = library ? reinterpret_cast<call>(dlsym(library, name)) : nullptr;
    return into != nullptr;
}

} // namespace

const toolkit_calls* load_window_toolkit()
{
    static toolkit_calls calls;
    // The names of the libraries the build was made against
    // (platform/CMakeLists.txt).
    opengl = dlopen(BRANTIVO_OPENGL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* glut = dlopen(BRANTIVO_GLUT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* glew = dlopen(BRANTIVO_GLEW_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const bool complete = find(glut, calls.glutInitErrorFunc, "glutInitErrorFunc")
        && find(glut, calls.glutInit, "glutInit")
        && find(glut, calls.glutInitDisplayMode, "glutInitDisplayMode")
        && find(glut, calls.glutInitWindowSize, "glutInitWindowSize")
        && find(glut, calls.glutGet, "glutGet")
        && find(glut, calls.glutSetOption, "glutSetOption")
        && find(glut, calls.glutCreateWindow, "glutCreateWindow")
        && find(glut, calls.glutDisplayFunc, "glutDisplayFunc")
        && find(glut, calls.glutReshapeFunc, "glutReshapeFunc")
        && find(glut, calls.glutSpecialFunc, "glutSpecialFunc")
        && find(glut, calls.glutCloseFunc, "glutCloseFunc")
        && find(glut, calls.glutMainLoopEvent, "glutMainLoopEvent")
        && find(glut, calls.glutSetWindowTitle, "glutSetWindowTitle")
        && find(glut, calls.glutReshapeWindow, "glutReshapeWindow")
        && find(glut, calls.glutPostRedisplay, "glutPostRedisplay")
        && find(glut, calls.glutSwapBuffers, "glutSwapBuffers")
        && find(glut, calls.glutGetModifiers, "glutGetModifiers")
        && find(glew, calls.glewInit, "glewInit")
        && find(glew, calls.glewGetErrorString, "glewGetErrorString")
        && find(opengl, calls.glViewport, "glViewport")
        && find(opengl, calls.glClearColor, "glClearColor")
        && find(opengl, calls.glClear, "glClear")
        && find(opengl, calls.glPixelStorei, "glPixelStorei")
        && find(opengl, calls.glRasterPos2f, "glRasterPos2f")
        && find(opengl, calls.glPixelZoom, "glPixelZoom")
        && find(opengl, calls.glDrawPixels, "glDrawPixels");
    return complete ? &calls : nullptr;
}

void* opengl_call(const char* name)
{
    return opengl ? dlsym(opengl, name) : nullptr;
}

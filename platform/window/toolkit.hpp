#pragma once

// The window toolkit's calls (freeglut, GLEW and OpenGL), in one table, so
// that each system can get at the libraries in its own way: Linux loads them
// when the window starts (toolkit_loaded.cpp), which keeps them out of
// the program's start; Windows links them into the program
// (toolkit_linked.cpp).

// GLEW has to come before the toolkit's header, which pulls in gl.h.
#include <GL/glew.h>

#include <GL/freeglut.h>

struct toolkit_calls {
    decltype(&::glutInitErrorFunc) glutInitErrorFunc;
    decltype(&::glutInit) glutInit;
    decltype(&::glutInitDisplayMode) glutInitDisplayMode;
    decltype(&::glutInitWindowSize) glutInitWindowSize;
    decltype(&::glutGet) glutGet;
    decltype(&::glutSetOption) glutSetOption;
    decltype(&::glutCreateWindow) glutCreateWindow;
    decltype(&::glutDisplayFunc) glutDisplayFunc;
    decltype(&::glutReshapeFunc) glutReshapeFunc;
    decltype(&::glutSpecialFunc) glutSpecialFunc;
    decltype(&::glutCloseFunc) glutCloseFunc;
    decltype(&::glutMainLoopEvent) glutMainLoopEvent;
    decltype(&::glutSetWindowTitle) glutSetWindowTitle;
    decltype(&::glutReshapeWindow) glutReshapeWindow;
    decltype(&::glutPostRedisplay) glutPostRedisplay;
    decltype(&::glutSwapBuffers) glutSwapBuffers;
    decltype(&::glutGetModifiers) glutGetModifiers;
    decltype(&::glewInit) glewInit;
    decltype(&::glewGetErrorString) glewGetErrorString;
    decltype(&::glViewport) glViewport;
    decltype(&::glClearColor) glClearColor;
    decltype(&::glClear) glClear;
    decltype(&::glPixelStorei) glPixelStorei;
    decltype(&::glRasterPos2f) glRasterPos2f;
    decltype(&::glPixelZoom) glPixelZoom;
    decltype(&::glDrawPixels) glDrawPixels;
};

// The toolkit's calls, or nullptr when a library or a call is missing. Called
// once, on the main thread, before the window is made.
const toolkit_calls* load_window_toolkit();

// A call of the OpenGL library by name, for a window system's own needs (the
// X11 window asks GLX for the current display); nullptr when missing. Only
// where the library is loaded (toolkit_loaded.cpp), after
// load_window_toolkit has succeeded.
void* opengl_call(const char* name);

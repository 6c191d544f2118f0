// The window toolkit linked into the program, as the Windows build has it:
// the program is one file that needs nothing but Windows.
#include "toolkit.hpp"

const toolkit_calls* load_window_toolkit()
{
    static const toolkit_calls calls{
        glutInitErrorFunc, glutInit,           glutInitDisplayMode, glutInitWindowSize, glutGet,
        glutSetOption,     glutCreateWindow,   glutDisplayFunc,     glutReshapeFunc,    glutSpecialFunc,
        glutCloseFunc,     glutMainLoopEvent,  glutSetWindowTitle,  glutReshapeWindow,  glutPostRedisplay,
        glutSwapBuffers,   glutGetModifiers,   glewInit,            glewGetErrorString, glViewport,
        glClearColor,      glClear,            glPixelStorei,       glRasterPos2f,      glPixelZoom,
        glDrawPixels,
    };
    return &calls;
}


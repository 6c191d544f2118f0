// The toolkit's window (freeglut) on the process's main thread: it loads the
// toolkit, creates the window once the run lets it, and runs the window's
// loop for the rest of the process's life, showing the frames and the caption
// the other threads hand over.

#include "options.hpp"
#include "start_and_render.hpp"
#include "toolkit.hpp"
#include "toolkit_window.hpp"
#include "window_loop.hpp"

#include "runtime/errors.hpp"
#include "runtime/run_events.hpp"
#include "runtime/start_up_order.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The main thread's own state.
const toolkit_calls* toolkit = nullptr;
const char* program_name = "";
window_view& view = *new window_view;
int client_width = default_screen_width;
int client_height = default_screen_height;
bool window_open = false;

// The toolkit's own message format, but the end is the runtime's: the
// toolkit's exit() would run static destructors under the other threads, and
// would leave a text the run wrote in place of the user's.
void report_toolkit_error(const char* format, va_list arguments)
{
    std::fprintf(stderr, "freeglut (%s): ", program_name);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    end_for_failed_window();
}

void display_frame()
{
    toolkit->glViewport(0, 0, client_width, client_height);
    toolkit->glClearColor(0, 0, 0, 1);
    toolkit->glClear(GL_COLOR_BUFFER_BIT);
    const frame& shown = view.shown;
    if (shown.width > 0) {
        toolkit->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        toolkit->glRasterPos2f(-1, -1);
        toolkit->glPixelZoom(float(client_width) / float(shown.width), float(client_height) / float(shown.height));
        toolkit->glDrawPixels(shown.width, shown.height, GL_RGB, GL_UNSIGNED_BYTE, shown.rgb.data());
    }
    toolkit->glutSwapBuffers();
}

void note_client_size(int width, int height)
{
    client_width = width;
    client_height = height;
}

// Without a window manager Alt+F4 reaches the window as a key.
void end_on_alt_f4(int key, int, int)
{
    if (key == GLUT_KEY_F4 && (toolkit->glutGetModifiers() & GLUT_ACTIVE_ALT))
        request_end();
}

// Close requests are taken before the toolkit sees them; this only catches
// one that slipped through, after which the toolkit has destroyed the window.
void window_closed()
{
    window_open = false;
    request_end();
}

bool handle_events(int timeout_ms)
{
    wait_for_window_system(timeout_ms);
    toolkit->glutMainLoopEvent();
    return window_open;
}

// Asked again with every frame until the client area has the frame's size;
// the window keeps its top-left corner.
void reshape_to(const frame& next)
{
    if (next.width != client_width || next.height != client_height)
        toolkit->glutReshapeWindow(next.width, next.height);
}

const window_calls toolkit_window_calls{
    handle_events,
    [](const char* title) { toolkit->glutSetWindowTitle(title); },
    hold_client_size,
    reshape_to,
    [] { toolkit->glutPostRedisplay(); },
};

} // namespace

void run_window(const window_options& options)
{
    program_name = options.program_name.c_str();
    wait_until_window_may_start();
    toolkit = load_window_toolkit();
    if (toolkit == nullptr) {
        std::fprintf(stderr, "%s: cannot load freeglut, GLEW and OpenGL\n", program_name);
        end_for_failed_window();
    }
    toolkit->glutInitErrorFunc(report_toolkit_error);
    // The toolkit keeps pointers into its command line for the process's life.
    static std::vector<char*> command_line = toolkit_command_line(options);
    int argc = int(command_line.size()) - 1;
    toolkit->glutInit(&argc, command_line.data());

    // Multisampling is welcome but not needed.
    toolkit->glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_MULTISAMPLE);
    if (!toolkit->glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
        toolkit->glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
        if (!toolkit->glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
            std::fprintf(stderr, "%s: the display offers no OpenGL format with double buffering and a depth "
                                 "buffer\n", program_name);
            end_for_failed_window();
        }
    }
    // Set after glutInit, so that -geometry only places the window and its
    // client area stays 640 x 400.
    toolkit->glutInitWindowSize(default_screen_width, default_screen_height);
    toolkit->glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);

    prepare_window_system(default_screen_width, default_screen_height);
    toolkit->glutCreateWindow(title_for_new_window().c_str());
    window_open = true;
    attach_window_system();

    const GLenum loaded = toolkit->glewInit();
    if (loaded != GLEW_OK)
        show_alert("Alert", reinterpret_cast<const char*>(toolkit->glewGetErrorString(loaded)));

    toolkit->glutDisplayFunc(display_frame);
    toolkit->glutReshapeFunc(note_client_size);
    toolkit->glutSpecialFunc(end_on_alt_f4);
    toolkit->glutCloseFunc(window_closed);
    note_window_up();
    run_window_loop(view, toolkit_window_calls);
}

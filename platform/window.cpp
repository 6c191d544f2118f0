#include "window.hpp"

#include "events.hpp"
#include "runtime_internal.hpp"
#include "window_backend.hpp"
#include "window_toolkit.hpp"

#include <array>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int default_width = 640;
constexpr int default_height = 400;

// The loop's longest sleep: a new frame or caption waits at most this long to
// be shown.
constexpr int window_loop_timeout_ms = 16;

struct free_pixels {
    void operator()(std::uint8_t* pixels) const { std::free(pixels); }
};

struct surface {
    int width;
    int height;
    int mode;
    std::unique_ptr<std::uint8_t[], free_pixels> pixels;
};

bool is_screen_mode(int mode)
{
    return (mode >= 0 && mode <= 2) || (mode >= 7 && mode <= 13) || mode == 32 || mode == 256;
}

// Mode 32 keeps the bytes blue, green, red, alpha per pixel, every other mode
// a palette index.
std::size_t bytes_per_pixel(int mode)
{
    return mode == 32 ? 4 : 1;
}

// The 16-colour palette. Palette surfaces are only ever cleared, so no pixel
// holds an index beyond it.
constexpr std::array<std::array<std::uint8_t, 3>, 16> palette{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The visible screen as RGB bytes, bottom row first as glDrawPixels takes them.
struct frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool operator==(const frame&) const = default;
};

frame render(const surface& screen)
{
    frame rendered{screen.width, screen.height,
                   std::vector<std::uint8_t>(std::size_t(screen.width) * std::size_t(screen.height) * 3)};
    const std::size_t row_pixels = std::size_t(screen.width);
    std::uint8_t* out = rendered.rgb.data();
    for (int y = screen.height - 1; y >= 0; --y) {
        const std::size_t row = std::size_t(y) * row_pixels;
        for (std::size_t x = 0; x < row_pixels; ++x) {
            if (screen.mode == 32) {
                const std::uint8_t* pixel = screen.pixels.get() + (row + x) * 4;
                *out++ = pixel[2];
                *out++ = pixel[1];
                *out++ = pixel[0];
            } else {
                const auto& colour = palette[screen.pixels[row + x] & 15];
                *out++ = colour[0];
                *out++ = colour[1];
                *out++ = colour[2];
            }
        }
    }
    return rendered;
}

// What the threads share is made once and never destroyed: an exit() from
// one thread (Xlib's handler of a lost display calls it) must not tear it
// down under the others.

// Surfaces are made and chosen on the run's thread and read by the renderer
// on the supervising thread. A handle is an index into `surfaces`.
std::mutex& surfaces_lock = *new std::mutex;
std::condition_variable& screen_acknowledged = *new std::condition_variable;
std::vector<surface>& surfaces = *new std::vector<surface>;
int visible_screen = 0;
unsigned screen_requests = 0;
unsigned screen_acknowledgements = 0;
bool renderer_running = false;

// The latest frame, on its way from the supervising thread to the main thread.
std::mutex& frame_lock = *new std::mutex;
frame& latest_frame = *new frame;
bool frame_fresh = false;

// The caption may be set from the run's thread before, during or after the
// window's creation on the main thread; counting the changes lets the main
// thread apply whatever came last.
std::mutex& title_lock = *new std::mutex;
std::string& window_title = *new std::string("Untitled");
unsigned title_changes = 0;

// Set once the window is up, or can no longer come up, for an end that waits
// for it.
std::mutex& start_up_lock = *new std::mutex;
std::condition_variable& start_up_finished = *new std::condition_variable;
bool window_started = false;

// The main thread's own state.
const toolkit_calls* toolkit = nullptr;
const char* program_name = "";
frame& shown_frame = *new frame;
int client_width = default_width;
int client_height = default_height;
int held_width = 0;
int held_height = 0;
unsigned shown_title_changes = 0;
bool window_open = false;

// The toolkit's own message format, but with the status taken straight to the
// exit: its exit() would run static destructors under the other threads.
void report_toolkit_error(const char* format, va_list arguments)
{
    std::fprintf(stderr, "freeglut (%s): ", program_name);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    exit_process(1);
}

void display_frame()
{
    toolkit->glViewport(0, 0, client_width, client_height);
    toolkit->glClearColor(0, 0, 0, 1);
    toolkit->glClear(GL_COLOR_BUFFER_BIT);
    if (shown_frame.width > 0) {
        toolkit->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        toolkit->glRasterPos2f(-1, -1);
        toolkit->glPixelZoom(float(client_width) / float(shown_frame.width),
                    float(client_height) / float(shown_frame.height));
        toolkit->glDrawPixels(shown_frame.width, shown_frame.height, GL_RGB, GL_UNSIGNED_BYTE, shown_frame.rgb.data());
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

void show_latest_title()
{
    std::string title;
    {
        std::lock_guard lock(title_lock);
        if (title_changes == shown_title_changes)
            return;
        title = window_title;
        shown_title_changes = title_changes;
    }
    toolkit->glutSetWindowTitle(title.c_str());
}

void show_latest_frame()
{
    frame next;
    {
        std::lock_guard lock(frame_lock);
        if (!frame_fresh)
            return;
        frame_fresh = false;
        next = std::move(latest_frame);
    }
    if (next.width != held_width || next.height != held_height) {
        hold_client_size(next.width, next.height);
        held_width = next.width;
        held_height = next.height;
    }
    // Asked again with every frame until the client area has the frame's
    // size; the window keeps its top-left corner.
    if (next.width != client_width || next.height != client_height)
        toolkit->glutReshapeWindow(next.width, next.height);
    if (next != shown_frame) {
        shown_frame = std::move(next);
        toolkit->glutPostRedisplay();
    }
}

} // namespace

void set_window_title(std::string_view title)
{
    std::lock_guard lock(title_lock);
    window_title.assign(title.data(), title.size());
    ++title_changes;
}

int new_surface(int width, int height, int mode)
{
    if (width < 1 || height < 1)
        raise_error(illegal_function_call);
    if (!is_screen_mode(mode))
        raise_error(illegal_function_call);

    // calloc clears to colour 0 and reports a size it cannot have, overflow
    // included, as a null pointer instead of throwing.
    std::unique_ptr<std::uint8_t[], free_pixels> pixels(static_cast<std::uint8_t*>(
        std::calloc(std::size_t(width) * std::size_t(height), bytes_per_pixel(mode))));
    if (!pixels)
        return -1;
    std::lock_guard lock(surfaces_lock);
    try {
        surfaces.push_back({width, height, mode, std::move(pixels)});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int(surfaces.size() - 1);
}

void use_surface(int handle)
{
    std::unique_lock lock(surfaces_lock);
    if (handle < 0 || std::size_t(handle) >= surfaces.size()) {
        lock.unlock();
        raise_error(illegal_function_call);
    }
    visible_screen = handle;
    if (!renderer_running)
        return;

    // The renderer, asked for a frame at once, acknowledges with it; once the
    // end has begun it renders no more, and the run's thread goes to the end
    // instead.
    const unsigned request = ++screen_requests;
    request_frame();
    screen_acknowledged.wait(lock, [&] { return screen_acknowledgements >= request || !renderer_running; });
    if (screen_acknowledgements < request) {
        lock.unlock();
        process_events();
    }
}

void create_default_screen()
{
    const int handle = new_surface(default_width, default_height, 0);
    std::lock_guard lock(surfaces_lock);
    visible_screen = handle;
}

void start_rendering()
{
    std::lock_guard lock(surfaces_lock);
    renderer_running = true;
}

void stop_rendering()
{
    std::lock_guard lock(surfaces_lock);
    renderer_running = false;
    screen_acknowledged.notify_all();
}

void render_frame()
{
    frame rendered;
    {
        std::lock_guard lock(surfaces_lock);
        if (!renderer_running)
            return;
        rendered = render(surfaces[std::size_t(visible_screen)]);
        screen_acknowledgements = screen_requests;
        screen_acknowledged.notify_all();
    }
    std::lock_guard lock(frame_lock);
    latest_frame = std::move(rendered);
    frame_fresh = true;
}

void abandon_window_start_up()
{
    std::lock_guard lock(start_up_lock);
    window_started = true;
    start_up_finished.notify_all();
}

void wait_for_window_start_up()
{
    std::unique_lock lock(start_up_lock);
    start_up_finished.wait(lock, [] { return window_started; });
}

void run_window(int argc, char** argv)
{
    program_name = argc > 0 ? argv[0] : "brantivo";
    wait_until_stacks_may_start();
    toolkit = load_window_toolkit();
    if (toolkit == nullptr) {
        std::fprintf(stderr, "%s: cannot load freeglut, GLEW and OpenGL\n", program_name);
        exit_process(1);
    }
    toolkit->glutInitErrorFunc(report_toolkit_error);
    toolkit->glutInit(&argc, argv);

    // Multisampling is welcome but not needed.
    toolkit->glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_MULTISAMPLE);
    if (!toolkit->glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
        toolkit->glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
        if (!toolkit->glutGet(GLUT_DISPLAY_MODE_POSSIBLE))
            exit_process(1);
    }
    // Set after glutInit, so that -geometry only places the window and its
    // client area stays 640 x 400.
    toolkit->glutInitWindowSize(default_width, default_height);
    toolkit->glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);

    std::string title;
    {
        std::lock_guard lock(title_lock);
        title = window_title;
        shown_title_changes = title_changes;
    }
    toolkit->glutCreateWindow(title.c_str());
    window_open = true;
    attach_window_system();

    const GLenum loaded = toolkit->glewInit();
    if (loaded != GLEW_OK)
        show_alert("Alert", reinterpret_cast<const char*>(toolkit->glewGetErrorString(loaded)));

    toolkit->glutDisplayFunc(display_frame);
    toolkit->glutReshapeFunc(note_client_size);
    toolkit->glutSpecialFunc(end_on_alt_f4);
    toolkit->glutCloseFunc(window_closed);
    {
        std::lock_guard lock(start_up_lock);
        window_started = true;
        start_up_finished.notify_all();
    }

    for (;;) {
        wait_for_window_system(window_loop_timeout_ms);
        toolkit->glutMainLoopEvent();
        if (window_open) {
            show_latest_title();
            show_latest_frame();
        }
    }
}

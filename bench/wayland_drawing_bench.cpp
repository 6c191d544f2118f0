// The two ways Brantivo's Wayland window could put its frames on the screen,
// side by side on a headless sway: copying the frame into a shared-memory
// buffer (wl_shm), as the window does, or drawing it with OpenGL through EGL,
// with the frame code the toolkit's window uses (glDrawPixels, scaled to the
// client area). Each way runs in a process of its own, which loads what it
// needs as the program would (EGL and OpenGL with dlopen) and shows the
// default screen's 640 x 400 frame, then the run's 1 x 1 one, as a window
// does: the figures are the time from the process's launch until the
// compositor has shown each frame (its frame callback after the commit), and
// the process's peak memory.
//
// Usage: wayland_drawing_bench [RUNS]
// (Run with --draw shm|egl, it is the process that draws.)
#include "command.hpp"
#include "sway_session.hpp"

#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>
#include <wayland-egl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// --- The drawing process ------------------------------------------------------

long long monotonic_ns()
{
    // This clock is the same for all processes of the machine, so the benchmark can subtract its
    // launch time from stamps taken in the drawing process.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void give_up(const char* why)
{
    std::fprintf(stderr, "wayland_drawing_bench: %s\n", why);
    // In the drawing process, this status is how the benchmark learns that the run failed.
    std::exit(1);
}

struct frame {
    int width;
    int height;
    std::vector<std::uint8_t> rgb; // bottom row first, as glDrawPixels takes it
};

frame black_frame(int width, int height)
{
    // The vector's bytes start as zero, which is black. Rows have no padding: 640 x 400 takes
    // 768000 bytes, 1 x 1 takes 3.
    return {width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
}

// These are filled in by the listeners below while draw() dispatches events. configured stays true
// once set, whereas frame_shown is cleared before each frame.
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
xdg_wm_base* wm_base = nullptr;
bool configured = false;
bool frame_shown = false;

void on_ping(void*, xdg_wm_base* base, std::uint32_t serial)
{
    // A compositor may treat a client that leaves pings unanswered as hung.
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wm_base_listener{on_ping};

// Called once for each global the compositor announces; those not needed are passed over. Binding
// version 1 keeps events of later versions from being sent.
void on_global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, nullptr);
    }
}
// libwayland calls handlers through the table, so even an event that needs no action must have a
// function here.
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener{on_global, on_global_remove};

void on_surface_configure(void*, xdg_surface* surface, std::uint32_t serial)
{
    // The configure has to be acknowledged before a commit that answers it, which is why this is
    // done before draw() is let go on.
    xdg_surface_ack_configure(surface, serial);
    configured = true;
}
const xdg_surface_listener surface_listener{on_surface_configure};

// The suggested size is ignored, since the frames have fixed sizes of their own.
void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void on_toplevel_close(void*, xdg_toplevel*) {}
// This and the next handler fill the places that the listener struct has for events of later
// protocol versions.
void on_configure_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void on_wm_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevel_listener{on_toplevel_configure, on_toplevel_close, on_configure_bounds,
                                              on_wm_capabilities};

void on_frame_done(void*, wl_callback* callback, std::uint32_t)
{
    // A frame callback fires once, so it is destroyed here and draw() asks for a new one for each
    // frame.
    wl_callback_destroy(callback);
    frame_shown = true;
}
const wl_callback_listener frame_listener{on_frame_done};

void on_buffer_release(void*, wl_buffer* buffer)
{
    // Only after the release has the compositor finished reading the buffer, so it is not
    // destroyed earlier.
    wl_buffer_destroy(buffer);
}
const wl_buffer_listener buffer_listener{on_buffer_release};

// The frame copied into a shared-memory buffer of its size, as the window
// does it, and committed.
void draw_with_shm(wl_surface* surface, const frame& shown)
{
    // Four bytes a pixel: 640 x 400 gives a stride of 2560 and a size of 1024000 bytes.
    const std::size_t stride = std::size_t(shown.width) * 4;
    const std::size_t size = stride * std::size_t(shown.height);
    const int fd = memfd_create("bench-window", MFD_CLOEXEC);
    // The new file is empty, and writing to a mapping beyond a file's end would raise SIGBUS, so
    // it gets its size before the mmap.
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
        give_up("no shared memory");
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        give_up("no shared memory");
    auto* out = static_cast<std::uint32_t*>(pixels);
    for (int y = 0; y < shown.height; ++y) {
        // The frame has its bottom row first and the buffer its top row, so the rows are read
        // backwards: y = 0 starts at row 399, byte 399 * 1920 = 766080.
        const std::uint8_t* in = shown.rgb.data() + std::size_t(shown.height - 1 - y) * std::size_t(shown.width) * 3;
        // Three bytes become one XRGB word: 0x12, 0x34, 0x56 give 0x00123456. The top byte is
        // unused in this format.
        for (int x = 0; x < shown.width; ++x, in += 3)
            *out++ = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
    }
    // The pixels stay in the memory file, which the compositor maps for itself.
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, shown.width, shown.height, std::int32_t(stride),
                                                  WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
    // request was made, so both can be let go before the commit.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer, &buffer_listener, nullptr);
    // Attach and damage are only pending until the commit applies them together, along with the
    // frame callback that draw() asked for beforehand.
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, shown.width, shown.height);
    wl_surface_commit(surface);
}

// EGL, OpenGL and the Wayland EGL glue, loaded as the program loads its
// toolkit: only by the process that draws with them.
struct egl_calls {
    PFNEGLGETPLATFORMDISPLAYPROC eglGetPlatformDisplay;
    PFNEGLINITIALIZEPROC eglInitialize;
    PFNEGLBINDAPIPROC eglBindAPI;
    PFNEGLCHOOSECONFIGPROC eglChooseConfig;
    PFNEGLCREATECONTEXTPROC eglCreateContext;
    PFNEGLCREATEPLATFORMWINDOWSURFACEPROC eglCreatePlatformWindowSurface;
    PFNEGLMAKECURRENTPROC eglMakeCurrent;
    PFNEGLSWAPINTERVALPROC eglSwapInterval;
    PFNEGLSWAPBUFFERSPROC eglSwapBuffers;
    // decltype takes just the type from the header's declaration without using the function, so
    // these members create no link-time need for the library.
    decltype(&::wl_egl_window_create) wl_egl_window_create;
    decltype(&::wl_egl_window_resize) wl_egl_window_resize;
    decltype(&::glViewport) glViewport;
    decltype(&::glClearColor) glClearColor;
    decltype(&::glClear) glClear;
    decltype(&::glPixelStorei) glPixelStorei;
    decltype(&::glRasterPos2f) glRasterPos2f;
    decltype(&::glPixelZoom) glPixelZoom;
    decltype(&::glDrawPixels) glDrawPixels;
};

template <typename call>
void load(void* library, call& into, const char* name)
{
    // A library that did not open arrives here as null and fails like a missing symbol, so
    // load_egl() needs no checks of its own and returns no null pointer.
    into = library ? reinterpret_cast<call>(dlsym(library, name)) : nullptr;
    if (!into)
        give_up((std::string("cannot load ") + name).c_str());
}

egl_calls load_egl()
{
    egl_calls calls{};
    // The handles are never closed, because the function pointers must stay valid until the
    // process ends.
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    void* glue = dlopen("libwayland-egl.so.1", RTLD_NOW | RTLD_LOCAL);
    void* gl = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    load(egl, calls.eglGetPlatformDisplay, "eglGetPlatformDisplay");
    load(egl, calls.eglInitialize, "eglInitialize");
    load(egl, calls.eglBindAPI, "eglBindAPI");
    load(egl, calls.eglChooseConfig, "eglChooseConfig");
    load(egl, calls.eglCreateContext, "eglCreateContext");
    load(egl, calls.eglCreatePlatformWindowSurface, "eglCreatePlatformWindowSurface");
    load(egl, calls.eglMakeCurrent, "eglMakeCurrent");
    load(egl, calls.eglSwapInterval, "eglSwapInterval");
    load(egl, calls.eglSwapBuffers, "eglSwapBuffers");
    load(glue, calls.wl_egl_window_create, "wl_egl_window_create");
    load(glue, calls.wl_egl_window_resize, "wl_egl_window_resize");
    load(gl, calls.glViewport, "glViewport");
    load(gl, calls.glClearColor, "glClearColor");
    load(gl, calls.glClear, "glClear");
    load(gl, calls.glPixelStorei, "glPixelStorei");
    load(gl, calls.glRasterPos2f, "glRasterPos2f");
    load(gl, calls.glPixelZoom, "glPixelZoom");
    load(gl, calls.glDrawPixels, "glDrawPixels");
    return calls;
}

struct egl_window {
    egl_calls calls;
    EGLDisplay display;
    EGLSurface surface;
    wl_egl_window* window;
};

// An OpenGL context as the toolkit asks for one: double-buffered RGBA with a
// depth buffer.
egl_window start_egl(wl_display* connection, wl_surface* surface, int width, int height)
{
    egl_window drawn{load_egl(), EGL_NO_DISPLAY, EGL_NO_SURFACE, nullptr};
    const egl_calls& egl = drawn.calls;
    drawn.display = egl.eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, connection, nullptr);
    if (drawn.display == EGL_NO_DISPLAY || !egl.eglInitialize(drawn.display, nullptr, nullptr) ||
        !egl.eglBindAPI(EGL_OPENGL_API))
        give_up("no EGL display with OpenGL");
    // Pairs of attribute and value, closed by EGL_NONE. The colour and depth sizes are minimums.
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                             EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLConfig config;
    EGLint found = 0;
    // The call can succeed without a match, so the count is checked as well.
    if (!egl.eglChooseConfig(drawn.display, wanted, &config, 1, &found) || found == 0)
        give_up("no EGL configuration");
    // Without attributes EGL gives a context that still has the old fixed-function calls, which
    // glDrawPixels and glRasterPos2f belong to.
    const EGLContext context = egl.eglCreateContext(drawn.display, config, EGL_NO_CONTEXT, nullptr);
    drawn.window = egl.wl_egl_window_create(surface, width, height);
    drawn.surface = egl.eglCreatePlatformWindowSurface(drawn.display, config, drawn.window, nullptr);
    if (context == EGL_NO_CONTEXT || drawn.surface == EGL_NO_SURFACE ||
        !egl.eglMakeCurrent(drawn.display, drawn.surface, drawn.surface, context))
        give_up("no EGL context");
    // The frame callback below paces the frames, not EGL.
    egl.eglSwapInterval(drawn.display, 0);
    // The context is not returned: it stays current on this thread, and that is all the GL calls
    // need.
    return drawn;
}

// The toolkit window's frame code, with the swap as its commit.
void draw_with_egl(egl_window& drawn, const frame& shown)
{
    const egl_calls& gl = drawn.calls;
    // On the second frame this shrinks the drawing buffer from 640 x 400 to 1 x 1.
    gl.wl_egl_window_resize(drawn.window, shown.width, shown.height, 0, 0);
    gl.glViewport(0, 0, shown.width, shown.height);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    // Rows are packed; with the default alignment of 4, the 3-byte row of the 1 x 1 frame would
    // count as 4 bytes.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // No matrix is set, so (-1, -1) is the lower left corner, where the frame's first row belongs.
    gl.glRasterPos2f(-1, -1);
    gl.glPixelZoom(1, 1);
    gl.glDrawPixels(shown.width, shown.height, GL_RGB, GL_UNSIGNED_BYTE, shown.rgb.data());
    // The swap attaches the drawn buffer and commits the surface, which also carries the frame
    // callback requested in draw().
    gl.eglSwapBuffers(drawn.display, drawn.surface);
}

// done is a reference to one of the flags above, which the handlers set during the dispatch; a
// copy would never change. The dispatch blocks until events arrive, so the loop does not spin.
void dispatch_until(wl_display* connection, const bool& done)
{
    while (!done) {
        if (wl_display_dispatch(connection) < 0)
            give_up("the compositor went away");
    }
}

// Shows the two frames and prints when each was shown, in nanoseconds on the
// monotonic clock.
int draw(const std::string& way)
{
    const bool with_egl = way == "egl";
    if (!with_egl && way != "shm")
        give_up("--draw takes shm or egl");
    wl_display* connection = wl_display_connect(nullptr);
    if (!connection)
        give_up("no compositor");
    wl_registry* registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    // After the round trip the globals have been announced and on_global has bound the three
    // wanted.
    wl_display_roundtrip(connection);
    // All three are required for either way, so both go through the same setup.
    if (!compositor || !shm || !wm_base)
        give_up("the compositor lacks a global");
    wl_surface* surface = wl_compositor_create_surface(compositor);
    xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(shell_surface, &surface_listener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, nullptr);
    xdg_toplevel_set_title(toplevel, "Brantivo");
    xdg_toplevel_set_min_size(toplevel, 640, 400);
    xdg_toplevel_set_max_size(toplevel, 640, 400);
    // A commit without a buffer asks for the first configure; attaching a buffer before that has
    // come is a protocol error.
    wl_surface_commit(surface);
    dispatch_until(connection, configured);

    egl_window drawn{};
    // Loading the libraries and making the context happen before the first stamp, so their cost is
    // part of the egl way's first figure.
    if (with_egl)
        drawn = start_egl(connection, surface, 640, 400);
    long long shown_at[2];
    const frame frames[2] = {black_frame(640, 400), black_frame(1, 1)};
    for (int i = 0; i < 2; ++i) {
        // The limits are pending state too, and change with the commit that brings the frame of
        // that size.
        xdg_toplevel_set_min_size(toplevel, frames[i].width, frames[i].height);
        xdg_toplevel_set_max_size(toplevel, frames[i].width, frames[i].height);
        // Left true from the first frame, it would end the second wait at once.
        frame_shown = false;
        // The request belongs to the next commit, so it has to precede the drawing; made
        // afterwards, it would wait for a commit that never comes.
        wl_callback_add_listener(wl_surface_frame(surface), &frame_listener, nullptr);
        if (with_egl)
            draw_with_egl(drawn, frames[i]);
        else
            draw_with_shm(surface, frames[i]);
        wl_display_flush(connection);
        dispatch_until(connection, frame_shown);
        shown_at[i] = monotonic_ns();
    }
    // Printed after both stamps, so that writing does not count. time_drawing() reads this very
    // format.
    std::printf("%lld %lld\n", shown_at[0], shown_at[1]);
    return 0;
}

// --- The benchmark ------------------------------------------------------------------

struct drawing_run {
    double first_ms;  // launch until the 640 x 400 frame was shown
    double second_ms; // launch until the 1 x 1 frame was shown
    double peak_mib;
};

// Runs the drawing process in the session and reads its figures.
drawing_run time_drawing(const sway_session& session, const std::string& program, const std::string& way)
{
    // setpriv and env replace themselves with the next program, so the spawned pid becomes the
    // drawing process. Their own start counts in the times, alike for both ways.
    std::vector<std::string> argv = session.command({program, "--draw", way});
    std::vector<char*> args;
    for (std::string& word : argv)
        args.push_back(word.data());
    args.push_back(nullptr);
    int output[2];
    // Both ends close on exec, but the duplicate made as standard output does not, so that is the
    // child's only hold on the pipe.
    if (pipe2(output, O_CLOEXEC) != 0)
        give_up("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    char* no_environment[] = {nullptr};
    const long long launch = monotonic_ns();
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), no_environment) != 0)
        give_up("cannot start the drawing process");
    posix_spawn_file_actions_destroy(&actions);
    // While this process kept a write end open, the read loop below would never see the end of the
    // output.
    close(output[1]);
    std::string line;
    char buffer[256];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, std::size_t(got));
    close(output[0]);
    int status = 0;
    rusage usage{};
    // wait4 is used because it gives this one child's resource usage, and it is repeated when a
    // signal interrupts it.
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    long long first = 0, second = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(line.c_str(), "%lld %lld", &first, &second) != 2)
        give_up(("the drawing process (" + way + ") failed").c_str());
    // Nanoseconds become milliseconds: a launch at 5000000000 and a frame at 5048300000 give 48.3.
    // Linux counts ru_maxrss in KiB, so 51200 is 50 MiB.
    return {double(first - launch) / 1e6, double(second - launch) / 1e6, double(usage.ru_maxrss) / 1024};
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it averages the
// middle two: 3, 5, 8, 20 give 6.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The benchmark starts its own program again with this option, so it is tested before the
    // argument is read as a number of runs.
    if (argc == 3 && std::strcmp(argv[1], "--draw") == 0)
        return draw(argv[2]);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    // The process id keeps two benchmarks running at once out of each other's folder.
    const fs::path directory = fs::temp_directory_path() / ("brantivo-drawing-bench-" + std::to_string(getpid()));
    const sway_session session(directory, false);
    if (!session.running())
        give_up(session.why_not().c_str());
    // A copy the session's user may run.
    const fs::path program = directory / "wayland_drawing_bench";
    // The session's constructor made this directory, so the copy has to come after it; the
    // session's destructor removes both.
    fs::copy_file("/proc/self/exe", program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);

    const char* const ways[] = {"shm", "egl"};
    std::vector<drawing_run> timed[2];
    for (int round = 0; round < runs; ++round) {
        for (int i = 0; i < 2; ++i) {
            // Odd rounds run the ways in reverse, shm then egl, then egl then shm, so that neither
            // gains by always going first.
            const int way = round % 2 ? 1 - i : i;
            timed[way].push_back(time_drawing(session, program.string(), ways[way]));
        }
    }
    std::printf("A Wayland window's frames on a headless sway, each way in a process of its own, median of %d runs:\n"
                "launch until the compositor has shown the 640 x 400 frame, then the 1 x 1 one; peak memory\n",
                runs);
    std::printf("  %-44s %9s %9s %12s\n", "", "640x400", "1x1", "peak memory");
    const char* const names[] = {"shared memory (wl_shm), the frame copied", "EGL and OpenGL, glDrawPixels"};
    for (int way = 0; way < 2; ++way) {
        // The medians are taken column by column, so the three figures of a row may stem from
        // different runs.
        std::vector<double> first, second, peak;
        for (const drawing_run& run : timed[way]) {
            first.push_back(run.first_ms);
            second.push_back(run.second_ms);
            peak.push_back(run.peak_mib);
        }
        std::printf("  %-44s %6.1f ms %6.1f ms %8.1f MiB\n", names[way], median(first), median(second), median(peak));
    }
    return 0;
}

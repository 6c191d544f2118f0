// The window's drawing surfaces and the renderer that turns the visible one
// into frames: surfaces are made and chosen on the run's thread, rendered on
// the supervising thread, and their frames shown by the main thread.

#include "start_and_render.hpp"
#include "window_loop.hpp"
#include "window.hpp"

#include "events.hpp"
#include "runtime/frame_requests.hpp"

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace {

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
// one thread (a library's, such as the window toolkit's, that ends the
// process its own way) must not tear it down under the others.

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

} // namespace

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
    const int handle = new_surface(default_screen_width, default_screen_height, 0);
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

bool take_fresh_frame(frame& into)
{
    std::lock_guard lock(frame_lock);
    if (!frame_fresh)
        return false;
    frame_fresh = false;
    into = std::move(latest_frame);
    return true;
}

// The Wayland window's pixels: each frame copied into a shared-memory buffer
// (wl_shm) of its own size, XRGB with the top row first. No OpenGL: for a
// window that shows still frames it would load a renderer of its own, at
// many times the memory and the time to the first frame.

#include "toplevel_wayland.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The compositor is done with a buffer once it has shown the next one.
void on_buffer_release(void*, wl_buffer* buffer)
{
    wl_buffer_destroy(buffer);
}

const wl_buffer_listener buffer_listener{on_buffer_release};

} // namespace

bool commit_frame(wayland_window& window)
{
    const frame& shown = window.view.shown;
    const int width = shown.width > 0 ? shown.width : default_screen_width;
    const int height = shown.width > 0 ? shown.height : default_screen_height;
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t size = stride * std::size_t(height);
    if (size > std::size_t(INT32_MAX))
        return false;
    const int fd = memfd_create("brantivo-window", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    void* pixels = ftruncate(fd, off_t(size)) == 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                                   : MAP_FAILED;
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    // A new memory file reads as zeros: black, as the default screen is.
    if (shown.width > 0) {
        auto* out = static_cast<std::uint32_t*>(pixels);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = shown.rgb.data() + std::size_t(height - 1 - y) * std::size_t(width) * 3;
            for (int x = 0; x < width; ++x, in += 3)
                *out++ = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
        }
    }
    munmap(pixels, size);
    // The requests carry copies of the descriptor; ours may go at once.
    wl_shm_pool* pool = wl_shm_create_pool(window.shm, fd, std::int32_t(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, std::int32_t(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer, &buffer_listener, nullptr);
    wl_surface_attach(window.surface, buffer, 0, 0);
    wl_surface_damage(window.surface, 0, 0, width, height);
    wl_surface_commit(window.surface);
    return true;
}

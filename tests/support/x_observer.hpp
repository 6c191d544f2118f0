#pragma once

#include <chrono>
#include <string>
#include <thread>

// A program's window seen from another client on the test display, the way a
// window manager or the user's tools see it. Xlib stays inside x_observer.cpp.
class x_observer {
public:
    using window_id = unsigned long;

    struct geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const geometry&) const = default;
    };

    x_observer();
    ~x_observer();
    x_observer(const x_observer&) = delete;
    x_observer& operator=(const x_observer&) = delete;

    // The first top-level window that has a caption (this caption, when one
    // is given); 0 when none appeared within `timeout`.
    window_id wait_for_window(std::chrono::milliseconds timeout, const std::string& wanted_caption = "");

    std::string caption(window_id window);
    geometry geometry_of(window_id window);
    bool viewable(window_id window);
    // Whether the window asks to start minimised (WM_HINTS initial state).
    bool asks_to_start_iconic(window_id window);

    // What a window manager sends when the user clicks the close button.
    void send_close_request(window_id window);
    // Closes the connection of the window's client, as xkill does.
    void kill_client(window_id window);

    // A key press sent straight to the window, with modifiers held (Xlib's
    // ControlMask and the like).
    void send_key_press(window_id window, unsigned long keysym, unsigned modifiers);

    // Polls `holds` every 10 ms until it is true or `timeout` has passed.
    template <class Condition>
    static bool eventually(Condition holds, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!holds()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    struct _XDisplay* display_;
};

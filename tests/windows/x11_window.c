/* Acts on a top-level X window, found by its title, the way a user at the X
 * server does: a window manager's close request, or keys typed into it, and
 * with -p watches that the window stays on the screen until its program has
 * ended, as a program that ends in order does not let its window be taken
 * down first.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

/* When the close request went out, or the last key went down. */
static double acted_at;

/* Windows come and go while the tree is walked; one that is gone by the time
 * it is asked about is simply not the one looked for. */
static int ignore_error(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;
}

static int has_title(Display* display, Window window, const char* title)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* name = NULL;
    int same = 0;
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &name) == Success && name) {
        same = strcmp((const char*)name, title) == 0;
        XFree(name);
        if (same)
            return 1;
    }
    char* plain = NULL;
    if (XFetchName(display, window, &plain) && plain) {
        same = strcmp(plain, title) == 0;
        XFree(plain);
    }
    return same;
}

static Window find_window(Display* display, Window parent, const char* title)
{
    Window root, up, *children = NULL, found = None;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && has_title(display, children[i], title))
            found = children[i];
        else
            found = find_window(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

static Window wait_for_window(Display* display, const char* title)
{
    const time_t deadline = time(NULL) + 30;
    while (time(NULL) < deadline) {
        Window window = find_window(display, DefaultRootWindow(display), title);
        if (window != None)
            return window;
        usleep(20000);
    }
    return None;
}

static void send_close(Display* display, Window window)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    acted_at = now_ms();
}

/* Running, as opposed to ended: gone, or a zombie that nobody waited for. */
static int program_running(pid_t pid)
{
    char path[64], line[512];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* stat = fopen(path, "r");
    if (!stat)
        return 0;
    const int read = fgets(line, sizeof line, stat) != NULL;
    fclose(stat);
    /* The state follows the command name, which is in parentheses and may
     * hold any character. */
    const char* name_end = read ? strrchr(line, ')') : NULL;
    return name_end && name_end[1] == ' ' && name_end[2] != 'Z' && name_end[2] != 'X';
}

static int viewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

/* The program's end takes its window along at once; a window that is gone
 * while the program still runs 20 ms later was taken down before the end. */
static int window_stays_to_the_end(Display* display, Window window, pid_t pid)
{
    const time_t deadline = time(NULL) + 30;
    while (program_running(pid) && time(NULL) < deadline) {
        if (!viewable(display, window)) {
            usleep(20000);
            return !program_running(pid);
        }
        usleep(1000);
    }
    if (!program_running(pid))
        printf("ended %.0f ms after the action\n", now_ms() - acted_at);
    return 1;
}

static int type_chord(Display* display, char* chord)
{
    KeyCode codes[8];
    int count = 0;
    for (char* name = strtok(chord, "+"); name && count < 8; name = strtok(NULL, "+")) {
        KeySym symbol = XStringToKeysym(name);
        codes[count] = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (codes[count] == 0) {
            fprintf(stderr, "x11_window: no key for %s\n", name);
            return 0;
        }
        ++count;
    }
    for (int i = 0; i < count; ++i) {
        XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
        XSync(display, False);
        acted_at = now_ms();
        usleep(30000);
    }
    for (int i = count - 1; i >= 0; --i) {
        XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
        XSync(display, False);
        usleep(30000);
    }
    return 1;
}

/*   x11_window [-p PID] TITLE wait                  waits until it is shown
 *   x11_window [-p PID] TITLE size                  prints its size, WxH
 *   x11_window [-p PID] TITLE close                 sends WM_PROTOCOLS /
 *                                                   WM_DELETE_WINDOW
 *   x11_window [-p PID] TITLE keys KEY[+KEY...]...  focuses the window and
 *                                                   types each chord: keys
 *                                                   pressed in order, then
 *                                                   released in reverse (X
 *                                                   keysym names, such as
 *                                                   Control_L+Scroll_Lock)
 *
 * Every action first waits up to 30 s for a viewable window of that title.
 * With -p PID, it prints how many milliseconds after the close request, or
 * the last key press, the program with that process id ended.
 * Exit status 0 when done, 1 when no such window appeared, 2 on bad use, 3
 * when the window went while its program still ran.
 */
int main(int argc, char** argv)
{
    pid_t watched = 0;
    if (argc > 2 && strcmp(argv[1], "-p") == 0) {
        watched = (pid_t)atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 3 || (strcmp(argv[2], "keys") == 0 && argc < 4)) {
        fprintf(stderr, "usage: x11_window [-p PID] TITLE wait | size | close | keys KEY[+KEY...]...\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x11_window: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    Window window = wait_for_window(display, argv[1]);
    if (window == None) {
        fprintf(stderr, "x11_window: no window titled %s\n", argv[1]);
        return 1;
    }
    if (strcmp(argv[2], "close") == 0) {
        send_close(display, window);
    } else if (strcmp(argv[2], "keys") == 0) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        usleep(100000);
        for (int i = 3; i < argc; ++i)
            if (!type_chord(display, argv[i]))
                return 2;
    } else if (strcmp(argv[2], "size") == 0) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return 1;
        printf("%dx%d\n", attributes.width, attributes.height);
    } else if (strcmp(argv[2], "wait") != 0) {
        fprintf(stderr, "x11_window: unknown action %s\n", argv[2]);
        return 2;
    }
    if (watched && !window_stays_to_the_end(display, window, watched)) {
        fprintf(stderr, "x11_window: the window went while its program still ran\n");
        return 3;
    }
    XCloseDisplay(display);
    return 0;
}

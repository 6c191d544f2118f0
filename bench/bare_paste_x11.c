/* The bare job on X11, as a yardstick for Brantivo's start: connect, read the
 * clipboard as UTF8_STRING, find the key, and fork an owner that serves the
 * URL. No limits, no INCR, no window, no sound: what no program doing the job
 * can do without. paste_latency_bench times it beside Brantivo. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    XConvertSelection(display, clipboard, utf8, utf8, window, CurrentTime);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != SelectionNotify);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* text = NULL;
    if (event.xselection.property == None ||
        XGetWindowProperty(display, window, utf8, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &text) != Success || !text)
        return 0;
    const char* key = strstr((const char*)text, "\"addocid\": \"");
    if (!key)
        return 0;
    char url[64] = "https://www.youtube.com/watch?v=";
    strncat(url, key + 12, 11);
    if (fork() != 0)
        return 0;
    /* The owner: a connection of its own, then the selection, served until
     * someone else takes it. The reader's connection goes with the reader. */
    close(ConnectionNumber(display));
    display = XOpenDisplay(NULL);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    for (;;) {
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            return 0;
        if (event.type != SelectionRequest)
            continue;
        XSelectionRequestEvent* request = &event.xselectionrequest;
        XSelectionEvent reply = {SelectionNotify, 0, True, display, request->requestor, request->selection,
                                 request->target, request->property, request->time};
        if (request->target == targets)
            XChangeProperty(display, request->requestor, request->property, XA_ATOM, 32, PropModeReplace,
                            (unsigned char*)&utf8, 1);
        else if (request->target == utf8 || request->target == XA_STRING)
            XChangeProperty(display, request->requestor, request->property, request->target, 8, PropModeReplace,
                            (unsigned char*)url, (int)strlen(url));
        else
            reply.property = None;
        XSendEvent(display, request->requestor, False, 0, (XEvent*)&reply);
        XFlush(display);
    }
}

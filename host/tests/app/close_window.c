/* Test helper: asks the top-level window titled <title> to close, as a click
 * on its close button would (WM_DELETE_WINDOW); with --probe only looks for
 * it; with --resize <width> <height> resizes it as a user dragging its edge
 * would. Exit 0 when the window is there, 1 when there is no such window
 * yet, 2 when there is no display. */
#include <stdlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static Window find_titled(Display* display, Window parent, const char* title, int depth) {
  Window root, up, *children = NULL, found = 0;
  unsigned int count = 0;
  if (depth > 2 || !XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = NULL;
    /* Only a window on the screen: the toolkit's hidden leader window
     * carries the application's name too. */
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (XFetchName(display, children[i], &name) && name) {
      if (strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
    if (!found) found = find_titled(display, children[i], title, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

int main(int argc, char** argv) {
  int probe = argc == 3 && strcmp(argv[1], "--probe") == 0;
  int resize = argc == 5 && strcmp(argv[1], "--resize") == 0;
  if (argc != 2 && !probe && !resize) {
    fprintf(stderr, "usage: close_window [--probe | --resize <width> <height>] <title>\n");
    return 2;
  }
  const char* title = argv[argc - 1];
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  Window window = find_titled(display, DefaultRootWindow(display), title, 0);
  if (!window || probe) {
    XCloseDisplay(display);
    return window ? 0 : 1;
  }
  if (resize) {
    XResizeWindow(display, window, (unsigned)atoi(argv[2]), (unsigned)atoi(argv[3]));
    XFlush(display);
    XCloseDisplay(display);
    return 0;
  }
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
  XCloseDisplay(display);
  return 0;
}

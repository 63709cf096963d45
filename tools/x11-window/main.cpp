// x11-window: finds a top-level X11 window by its title and reports its size hints or asks it to close,
// as a window manager would. The end-to-end tests use it where WebDriver cannot reach (the close button).
//
//   x11-window <title> geometry   -> {"width":..,"height":..,"minWidth":..,"minHeight":..,"maxWidth":..,"maxHeight":..}
//   x11-window <title> close      -> sends WM_DELETE_WINDOW
// Exit status 3 when no window has that title.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool title_matches(Display* dpy, Window w, const char* title) {
  char* name = nullptr;
  bool match = false;
  if (XFetchName(dpy, w, &name) != 0 && name != nullptr) {
    match = std::strcmp(name, title) == 0;
    XFree(name);
  }
  return match;
}

Window find(Display* dpy, Window root, const char* title) {
  if (title_matches(dpy, root, title)) return root;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, root, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) found = find(dpy, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11-window <title> geometry|close\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "x11-window: cannot open display\n");
    return 2;
  }
  const Window w = find(dpy, DefaultRootWindow(dpy), argv[1]);
  if (w == 0) {
    XCloseDisplay(dpy);
    return 3;
  }
  const std::string action = argv[2];
  if (action == "geometry") {
    XWindowAttributes attrs{};
    XGetWindowAttributes(dpy, w, &attrs);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(dpy, w, &hints, &supplied);
    const bool has_min = (hints.flags & PMinSize) != 0;
    const bool has_max = (hints.flags & PMaxSize) != 0;
    std::printf("{\"width\":%d,\"height\":%d,\"minWidth\":%d,\"minHeight\":%d,\"maxWidth\":%d,\"maxHeight\":%d}\n",
                attrs.width, attrs.height, has_min ? hints.min_width : 0, has_min ? hints.min_height : 0,
                has_max ? hints.max_width : 0, has_max ? hints.max_height : 0);
  } else if (action == "close") {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
  } else {
    XCloseDisplay(dpy);
    return 2;
  }
  XCloseDisplay(dpy);
  return 0;
}

// x11-window: finds a top-level X11 window by its title and reports its size hints or asks it to close,
// as a window manager would. The end-to-end tests use it where WebDriver cannot reach (the close button).
//
//   x11-window <title> geometry   -> {"width":..,"height":..,"minWidth":..,"minHeight":..,"maxWidth":..,"maxHeight":..}
//   x11-window <title> close      -> sends WM_DELETE_WINDOW
//   x11-window - popups           -> the number of pop-up windows on screen (menus: override-redirect)
//   x11-window - keys <key or text>...
//                                 -> presses keys wherever the input goes now (an open menu takes them);
//                                    keysyms joined by "+" are held together ("Control_L+r")
//   x11-window <title> click <x> <y> <button>
//                                 -> a real click of that mouse button at a point of the window's content
//   x11-window <title> dialog     -> {"open":true|false}: a dialog of that title (one with WM_TRANSIENT_FOR)
//   x11-window <title> dialog-keys <key or text>...
//                                 -> focuses that dialog and presses each key named by an X keysym of
//                                    more than one letter ("Return", "Escape", "Tab"), or types the text
// Exit status 3 when no window (or dialog) has that title.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

bool viewable(Display* dpy, Window w) {
  XWindowAttributes attrs{};
  return XGetWindowAttributes(dpy, w, &attrs) != 0 && attrs.map_state == IsViewable;
}

bool is_dialog(Display* dpy, Window w) {
  Window owner = 0;
  return XGetTransientForHint(dpy, w, &owner) != 0 && viewable(dpy, w);
}

// The first window with that title: one of its dialogs when `dialog`, else the window itself (the
// launcher's dialogs carry its title too).
Window find(Display* dpy, Window root, const char* title, bool dialog = false) {
  if (title_matches(dpy, root, title) && is_dialog(dpy, root) == dialog) return root;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, root, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) found = find(dpy, children[i], title, dialog);
  if (children != nullptr) XFree(children);
  return found;
}

int count_popups(Display* dpy) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count) == 0) return 0;
  int popups = 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(dpy, children[i], &attrs) != 0 && attrs.map_state == IsViewable && attrs.override_redirect) ++popups;
  }
  if (children != nullptr) XFree(children);
  return popups;
}

void press(Display* dpy, KeySym sym) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  bool shifted = false;
  if (code == 0) return;
  // A character that needs Shift on this keymap (capitals, most punctuation).
  if (XkbKeycodeToKeysym(dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy, code, 0, 1) == sym) shifted = true;
  const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
  XSync(dpy, False);
}

// Keys held down together, named by keysyms joined with "+" ("Control_L+Shift_L+r"); false when a part
// is not a keysym.
bool press_chord(Display* dpy, const std::string& chord) {
  std::vector<KeyCode> codes;
  for (std::size_t start = 0; start <= chord.size();) {
    const std::size_t end = std::min(chord.find('+', start), chord.size());
    const KeySym sym = XStringToKeysym(chord.substr(start, end - start).c_str());
    const KeyCode code = sym != NoSymbol ? XKeysymToKeycode(dpy, sym) : 0;
    if (code == 0) return false;
    codes.push_back(code);
    start = end + 1;
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
  XSync(dpy, False);
  return true;
}

void press_keys(Display* dpy, int count, char** keys) {
  for (int i = 0; i < count; ++i) {
    const std::string key = keys[i];
    if (key.size() > 1 && key.find('+') != std::string::npos && press_chord(dpy, key)) continue;
    const KeySym named = key.size() > 1 ? XStringToKeysym(key.c_str()) : NoSymbol;
    if (named != NoSymbol) {
      press(dpy, named);
    } else {
      for (unsigned char c : key) press(dpy, c);  // Latin-1 keysyms are the characters themselves
    }
  }
}

int dialog_keys(Display* dpy, Window dialog, int count, char** keys) {
  XRaiseWindow(dpy, dialog);
  XSetInputFocus(dpy, dialog, RevertToParent, CurrentTime);
  XSync(dpy, False);
  usleep(100 * 1000);
  press_keys(dpy, count, keys);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x11-window <title> geometry|close|popups|keys <keys>...|click <x> <y> <button>|dialog|dialog-keys <keys>...\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "x11-window: cannot open display\n");
    return 2;
  }
  const std::string action = argv[2];
  if (action == "popups" || action == "keys") {
    if (action == "popups") {
      std::printf("%d\n", count_popups(dpy));
    } else {
      press_keys(dpy, argc - 3, argv + 3);
    }
    XCloseDisplay(dpy);
    return 0;
  }
  if (action == "dialog" || action == "dialog-keys") {
    const Window d = find(dpy, DefaultRootWindow(dpy), argv[1], true);
    int status = 0;
    if (action == "dialog") {
      std::printf("{\"open\":%s}\n", d != 0 ? "true" : "false");
    } else {
      status = d == 0 ? 3 : dialog_keys(dpy, d, argc - 3, argv + 3);
    }
    XCloseDisplay(dpy);
    return status;
  }
  const Window w = find(dpy, DefaultRootWindow(dpy), argv[1]);
  if (w == 0) {
    XCloseDisplay(dpy);
    return 3;
  }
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
  } else if (action == "click" && argc == 6) {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), std::atoi(argv[3]), std::atoi(argv[4]), &x, &y, &child);
    const unsigned button = static_cast<unsigned>(std::atoi(argv[5]));
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XSync(dpy, False);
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

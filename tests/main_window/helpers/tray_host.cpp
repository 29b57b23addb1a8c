// A system tray host for the tray's tests on the virtual display: it takes the screen's tray
// selection, announces itself as desktop trays do, embeds every icon that asks to dock (its
// window reparented into the host's, kept in the save set so that it outlives the host as
// with a real panel) and prints "docked <window>" for each. SIGTERM ends it as a panel that
// quits: its window and selection go away.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <poll.h>
#include <sys/prctl.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_term(int) { g_stop = 1; }

constexpr long kRequestDock = 0;

}  // namespace

int main() {
  std::signal(SIGTERM, on_term);
  std::signal(SIGINT, on_term);
  // A test that ends (or crashes) takes its tray host with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "tray_host: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  const Atom selection = XInternAtom(dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  const Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom manager = XInternAtom(dpy, "MANAGER", False);
  const Atom orientation = XInternAtom(dpy, "_NET_SYSTEM_TRAY_ORIENTATION", False);

  const Window host = XCreateSimpleWindow(dpy, root, 0, 0, 200, 32, 0, 0, 0);
  XSelectInput(dpy, host, SubstructureNotifyMask | StructureNotifyMask);
  long horizontal = 0;
  XChangeProperty(dpy, host, orientation, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&horizontal), 1);
  XMapWindow(dpy, host);
  XSetSelectionOwner(dpy, selection, host, CurrentTime);
  if (XGetSelectionOwner(dpy, selection) != host) {
    std::fprintf(stderr, "tray_host: another tray holds the selection\n");
    return 1;
  }
  XEvent announce{};
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = manager;
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = static_cast<long>(selection);
  announce.xclient.data.l[2] = static_cast<long>(host);
  XSendEvent(dpy, root, False, StructureNotifyMask, &announce);
  XFlush(dpy);
  std::printf("ready\n");
  std::fflush(stdout);

  int x = 0;
  pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
  while (!g_stop) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == kRequestDock) {
        const Window icon = static_cast<Window>(ev.xclient.data.l[2]);
        XAddToSaveSet(dpy, icon);
        XReparentWindow(dpy, icon, host, x, 0);
        XResizeWindow(dpy, icon, 32, 32);
        XMapWindow(dpy, icon);
        x += 32;
        XFlush(dpy);
        std::printf("docked %lu\n", static_cast<unsigned long>(icon));
        std::fflush(stdout);
      }
    }
    poll(&pfd, 1, 100);
  }
  XCloseDisplay(dpy);
  return 0;
}

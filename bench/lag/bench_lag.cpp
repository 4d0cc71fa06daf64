// Vidurara: a ring around the mouse pointer for presentations.
// How far the ring's window lags behind the pointer: moves the pointer through XTEST to
// random positions, one at a time, and times each move until the X server reports (a
// ConfigureNotify on the root window) a window centred on the new position.
//
//   bench_lag [MOVES] [SIZE]
//
// SIZE is the ring's window size to look for, about the ring's outer diameter (a window
// of another size is not the ring). Prints the median, 90th percentile and maximum in
// milliseconds, and how many moves the ring did not follow within 200 ms.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size())) - 1));
  return v[i];
}

void moveTo(xcb_connection_t *c, xcb_window_t root, int x, int y) {
  xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
  xcb_flush(c);
}

// Waits for a window of about `size` centred on (x, y); the lag in ms, or -1.
double waitForRing(xcb_connection_t *c, int x, int y, int size, Clock::time_point start) {
  const auto deadline = start + std::chrono::milliseconds(200);
  while (Clock::now() < deadline) {
    xcb_generic_event_t *e = xcb_poll_for_event(c);
    if (!e) {
      if (xcb_connection_has_error(c))
        return -1;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    double lag = -1;
    if ((e->response_type & ~0x80) == XCB_CONFIGURE_NOTIFY) {
      const auto *n = reinterpret_cast<xcb_configure_notify_event_t *>(e);
      const double cx = n->x + n->width / 2.0, cy = n->y + n->height / 2.0;
      const bool ringSized =
          std::abs(int(n->width) - size) <= 8 && std::abs(int(n->height) - size) <= 8;
      if (ringSized && std::abs(cx - x) <= 1.5 && std::abs(cy - y) <= 1.5)
        lag = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    std::free(e);
    if (lag >= 0)
      return lag;
  }
  return -1;
}

} // namespace

int main(int argc, char **argv) {
  const int moves = argc > 1 ? std::atoi(argv[1]) : 200;
  const int size = argc > 2 ? std::atoi(argv[2]) : 100;
  int screenNumber = 0;
  xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "bench_lag: no X display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem > 1; ++i)
    xcb_screen_next(&it);
  const xcb_screen_t *screen = it.data;
  const xcb_window_t root = screen->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  std::mt19937 random(12345);
  const int margin = size;
  std::uniform_int_distribution<int> xs(margin, screen->width_in_pixels - margin);
  std::uniform_int_distribution<int> ys(margin, screen->height_in_pixels - margin);
  std::uniform_int_distribution<int> pauses(30, 60);
  std::vector<double> lags;
  int missed = 0;
  for (int i = 0; i < moves; ++i) {
    const int x = xs(random), y = ys(random);
    // Events of the previous move that came late are not this move's.
    while (xcb_generic_event_t *e = xcb_poll_for_event(c))
      std::free(e);
    const auto start = Clock::now();
    moveTo(c, root, x, y);
    const double lag = waitForRing(c, x, y, size, start);
    if (lag < 0)
      ++missed;
    else
      lags.push_back(lag);
    // One move at a time, at about the pace of a hand, at no fixed rhythm (a poll at a
    // fixed rate would otherwise always be met at the same phase).
    std::this_thread::sleep_for(std::chrono::milliseconds(pauses(random)));
  }
  std::printf("%.2f %.2f %.2f %d\n", percentile(lags, 0.5), percentile(lags, 0.9),
              percentile(lags, 1.0), missed);
  xcb_disconnect(c);
  return 0;
}

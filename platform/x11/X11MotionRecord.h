// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <memory>

struct xcb_connection_t;

namespace platform {

// Every move of the pointer, whatever made it: a device, XTEST, or a program that warps
// the pointer (a window manager, a keyboard pointer tool), which makes no XInput 2 raw
// event. The X server's RECORD extension passes on each motion of the devices as it
// handles it, before any window or grab decides who gets it, over a connection of its
// own that carries nothing else. The server hands recorded motion on only when it next
// writes to some client: the caller selects motion over the desktop, to make it write at
// once where no window's client takes the move. Opened on one thread, read on another.
class X11MotionRecord {
public:
  // Null where the X server has no RECORD extension or refuses to record. `client` is
  // a resource of a connection of this program's that stays open while it records.
  static std::unique_ptr<X11MotionRecord> open(unsigned int client);
  ~X11MotionRecord();
  X11MotionRecord(const X11MotionRecord &) = delete;
  X11MotionRecord &operator=(const X11MotionRecord &) = delete;

  // Readable when motion came; -1 once the connection has broken or the server stopped
  // recording.
  int fileDescriptor() const;
  // What came since the last call, taken without waiting.
  struct Motion {
    bool moved = false;  // the pointer moved
    bool placed = false; // and the last recorded motion says where to:
    int x = 0;           // on the root window, device pixels
    int y = 0;
    unsigned int state = 0; // modifier and button mask then
  };
  Motion takeMotion();

private:
  X11MotionRecord(xcb_connection_t *connection, unsigned int sequence, unsigned int root);

  xcb_connection_t *connection_;
  unsigned int sequence_; // the request that each batch of recorded motion answers
  unsigned int root_;     // the root window of the screen followed
  bool ended_ = false;
};

} // namespace platform

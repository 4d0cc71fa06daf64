// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <cstdlib>
#include <utility>

namespace platform {

// Owns one reply of xcb's, which the caller must free. Move-only: a copy would free the
// reply twice.
template <typename Reply> struct Freed {
  Reply *reply;
  explicit Freed(Reply *r) : reply(r) {}
  Freed(const Freed &) = delete;
  Freed &operator=(const Freed &) = delete;
  Freed(Freed &&other) noexcept : reply(std::exchange(other.reply, nullptr)) {}
  Freed &operator=(Freed &&other) noexcept {
    std::swap(reply, other.reply);
    return *this;
  }
  ~Freed() { std::free(reply); }
  Reply *operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};

} // namespace platform

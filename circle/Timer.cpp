// Vidurara: a ring around the mouse pointer for presentations.
#include "Timer.h"

#include <algorithm>

Timer::Timer(QObject *parent) : QObject(parent) {
  // Coarse timers may fire up to 5% early; the click flash is timed against 1000 ms.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &Timer::fire);
}

void Timer::Mode(int mode) {
  mode_ = mode;
  if (mode == ModeSingle || mode == ModeMultiple)
    timer_.start(period_);
  else
    timer_.stop();
}

void Timer::Period(int milliseconds) { period_ = milliseconds; }

void Timer::Sleep() {
  if (mode_ == ModeMultiple)
    timer_.stop();
}

void Timer::Wake(bool now) {
  if (mode_ != ModeMultiple)
    return;
  qint64 wait = 0;
  if (!now && lastFired_.isValid())
    wait = std::max<qint64>(0, period_ - lastFired_.elapsed());
  if (timer_.isActive() && timer_.remainingTime() <= wait)
    return;
  timer_.start(int(wait));
}

void Timer::fire() {
  lastFired_.start();
  if (mode_ == ModeSingle)
    mode_ = ModeOff;
  else if (mode_ == ModeMultiple)
    timer_.start(period_); // before the handler, which may stop or re-arm it
  emit Action(this);
}

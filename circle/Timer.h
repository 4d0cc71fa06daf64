// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A timer with a mode: 0 off, 1 one-shot (fires once, one period after the mode was
// set, then turns itself off), 2 repeating (fires every period). Setting a mode other
// than 0 starts the period afresh. Runs on the thread that made it.
//
// A repeating timer may sleep instead of firing while its owner knows there is nothing
// to do: Sleep stops it until Wake. That costs the program no wake-up at all.
class Timer : public QObject {
  Q_OBJECT
public:
  enum { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

  explicit Timer(QObject *parent = nullptr);

  int Mode() const { return mode_; }
  void Mode(int mode);
  int Period() const { return period_; }
  // Milliseconds; a running timer keeps its current period until it next fires.
  void Period(int milliseconds);

  // A repeating timer fires no more until woken; other modes are left alone.
  void Sleep();
  // A repeating timer fires as soon as the event loop is free (`now`), or else one
  // period after it last fired (at once when that has passed); if it is due earlier
  // already, that stays. Does nothing in the other modes.
  void Wake(bool now);

signals:
  void Action(Timer *timer);

private:
  void fire();

  QTimer timer_; // single shot, re-armed for each period of a repeating timer
  QElapsedTimer lastFired_;
  int period_ = 0;
  int mode_ = ModeOff;
};

// Vidurara: a ring around the mouse pointer for presentations.
// What the black-box tests of the real program share: the program with folders of its
// own, windows of another application, and the ring read back from the screen.
#pragma once

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstdlib>

namespace testsupport {

// The default ring's colour, the red of a click, and the backdrop the tests put beneath.
const QColor Blue(0, 0, 255);
const QColor ClickRed(200, 0, 0);
const QColor Beneath(230, 220, 150);

// A window of another application: one colour, and it records the presses it gets.
class Backdrop : public QWidget {
public:
  explicit Backdrop(QColor colour, Qt::WindowFlags flags = {}) : QWidget(nullptr, flags) {
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setAutoFillBackground(true);
  }
  QList<QPoint> presses; // global positions

protected:
  void mousePressEvent(QMouseEvent *e) override { presses.append(e->globalPosition().toPoint()); }
};

// How many pixels of the screen show `colour`.
inline int pixelsOf(const QImage &screen, QColor colour) {
  const QImage image = screen.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      n += std::abs(qRed(line[x]) - colour.red()) <= 24 &&
           std::abs(qGreen(line[x]) - colour.green()) <= 24 &&
           std::abs(qBlue(line[x]) - colour.blue()) <= 24;
  }
  return n;
}

// The X window ids of the managed windows of process `pid` titled `title`.
inline QStringList windowsOf(qint64 pid, const QString &title) {
  QString out;
  run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}, &out);
  QStringList ids;
  for (const QString &line : out.split(u'\n')) {
    const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
    if (f.size() >= 5 && f[2].toLongLong() == pid && f.mid(4).join(u' ') == title)
      ids.append(f[0]);
  }
  return ids;
}

// True when the window manager has minimised the window.
inline bool minimised(const QString &windowId) {
  QString out;
  run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId, QStringLiteral("_NET_WM_STATE")},
      &out);
  return out.contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
}

// The Control Panels of process `pid` (their title is "Vidurara").
inline QStringList panelWindows(qint64 pid) { return windowsOf(pid, QStringLiteral("Vidurara")); }

// The program with a configuration folder of its own.
class Program {
public:
  // A null `prefs` writes no file; an empty one writes an empty file. `extra` is added
  // to the environment. Its standard error goes to the test's unless `channels` says.
  explicit Program(const QByteArray &prefs = {}, const QProcessEnvironment &extra = {},
                   QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
    if (!prefs.isNull()) {
      QFile file(config.filePath(QStringLiteral("vidurara3.txt")));
      if (file.open(QIODevice::WriteOnly))
        file.write(prefs);
    }
    QProcessEnvironment env = environment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(channels);
    process.start(QStringLiteral(VIDURARA_EXECUTABLE), {});
  }
  // The environment of the program: its folders, for starting another copy.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
  }
  ~Program() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
  }

  // The Control Panel's window id, once the window manager manages it.
  QString panel() {
    if (!panelId.isEmpty())
      return panelId;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      panelId = window(QStringLiteral("Vidurara"));
      if (!panelId.isEmpty())
        return panelId;
      QTest::qWait(50);
    }
    return {};
  }

  // The id of this program's managed window titled `title` now; empty when none is.
  QString window(const QString &title) const {
    const QStringList ids = windowsOf(process.processId(), title);
    return ids.isEmpty() ? QString() : ids.first();
  }

  // Where the program's windows that no window manager manages (its overlay) are shown
  // now, as the X server has them.
  QList<QRect> overlays() const {
    QString ids;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
         QString::number(process.processId())},
        &ids);
    QList<QRect> shown;
    for (const QString &id : ids.split(u'\n', Qt::SkipEmptyParts)) {
      QString info;
      if (run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info) &&
          info.contains(QLatin1String("Override Redirect State: yes")))
        shown.append(xGeometry(id));
    }
    return shown;
  }

  QString prefsFile() const {
    QFile file(config.filePath(QStringLiteral("vidurara3.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  }

  QTemporaryDir config;
  QTemporaryDir runtime;
  QProcess process;
  QString panelId;
};

} // namespace testsupport

// Vidurara: a ring around the mouse pointer for presentations.
// What the black-box tests of the real program share: the program with folders of its
// own, windows of another application, and the ring read back from the screen.
#pragma once

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstdlib>

namespace testsupport {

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

// The client window's absolute position and size as the X server has it.
inline QRect xGeometry(const QString &id) {
  QString out;
  if (!run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &out))
    return {};
  const auto value = [&](const char *name) {
    const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
    return re.match(out).captured(1).toInt();
  };
  return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
               value("Height"));
}

// The program with a configuration folder of its own.
class Program {
public:
  // A null `prefs` writes no file; an empty one writes an empty file. `extra` is added
  // to the environment.
  explicit Program(const QByteArray &prefs = {}, const QProcessEnvironment &extra = {}) {
    if (!prefs.isNull()) {
      QFile file(config.filePath(QStringLiteral("vidurara3.txt")));
      if (file.open(QIODevice::WriteOnly))
        file.write(prefs);
    }
    QProcessEnvironment env = environment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
      QString out;
      run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}, &out);
      for (const QString &line : out.split(u'\n')) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() >= 5 && f[2].toLongLong() == process.processId() &&
            f.mid(4).join(u' ') == QLatin1String("Vidurara"))
          return panelId = f[0];
      }
      QTest::qWait(50);
    }
    return {};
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

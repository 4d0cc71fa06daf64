// Vidurara: a ring around the mouse pointer for presentations.
// What the tests in a private KWin nested in Xvfb (tests/kde-session.sh) share: input
// made with XTEST on the Xvfb display, which is KWin's seat, and KWin's output read
// back from that display's root window.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QtTest>

namespace kdetest {

// A command on the Xvfb display KWin is shown on; false when it fails.
inline bool onHost(const QString &program, const QStringList &arguments,
                   QByteArray *output = nullptr) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("VIDURARA_KDE_HOST_DISPLAY"));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return false;
  if (output)
    *output = process.readAllStandardOutput();
  return true;
}

inline bool xdotool(const QString &line) {
  return onHost(QStringLiteral("xdotool"), line.split(u' ', Qt::SkipEmptyParts));
}

// KWin's output in `rect` now (its pixels are the Xvfb screen's).
inline QImage screenshot(const QRect &rect) {
  QByteArray png;
  if (!onHost(QStringLiteral("import"),
              {QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"),
               QStringLiteral("-crop"),
               QStringLiteral("%1x%2+%3+%4")
                   .arg(rect.width())
                   .arg(rect.height())
                   .arg(rect.x())
                   .arg(rect.y()),
               QStringLiteral("png:-")},
              &png))
    return {};
  return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

// The whole output.
inline QRect outputRect() {
  const QStringList size = qEnvironmentVariable("VIDURARA_KDE_SIZE").split(u'x');
  return size.size() == 2 ? QRect(0, 0, size[0].toInt(), size[1].toInt()) : QRect();
}

} // namespace kdetest

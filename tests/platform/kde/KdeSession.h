// Vidurara: a ring around the mouse pointer for presentations.
// What the tests in a private KWin nested in Xvfb (tests/kde-session.sh) share: input
// made with XTEST on the Xvfb display, which is KWin's seat, and KWin's output read
// back from that display's root window.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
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

// The Xvfb screen, all outputs' windows on it.
inline QRect outputRect() {
  const QStringList size = qEnvironmentVariable("VIDURARA_KDE_SIZE").split(u'x');
  return size.size() == 2 ? QRect(0, 0, size[0].toInt(), size[1].toInt()) : QRect();
}

// One of KWin's outputs: its window on the Xvfb display, whose pixels are the output's,
// and the scale KWin gives it.
struct Output {
  QString name;
  QRect rect;
  int scale = 1;
  QString window; // on the Xvfb display
  // Its corner in KWin's layout: left to right, each at the height given.
  int logicalX = 0, logicalY = 0;
};

// The outputs as tests/kde-session.sh made them, left to right.
inline QList<Output> outputs() {
  QList<Output> list;
  int logicalX = 0;
  static const QRegularExpression described(
      QStringLiteral("^([^:]+):(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)@(\\d+):(\\d+)$"));
  for (const QString &o :
       qEnvironmentVariable("VIDURARA_KDE_OUTPUTS").split(u' ', Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch m = described.match(o);
    if (!m.hasMatch())
      continue;
    Output output;
    output.name = m.captured(1);
    output.rect = QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                        m.captured(3).toInt());
    output.scale = m.captured(6).toInt();
    output.window = m.captured(7);
    output.logicalX = logicalX;
    logicalX += output.rect.width() / output.scale;
    list.append(output);
  }
  return list;
}

// kscreen-doctor with `arguments` in KWin's session; `output` gets what it prints.
inline bool kscreenDoctor(const QStringList &arguments, QString *output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("kscreen-doctor"), arguments);
  if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return false;
  if (output)
    *output = QString::fromUtf8(process.readAllStandardOutput())
                  .remove(QRegularExpression(QStringLiteral("\\x1b\\[[0-9;]*m")));
  return true;
}

// Whether KWin lays its outputs out as `layout` says now: each one's scale and its place
// and size in KWin's pixels, left to right, as System Settings shows them.
inline bool laidOut(const QList<Output> &layout) {
  QString said;
  if (!kscreenDoctor({QStringLiteral("-o")}, &said))
    return false;
  for (const Output &o : layout) {
    const qsizetype at = said.indexOf(QRegularExpression(
        QStringLiteral("Output: \\d+ %1\\b").arg(QRegularExpression::escape(o.name))));
    if (at < 0)
      return false;
    const QString block = said.mid(at, said.indexOf(QStringLiteral("Output:"), at + 1) - at);
    const QString geometry = QStringLiteral("Geometry: %1,%2 %3x%4")
                                 .arg(o.logicalX)
                                 .arg(o.logicalY)
                                 .arg(o.rect.width() / o.scale)
                                 .arg(o.rect.height() / o.scale);
    if (!block.contains(QStringLiteral("\tenabled")) || !block.contains(geometry) ||
        !block.contains(QStringLiteral("Scale: %1\n").arg(o.scale)))
      return false;
  }
  return true;
}

// The outputs of `layout` turned on, set to their scales and laid out left to right in
// KWin's layout as a person sets them; true once KWin shows them so.
inline bool layOut(QList<Output> &layout) {
  QStringList arguments;
  int logicalX = 0;
  for (Output &o : layout) {
    o.logicalX = logicalX;
    logicalX += o.rect.width() / o.scale;
    arguments
        << QStringLiteral("output.%1.enable").arg(o.name)
        << QStringLiteral("output.%1.scale.%2").arg(o.name).arg(o.scale)
        << QStringLiteral("output.%1.position.%2,%3").arg(o.name).arg(o.logicalX).arg(o.logicalY);
  }
  // Asked again while KWin has not: a request made while it still sets outputs up after
  // the last change can go unanswered.
  for (int i = 0; i < 3; ++i)
    if (!kscreenDoctor(arguments) || QTest::qWaitFor([&] { return laidOut(layout); }, 5000))
      break;
  return laidOut(layout);
}

} // namespace kdetest

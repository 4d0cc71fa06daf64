// Vidurara: a ring around the mouse pointer for presentations.
// What a tracking tick sees of the window system's input when several changes arrive
// between two ticks (a busy program, or a compositor that sends them in one go): a
// click or a chord let go again before the tick still acts, once.
#include "GlobalInput.h"
#include "NativeInterface.h"

#include <QGuiApplication>
#include <QtTest>

using platform::InputState;

namespace {

InputState state(const char *held) {
  InputState s;
  s.pointer = QPoint(300, 250);
  for (const char *c = held; *c; ++c) {
    s.control = s.control || *c == 'c';
    s.shift = s.shift || *c == 's';
    s.alt = s.alt || *c == 'a';
    s.mouseButton = s.mouseButton || *c == 'b';
  }
  return s;
}

// The snapshot's keys and button, in the letters above.
QString seen(GlobalInput &input) {
  QString s;
  if (input.AsyncControlKey())
    s += u'c';
  if (input.AsyncShiftKey())
    s += u's';
  if (input.AsyncAltKey())
    s += u'a';
  if (input.MouseDown())
    s += u'b';
  return s;
}

} // namespace

class TestGlobalInput : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    QVERIFY2(platform::native().deliversInput(), platform::native().name());
    QVERIFY(globalInput().DeliversEvents());
  }

  // The states delivered one after another before a tick (letters: c Control, s Shift,
  // a Alt, b a button), what the tick sees, and what the next one sees.
  void betweenTwoTicks_data() {
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("nothing") << QStringList{""} << ""
                             << "";
    QTest::newRow("Control held") << QStringList{"c"} << "c"
                                  << "c";
    QTest::newRow("chord held") << QStringList{"c", "cs"} << "cs"
                                << "cs";
    QTest::newRow("quick show chord") << QStringList{"c", "cs", "c", ""} << "cs"
                                      << "";
    QTest::newRow("quick hide chord") << QStringList{"s", "as", "a", ""} << "sa"
                                      << "";
    QTest::newRow("chord, Control still held") << QStringList{"c", "cs", "c"} << "cs"
                                               << "c";
    QTest::newRow("keys one at a time") << QStringList{"c", "", "s", ""} << ""
                                        << "";
    QTest::newRow("quick click") << QStringList{"b", ""} << "b"
                                 << "";
  }
  void betweenTwoTicks() {
    QFETCH(QStringList, delivered);
    QFETCH(QString, first);
    QFETCH(QString, second);
    GlobalInput &input = globalInput();
    // From a state with nothing held, taken by a tick.
    emit platform::native().inputChanged(state(""));
    input.Refresh();
    for (const QString &held : delivered)
      emit platform::native().inputChanged(state(held.toLatin1().constData()));
    input.Refresh();
    QCOMPARE(seen(input), first);
    input.Refresh();
    QCOMPARE(seen(input), second);
  }

  // The end of the red flash forgets what was let go during it.
  void forgotten() {
    GlobalInput &input = globalInput();
    for (const char *held : {"c", "cs", "c", "", "b", ""})
      emit platform::native().inputChanged(state(held));
    input.ForgetPresses();
    input.Refresh();
    QCOMPARE(seen(input), QString());
  }
};

QTEST_MAIN(TestGlobalInput)
#include "test_global_input.moc"

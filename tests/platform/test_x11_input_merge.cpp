// Vidurara: a ring around the mouse pointer for presentations.
// The merger of X11 raw key and button events with the pointer queries that answer them:
// what a person pressed is reported in order, a quick click or chord included, and
// nothing else; no X server needed.
#include "x11/X11InputMerge.h"

#include <QtTest>

using platform::InputState;
using platform::X11InputMerge;

namespace {

// Keycodes of the map below: Control_L, Shift_L, Alt_L and a letter.
constexpr unsigned int ControlKey = 37, ShiftKey = 50, AltKey = 64, LetterKey = 38;
const QPoint kPointer(10, 20);

unsigned int maskOf(const QString &held) {
  unsigned int mask = 0;
  if (held.contains(u'C'))
    mask |= X11InputMerge::ControlMask;
  if (held.contains(u'S'))
    mask |= X11InputMerge::ShiftMask;
  if (held.contains(u'A'))
    mask |= X11InputMerge::AltMask;
  if (held.contains(u'B'))
    mask |= 1u << 8;
  return mask;
}

QString held(const InputState &s) {
  QString text;
  if (s.control)
    text += u'C';
  if (s.shift)
    text += u'S';
  if (s.alt)
    text += u'A';
  if (s.mouseButton)
    text += u'B';
  return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

class TestX11InputMerge : public QObject {
  Q_OBJECT

private slots:
  // `events`: C, S, A, a (keys) or B1..B5 (buttons) with + for a press and - for a
  // release; F forgets the presses; R:<held> is a query's reply with those held (C, S,
  // A, B). `states`: what is reported, each the keys and buttons held (- for none), the
  // pointer never moving. `asks`: whether the events call for a query.
  void merges_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("states");
    QTest::addColumn<bool>("asks");
    QTest::newRow("a click quicker than the query") << "B1+ B1- R:"
                                                    << "B -" << true;
    QTest::newRow("the middle button") << "B2+ B2- R:"
                                       << "B -" << true;
    QTest::newRow("scroll steps") << "B4+ B4- B5+ B5- R:"
                                  << "" << false;
    QTest::newRow("a button still held") << "B1+ R:B"
                                         << "B" << true;
    QTest::newRow("Control+Shift let go before the query") << "C+ S+ S- C- R:"
                                                           << "CS -" << true;
    QTest::newRow("Alt+Shift let go before the query") << "A+ S+ S- A- R:"
                                                       << "SA -" << true;
    QTest::newRow("a chord still held") << "C+ S+ R:CS"
                                        << "CS" << true;
    QTest::newRow("Shift alone") << "S+ S- R:"
                                 << "" << true;
    QTest::newRow("Control and Shift one after the other") << "C+ C- S+ S- R:"
                                                           << "" << true;
    QTest::newRow("a letter") << "a+ a- R:"
                              << "" << true;
    QTest::newRow("Control held since the last query, then Shift") << "C+ R:C S+ S- R:C"
                                                                   << "C CS C" << true;
    QTest::newRow("Control let go after the query, then Shift") << "C+ R:C C- S+ S- R:"
                                                                << "C -" << true;
    QTest::newRow("presses forgotten") << "B1+ C+ S+ F S- C- B1- R:"
                                       << "" << true;
    QTest::newRow("only the first chord") << "C+ S+ S- C- A+ S+ S- A- R:"
                                          << "CS -" << true;
    QTest::newRow("held at both queries: no state twice") << "B1+ R:B B1- B1+ R:B"
                                                          << "B" << true;
  }
  void merges() {
    QFETCH(QString, events);
    QFETCH(QString, states);
    QFETCH(bool, asks);
    X11InputMerge merge;
    std::array<quint8, 256> map{};
    map[ControlKey] = X11InputMerge::ControlMask;
    map[ShiftKey] = X11InputMerge::ShiftMask;
    map[AltKey] = X11InputMerge::AltMask;
    merge.setModifierMap(map);
    merge.setReported(X11InputMerge::stateOf(kPointer, 0));

    QStringList reported;
    bool asked = false;
    for (const QString &event : events.split(u' ', Qt::SkipEmptyParts)) {
      if (event == QLatin1String("F")) {
        merge.forgetPresses();
      } else if (event.startsWith(QLatin1String("R:"))) {
        const unsigned int mask = maskOf(event.mid(2));
        merge.replied(mask);
        const InputState now = X11InputMerge::stateOf(kPointer, mask);
        for (const InputState &s : merge.report(merge.between(now), now))
          reported << held(s);
      } else {
        const bool press = event.endsWith(u'+');
        const QString what = event.chopped(1);
        using Raw = X11InputMerge::Raw;
        if (what.startsWith(u'B')) {
          asked |= merge.take(press ? Raw::ButtonPress : Raw::ButtonRelease, what.mid(1).toUInt());
        } else {
          const unsigned int key = what == QLatin1String("C")   ? ControlKey
                                   : what == QLatin1String("S") ? ShiftKey
                                   : what == QLatin1String("A") ? AltKey
                                                                : LetterKey;
          asked |= merge.take(press ? Raw::KeyPress : Raw::KeyRelease, key);
        }
      }
    }
    QCOMPARE(reported.join(u' '), states);
    QCOMPARE(asked, asks);
  }

  // The states a query's reply tells, and the pointer with them.
  void stateOfMask_data() {
    QTest::addColumn<unsigned int>("mask");
    QTest::addColumn<QString>("held");
    QTest::newRow("nothing") << 0u << "-";
    QTest::newRow("Control, Shift, Alt") << maskOf(QStringLiteral("CSA")) << "CSA";
    QTest::newRow("button 3") << (1u << 10) << "B";
    QTest::newRow("Num Lock and Caps Lock are no chord") << ((1u << 4) | (1u << 1)) << "-";
  }
  void stateOfMask() {
    QFETCH(unsigned int, mask);
    QFETCH(QString, held);
    const InputState s = X11InputMerge::stateOf(kPointer, mask);
    QCOMPARE(::held(s), held);
    QCOMPARE(s.pointer, kPointer);
  }
};

QTEST_GUILESS_MAIN(TestX11InputMerge)
#include "test_x11_input_merge.moc"

// Vidurara: a ring around the mouse pointer for presentations.
// The Preferences window under a real X session: its layout, loading the settings,
// writing them at once from real pointer and key input, the colour chooser answered by
// the test, and the save on close.
#include "PrefWindow.h"
#include "PrefsFile.h"
#include "SingleInstance.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "prefModule.h"

#include <QAccessible>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

using testsupport::key;
using testsupport::xdotool;

namespace {

// Defaults for one run: a blue ring of size 100 and line width 6, with auto shut-off unticked, the
// same values as the "defaults" row of loadsSettings.
struct Settings {
  int size = 100;
  int width = 6;
  bool autoOff = false;
  ColorValue color = RGBColor(0, 0, 255);
};

// Writes the settings into the program's globals before the window opens, so the window has
// something to load; anything the window changes is read back from these same globals.
void apply(const Settings &s) {
  prefModule::CircleSize = s.size;
  prefModule::CircleLineWidth = s.width;
  prefModule::AutoShutOff = s.autoOff;
  Module1::CircleColor = s.color;
}

// Looks a control up by its object name among all descendants; findChild gives nullptr when no
// child has that name and type.
template <typename T> T *control(QWidget *w, const char *name) {
  return w->findChild<T *>(QString::fromLatin1(name));
}

// Moves the real X pointer through xdotool, in global screen coordinates, so the window receives
// genuine motion events rather than synthesised Qt ones.
bool pointerTo(QPoint global) {
  return xdotool(
      {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// Takes a fresh grab of the whole screen on every call, so loops that probe many pixels grab once
// and reuse the image.
QColor screenPixel(QPoint global) { return testsupport::grabScreen().pixelColor(global); }

// Rebuilds an opaque QColor channel by channel, so screen pixels and dialog colours can be
// compared with a stored setting.
QColor toQColor(ColorValue c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

} // namespace

// Each test function starts from apply() and open(), and cleanup() closes the window afterwards,
// so every data row begins with a freshly opened window.
class TestPrefWindow : public QObject {
  Q_OBJECT

  QTemporaryDir config_;

  // What the Preferences command does, without the menu: one window, placed and shown.
  PrefWindow *open() {
    // The same instance is reused while it lives; moving it to (20, 70) keeps its own size, and
    // the window test checks that the content really lands there.
    PrefWindow *w = SingleInstance<PrefWindow>::get();
    w->setGeometry(QRect(QPoint(20, 70), w->size()));
    w->show();
    w->raise();
    w->activateWindow();
    // Returns nullptr when the window never gets exposed; callers check the result before touching
    // any controls.
    if (!QTest::qWaitForWindowExposed(w))
      return nullptr;
    return w;
  }

  // No open window counts as success, so cleanup also passes after a test that has already closed
  // the window itself.
  bool closeByCloseBox() {
    PrefWindow *w = SingleInstance<PrefWindow>::find();
    if (!w)
      return true;
    if (!windowtest::closeLikeCloseBox(w))
      return false;
    // Closing must also drop the single instance; the wait gives it up to 5 s, and reopening
    // relies on this.
    return QTest::qWaitFor([]() { return !SingleInstance<PrefWindow>::find(); }, 5000);
  }

  // Keys sent through xdotool go to the active X window, so every keyboard step first waits, for
  // up to 5 s, until this window is active.
  bool activate(QWidget *w) {
    w->activateWindow();
    return QTest::qWaitFor([w]() { return w->isActiveWindow(); }, 5000);
  }

  // Lies under the temporary directory that initTestCase puts in XDG_CONFIG_HOME, so no test ever
  // touches a real preferences file.
  QString prefsFile() const { return config_.path() + QStringLiteral("/vidurara3.txt"); }

private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    // This must happen before anything asks for the preferences location; the next line confirms
    // the redirect, and a missing location compares unequal through value_or.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    QCOMPARE(prefModule::prefsLocation().value_or(QString()), prefsFile());
  }

  void cleanup() {
    // A test that failed in the middle of a drag would leave the button held down; releasing it
    // keeps the next test's clicks and drags sound.
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QVERIFY(closeByCloseBox());
  }

  void window() {
    apply(Settings());
    PrefWindow *w = open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Preferences"));
    // Size, minimum and maximum all match, so the window cannot be resized.
    QCOMPARE(w->size(), QSize(248, 161));
    QCOMPARE(w->minimumSize(), QSize(248, 161));
    QCOMPARE(w->maximumSize(), QSize(248, 161));
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(windowtest::xContentOrigin(w), QPoint(20, 70));
  }

  void controls_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("takesFocus");
    QTest::addColumn<int>("creationIndex");
    // Each row's tag is also the control's object name, and the test uses it to find the control.
    QTest::newRow("AutoOff") << "QCheckBox" << QRect(20, 15, 208, 20)
                             << "Turn Circle Off After Mouse Click" << true << 0;
    QTest::newRow("Sample") << "PrefSwatch" << QRect(153, 47, 25, 25) << "" << false << 1;
    QTest::newRow("Canvas1") << "PrefCanvas" << QRect(153, 47, 25, 25) << "" << false << 2;
    QTest::newRow("Slider2") << "QSlider" << QRect(130, 86, 95, 23) << "" << true << 3;
    QTest::newRow("Slider3") << "QSlider" << QRect(130, 124, 95, 23) << "" << true << 4;
    QTest::newRow("Label1") << "QLabel" << QRect(70, 47, 71, 20) << "Circle Color" << false << 5;
    QTest::newRow("Label4") << "QLabel" << QRect(24, 84, 67, 20) << "Circle Size" << false << 6;
    QTest::newRow("Label2") << "QLabel" << QRect(24, 121, 100, 20) << "Circle Thickness" << false
                            << 7;
  }
  void controls() {
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, takesFocus);
    QFETCH(int, creationIndex);
    apply(Settings());
    PrefWindow *w = open();
    QVERIFY(w);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto *c = w->findChild<QWidget *>(name);
    QVERIFY2(c, qPrintable(name));
    QCOMPARE(QString::fromLatin1(c->metaObject()->className()), className);
    QCOMPARE(c->geometry(), geometry);
    QVERIFY(c->isVisible());
    QCOMPARE(bool(c->focusPolicy() & Qt::TabFocus), takesFocus);
    // The index within the list of direct children checks the order the controls were created in.
    QCOMPARE(w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).indexOf(c),
             creationIndex);
    if (!text.isEmpty()) {
      // Only labels and the check box carry text in the data, so anything that is not a QLabel is
      // taken to be the QCheckBox.
      const QString shown = qobject_cast<QLabel *>(c) ? qobject_cast<QLabel *>(c)->text()
                                                      : qobject_cast<QCheckBox *>(c)->text();
      QCOMPARE(shown, text);
      QCOMPARE(c->font().family(), QStringLiteral("Helvetica Neue"));
      QVERIFY(c->font().bold());
      QCOMPARE(c->palette().color(QPalette::WindowText), QColor(Qt::black));
      // The substitute font must not cut the caption off.
      QVERIFY2(c->sizeHint().width() <= c->width(),
               qPrintable(QStringLiteral("%1 needs %2 px").arg(text).arg(c->sizeHint().width())));
    }
  }

  void sliders_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("Slider2") << 50 << 200;
    QTest::newRow("Slider3") << 4 << 8;
  }
  void sliders() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    apply(Settings());
    PrefWindow *w = open();
    QVERIFY(w);
    auto *s = w->findChild<QSlider *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(s);
    QCOMPARE(s->orientation(), Qt::Horizontal);
    QCOMPARE(s->minimum(), minimum);
    QCOMPARE(s->maximum(), maximum);
    QCOMPARE(s->singleStep(), 1);
    // A page step of 20 is what the Prior key adds in slidersWriteAtOnce.
    QCOMPARE(s->pageStep(), 20);
    QCOMPARE(s->tickPosition(), QSlider::NoTicks);
    QVERIFY(s->hasTracking());
  }

  // Real Tab presses walk AutoOff, Slider2, Slider3 and round again.
  void tabOrder() {
    apply(Settings());
    PrefWindow *w = open();
    QVERIFY(w);
    QVERIFY(activate(w));
    // Focus is placed directly only at the start; every later move comes from a real Tab press.
    control<QCheckBox>(w, "AutoOff")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>(w, "AutoOff"));
    // Three presses visit both sliders and return to AutoOff, which shows the cycle closes with
    // just three stops.
    for (const char *next : {"Slider2", "Slider3", "AutoOff"}) {
      QVERIFY(key("Tab"));
      QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>(w, next));
    }
  }

  // A setting outside a slider's range shows at the nearest end and is brought there.
  void loadsSettings_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("autoOff");
    QTest::addColumn<uint>("color");
    QTest::addColumn<int>("shownSize");
    QTest::addColumn<int>("shownWidth");
    QTest::newRow("defaults") << 100 << 6 << false << RGBColor(0, 0, 255) << 100 << 6;
    QTest::newRow("changed earlier") << 173 << 7 << true << RGBColor(10, 200, 30) << 173 << 7;
    QTest::newRow("lower ends") << 50 << 4 << true << RGBColor(255, 255, 0) << 50 << 4;
    QTest::newRow("upper ends") << 200 << 8 << false << RGBColor(128, 0, 128) << 200 << 8;
    // Zeros lie below both ranges, so the sliders show 50 and 4, and those values are also written
    // back into the settings.
    QTest::newRow("empty file: zeros") << 0 << 0 << false << 0u << 50 << 4;
    QTest::newRow("hand-edited: too big") << 5000 << 99 << false << RGBColor(255, 0, 0) << 200 << 8;
    // Negative values clamp to the lower ends just as zero does: -20 becomes 50, and -3 becomes 4.
    QTest::newRow("negative") << -20 << -3 << true << RGBColor(0, 128, 128) << 50 << 4;
  }
  void loadsSettings() {
    QFETCH(int, size);
    QFETCH(int, width);
    QFETCH(bool, autoOff);
    QFETCH(uint, color);
    QFETCH(int, shownSize);
    QFETCH(int, shownWidth);
    // Brace initialisation follows the Settings member order: size, width, autoOff, color.
    apply({size, width, autoOff, color});
    PrefWindow *w = open();
    QVERIFY(w);
    QCOMPARE(control<QSlider>(w, "Slider2")->value(), shownSize);
    QCOMPARE(control<QSlider>(w, "Slider3")->value(), shownWidth);
    QCOMPARE(control<QCheckBox>(w, "AutoOff")->isChecked(), autoOff);
    // The clamped value, not the loaded one, must now be in the setting; for the "too big" row,
    // 5000 becomes 200.
    QCOMPARE(prefModule::CircleSize, shownSize);
    QCOMPARE(prefModule::CircleLineWidth, shownWidth);
    QCOMPARE(prefModule::AutoShutOff, autoOff);
    QCOMPARE(Module1::CircleColor, color);

    // The swatch on screen: the colour inside a black 1-pixel frame.
    QWidget *sample = control<QWidget>(w, "Sample");
    // On the 25 by 25 swatch, pixels 0 to 24, the point (12, 12) is the middle.
    const QPoint centre = sample->mapToGlobal(QPoint(12, 12));
    // Retried because the swatch may not be painted yet when the window is first exposed.
    QTRY_VERIFY(testsupport::near(screenPixel(centre), toQColor(color), 2));
    const QImage screen = testsupport::grabScreen();
    // Columns and rows 0 and 24 form the frame; 1 and 23, just inside it, must already show the
    // colour.
    for (QPoint edge : {QPoint(0, 12), QPoint(24, 12), QPoint(12, 0), QPoint(12, 24)})
      QVERIFY(testsupport::near(screen.pixelColor(sample->mapToGlobal(edge)), Qt::black, 2));
    for (QPoint inside : {QPoint(1, 12), QPoint(23, 12), QPoint(12, 1), QPoint(12, 23)})
      QVERIFY(
          testsupport::near(screen.pixelColor(sample->mapToGlobal(inside)), toQColor(color), 2));
  }

  // A window opened again shows what was set in the one before.
  void reopenShowsEarlierChanges() {
    apply(Settings());
    PrefWindow *w = open();
    QVERIFY(w);
    QVERIFY(activate(w));
    control<QSlider>(w, "Slider2")->setFocus();
    // One Right press moves the slider by its single step of 1, taking the size from 100 to 101.
    QVERIFY(key("Right"));
    QTRY_COMPARE(prefModule::CircleSize, 101);
    QVERIFY(closeByCloseBox());
    // Nothing is applied between closing and reopening, so 101 can only come from the settings the
    // first window left behind.
    w = open();
    QVERIFY(w);
    QCOMPARE(control<QSlider>(w, "Slider2")->value(), 101);
  }

  void checkBoxWritesAtOnce() {
    apply(Settings());
    PrefWindow *w = open();
    QVERIFY(w);
    auto *box = control<QCheckBox>(w, "AutoOff");
    // Eight pixels in from the left, at half the box's height, then a real button-1 click.
    QVERIFY(pointerTo(box->mapToGlobal(QPoint(8, box->height() / 2))));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY(prefModule::AutoShutOff);
    QVERIFY(box->isChecked());
    // A second click on the same spot unticks it again.
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_VERIFY(!prefModule::AutoShutOff);
    // The keyboard toggles it as well.
    QVERIFY(activate(w));
    // The window must be active and the box focused before a space press reaches it.
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QVERIFY(key("space"));
    QTRY_VERIFY(prefModule::AutoShutOff);
  }

  // Assistive technology works the controls through their accessibility interfaces, the
  // calls the AT-SPI bridge makes for a screen reader's "toggle" or "set value": the
  // settings follow, and closing saves what the controls show.
  void assistiveTechnology() {
    // With the file removed, whatever loadPrefs reads later was written when the window closed.
    QFile::remove(prefsFile());
    // A colour of 1, 2, 3 is unlikely to match any default that might be loaded by mistake.
    apply({100, 6, false, RGBColor(1, 2, 3)});
    PrefWindow *w = open();
    QVERIFY(w);
    auto *box = control<QCheckBox>(w, "AutoOff");
    QAccessibleInterface *boxAccess = QAccessible::queryAccessibleInterface(box);
    QVERIFY(boxAccess && boxAccess->actionInterface());
    QAccessibleActionInterface *actions = boxAccess->actionInterface();
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Three toggles from unticked go true, false, true and leave the box ticked, which the reload
    // then checks.
    for (bool ticked : {true, false, true}) {
      actions->doAction(QAccessibleActionInterface::toggleAction());
      QTRY_COMPARE(box->isChecked(), ticked);
      QCOMPARE(prefModule::AutoShutOff, ticked);
    }

    // 150 lies inside 50 to 200, and 8 is the top of the 4 to 8 range.
    const std::pair<const char *, int> sliders[] = {{"Slider2", 150}, {"Slider3", 8}};
    for (const auto &[name, value] : sliders) {
      QAccessibleInterface *access =
          QAccessible::queryAccessibleInterface(control<QSlider>(w, name));
      QVERIFY(access && access->valueInterface());
      access->valueInterface()->setCurrentValue(value);
      QTRY_COMPARE(control<QSlider>(w, name)->value(), value);
    }
    QCOMPARE(prefModule::CircleSize, 150);
    QCOMPARE(prefModule::CircleLineWidth, 8);

    QVERIFY(closeByCloseBox());
    // The globals are overwritten with values the file cannot hold, and the directive list is
    // reset to one default-constructed entry, so the values compared afterwards must have come
    // from loadPrefs.
    apply({1, 1, false, 0});
    prefModule::gDirectives.assign(1, directiveClass());
    prefModule::loadPrefs();
    QCOMPARE(prefModule::AutoShutOff, true);
    QCOMPARE(prefModule::CircleSize, 150);
    QCOMPARE(prefModule::CircleLineWidth, 8);
  }

  // Dragging writes each step while the button is still down; keys write too.
  void slidersWriteAtOnce_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("stepPixels");
    // For Slider3, starting at 4 in a range that ends at 8, four moves that must each raise the
    // value force exactly 5, 6, 7 and 8.
    QTest::newRow("Slider2") << 60 << 8;
    QTest::newRow("Slider3") << 4 << 18;
  }
  void slidersWriteAtOnce() {
    QFETCH(int, start);
    QFETCH(int, stepPixels);
    const bool isSize = QByteArray(QTest::currentDataTag()) == "Slider2";
    // A reference to the live global, so each check reads the value as it is at that moment.
    std::int32_t &setting = isSize ? prefModule::CircleSize : prefModule::CircleLineWidth;
    Settings s;
    (isSize ? s.size : s.width) = start;
    apply(s);
    PrefWindow *w = open();
    QVERIFY(w);
    auto *slider = control<QSlider>(w, QTest::currentDataTag());
    QCOMPARE(slider->value(), start);

    // Pressing on the handle's centre grabs the handle; a press beside it would page the slider
    // instead.
    QVERIFY(pointerTo(slider->mapToGlobal(windowtest::sliderHandleRect(slider).center())));
    QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QTRY_VERIFY(slider->isSliderDown());
    QList<int> seen;
    for (int i = 0; i < 4; ++i) {
      QVERIFY(xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                       QString::number(stepPixels), QStringLiteral("0")}));
      // Each move must push the setting above the previous reading, starting from the loaded
      // value.
      const int before = seen.isEmpty() ? start : seen.last();
      QTRY_VERIFY(setting > before);
      // With tracking on, the setting equals the slider's value while the button is still down.
      QCOMPARE(setting, slider->value());
      seen << setting;
    }
    QVERIFY2(slider->isSliderDown(), "the drag was still going on");
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_VERIFY(!slider->isSliderDown());
    // Releasing the button adds no further change after the last step of the drag.
    QCOMPARE(setting, seen.last());

    QVERIFY(activate(w));
    slider->setFocus();
    QTRY_VERIFY(slider->hasFocus());
    const int v = setting;
    QVERIFY(key("Left"));
    // Left lowers the value by one step.
    QTRY_COMPARE(setting, v - 1);
    QVERIFY(key("Home"));
    QTRY_COMPARE(setting, slider->minimum());
    QVERIFY(key("Prior"));
    // Prior adds the page step of 20, clamped to the maximum: Slider2 goes from 50 to 70, and
    // Slider3 from 4 to min(24, 8), which is 8.
    QTRY_COMPARE(setting, std::min(slider->minimum() + 20, slider->maximum()));
  }

  // The real colour dialog, answered by the test from inside its event loop.
  void colourChooser_data() {
    QTest::addColumn<bool>("pressOnSwatch");
    QTest::addColumn<bool>("releaseOutside");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true << false << true;
    QTest::newRow("cancelled") << true << false << false;
    // A press on the swatch opens the chooser even when the button is released well away from it.
    QTest::newRow("released outside the swatch") << true << true << true;
    // A press that lands beside the swatch opens nothing, even when the release lands on the
    // swatch.
    QTest::newRow("pressed beside, released on it") << false << false << true;
  }
  void colourChooser() {
    QFETCH(bool, pressOnSwatch);
    QFETCH(bool, releaseOutside);
    QFETCH(bool, confirm);
    const ColorValue before = RGBColor(0, 0, 255);
    const QColor chosen(230, 120, 10);
    Settings s;
    s.color = before;
    apply(s);
    PrefWindow *w = open();
    QVERIFY(w);
    QWidget *swatch = control<QWidget>(w, "Sample");
    const QPoint onSwatch = swatch->mapToGlobal(QPoint(12, 12));
    // A point inside Label1, next to the swatch but not on it.
    const QPoint beside = control<QWidget>(w, "Label1")->mapToGlobal(QPoint(10, 10));
    // Near the bottom-right corner of the 248 by 161 window, far from the swatch.
    const QPoint farAway = w->mapToGlobal(QPoint(240, 150));

    QColor startColour;
    // Called whenever a modal widget appears: any modal that is not a colour dialog is closed, and
    // a colour dialog is given the chosen colour and then accepted or rejected.
    windowtest::ModalAnswerer answerer([&](QWidget *modal) {
      auto *dialog = qobject_cast<QColorDialog *>(modal);
      if (!dialog) {
        modal->close();
        return;
      }
      // Records the colour the dialog opened with, so the test can check that it starts from the
      // current setting.
      startColour = dialog->currentColor();
      dialog->setCurrentColor(chosen);
      if (confirm)
        dialog->accept();
      else
        dialog->reject();
    });
    // Counting releases proves the release reached the window before the test waits for a chooser
    // that must not come.
    windowtest::EventCounter releases(QEvent::MouseButtonRelease);
    QVERIFY(pointerTo(pressOnSwatch ? onSwatch : beside));
    QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QVERIFY(pointerTo(releaseOutside ? farAway : onSwatch));
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));

    if (!pressOnSwatch) {
      // The window has the release, and no chooser follows it.
      QTRY_VERIFY(releases.count() > 0);
      // The check has to hold for the whole 500 ms, so a chooser that opens late still fails it.
      QVERIFY2(testsupport::staysFor(500, [&] { return !answerer.answered(); }),
               "no chooser without a press on the swatch");
      QCOMPARE(Module1::CircleColor, before);
      return;
    }
    // Allows up to 10 s for the dialog to open under a loaded X session.
    QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 10000);
    QCOMPARE(answerer.className(), QStringLiteral("QColorDialog"));
    QCOMPARE(answerer.title(), QStringLiteral("Select a Color"));
    QCOMPARE(startColour, toQColor(before));
    // The colour is only read after the modal dialog has gone.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Cancelling leaves the colour as it was before; confirming stores the chosen 230, 120, 10.
    const ColorValue expected =
        confirm ? RGBColor(chosen.red(), chosen.green(), chosen.blue()) : before;
    QCOMPARE(Module1::CircleColor, expected);
    QTRY_VERIFY(testsupport::near(screenPixel(onSwatch), toQColor(expected), 2));
  }

  // Closing writes the file, also when nothing was touched.
  void closingSaves_data() {
    QTest::addColumn<bool>("touch");
    QTest::newRow("nothing changed") << false;
    QTest::newRow("size changed") << true;
  }
  void closingSaves() {
    QFETCH(bool, touch);
    // With the file removed, the check that it does not yet exist proves the write happens on
    // close, not during the change.
    QFile::remove(prefsFile());
    // 137 differs from both the default size and the values used later to overwrite the globals.
    apply({137, 5, true, RGBColor(1, 2, 3)});
    PrefWindow *w = open();
    QVERIFY(w);
    if (touch) {
      QVERIFY(activate(w));
      control<QSlider>(w, "Slider2")->setFocus();
      QVERIFY(key("Right"));
      QTRY_COMPARE(prefModule::CircleSize, 138);
    }
    // Changes write only to the globals; the file does not exist until the window closes.
    QVERIFY(!QFile::exists(prefsFile()));
    QVERIFY(closeByCloseBox());
    QVERIFY(QFile::exists(prefsFile()));

    // The globals are overwritten and the directive list is reset so the values compared below
    // come from the file.
    apply({1, 1, false, 0});
    prefModule::gDirectives.assign(1, directiveClass());
    prefModule::loadPrefs();
    // The Right press raises 137 to 138.
    QCOMPARE(prefModule::CircleSize, touch ? 138 : 137);
    QCOMPARE(prefModule::CircleLineWidth, 5);
    QCOMPARE(prefModule::AutoShutOff, true);
    QCOMPARE(Module1::CircleColor, RGBColor(1, 2, 3));
  }
};

// QTEST_MAIN runs the private slots in the order they are declared, calling cleanup after each
// test function, including after each data row.
QTEST_MAIN(TestPrefWindow)
#include "test_prefwindow.moc"

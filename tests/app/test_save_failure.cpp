// Vidurara: a ring around the mouse pointer for presentations.
// A save that fails when the user closes the Preferences window, on the real application
// object under a real X session: a message box says it with the file and the reason, the
// test answers it, and the program goes on; the same failure is not said again.
#include "App.h"
#include "AppTestMain.h"
#include "PrefWindow.h"
#include "SingleInstance.h"
#include "Window1.h"
#include "WindowTestSupport.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

class TestSaveFailure : public QObject {
  Q_OBJECT
public:
  explicit TestSaveFailure(App &app) : app_(app) {}

private slots:
  void preferencesClosed() {
    // A folder where the file belongs: every save fails, also for root.
    const QString file =
        QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/vidurara3.txt");
    QVERIFY(QDir().mkdir(file));
    app_.Event_Open();
    Window1 *panel = SingleInstance<Window1>::find();
    QVERIFY(panel);
    QVERIFY(QTest::qWaitForWindowExposed(panel));

    for (int round = 1; round <= 2; ++round) {
      app_._ViduraraHelpPreferences_Action();
      QPointer<PrefWindow> prefs = SingleInstance<PrefWindow>::find();
      QVERIFY(prefs);
      QVERIFY(QTest::qWaitForWindowExposed(prefs));
      QString text;
      windowtest::ModalAnswerer answer([&text](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
          text = box->text();
        modal->close();
      });
      // The box, if any, comes and is answered before close() returns.
      QVERIFY(prefs->close());
      if (round == 1) {
        QVERIFY(answer.answered());
        QCOMPARE(answer.className(), QStringLiteral("QMessageBox"));
        QCOMPARE(answer.title(), QStringLiteral("Settings not saved"));
        const QString said = file + QStringLiteral(": ");
        QVERIFY2(text.contains(said) && text.size() > text.indexOf(said) + said.size() + 2,
                 qPrintable(text));
      } else {
        QVERIFY2(!answer.answered(), "the same failure was said twice");
      }
      // Closed for good (it is deleted on close), and the program goes on.
      QTRY_VERIFY(!prefs);
      QVERIFY(panel->isVisible());
      QVERIFY(QFileInfo(file).isDir());
    }
  }

private:
  App &app_;
};

int main(int argc, char **argv) { return runWithApp<TestSaveFailure>(argc, argv); }

#include "test_save_failure.moc"

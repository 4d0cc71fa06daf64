// Vidurara: a ring around the mouse pointer for presentations.
#include "App.h"

#include "AboutBox.h"
#include "AppVersion.h"
#include "DesktopNotification.h"
#include "Help.h"
#include "HelpPrinting.h"
#include "MagnifyOverlay.h"
#include "MenuBar1.h"
#include "Module1.h"
#include "NativeInterface.h"
#include "PrefWindow.h"
#include "PrefsFile.h"
#include "QuitSignals.h"
#include "Session.h"
#include "SingleInstance.h"
#include "Window1.h"
#include "prefModule.h"
#include "selfTest.h"

#include <QMessageBox>

namespace {

void bringToFront(QWidget *window) {
  // A minimised window cannot come to the front.
  if (window->isMinimized())
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

// The window rule of the four menu commands: one instance, its content area at
// left 20, top 70, shown and brought to the front.
template <typename W> bool openWindow() {
  W *window = SingleInstance<W>::get();
  // A window that was never shown has no size of its own yet: give it the one show()
  // would, since placing it marks it as sized.
  if (!window->testAttribute(Qt::WA_Resized))
    window->adjustSize();
  window->setGeometry(QRect(QPoint(20, 70), window->size()));
  bringToFront(window);
  return false;
}

// Item names and their handlers, in the order in which they are bound.
struct MenuBinding {
  const char *item;
  bool (App::*handler)();
};
constexpr MenuBinding menuBindings[] = {
    {"About", &App::_About_Action},
    {"CheckforUpdateCheckNow", &App::_CheckforUpdateCheckNow_Action},
    {"HelpShow", &App::_HelpShow_Action},
    {"ViduraraHelpPreferences", &App::_ViduraraHelpPreferences_Action},
    {"FilePrintHelp", &App::_FilePrintHelp_Action},
};

} // namespace

App::App(int &argc, char **argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Vidurara"));
  setApplicationVersion(QString::fromLatin1(AppVersion::ShortVersion));
  setQuitOnLastWindowClosed(false);
  platform::onQuitRequest(this, [this] { EndSession(); });
  connect(this, &QGuiApplication::commitDataRequest, this, &App::CommitData);
  Constructor();
}

App::~App() = default;

void App::InstallMenuBar() {
  menuBar_ = SingleInstance<MenuBar1>::get();
  for (const MenuBinding &b : menuBindings) {
    const bool bound = menuBar_->bind(QString::fromLatin1(b.item),
                                      [this, h = b.handler]() { return (this->*h)(); });
    Q_ASSERT(bound);
    Q_UNUSED(bound);
  }
}

void App::Event_Open() {
  prefModule::loadPrefs();
  prefModule::setSaveFailureListener(
      [this](const prefModule::SaveFailure &failure) { SaveFailed(failure.file, failure.reason); });
  prefModule::setWindowPositionSource([]() -> std::optional<prefModule::WindowPosition> {
    if (const Window1 *panel = SingleInstance<Window1>::find())
      return prefModule::WindowPosition{panel->Top(), panel->Left()};
    return std::nullopt;
  });
  Window1 *panel = SingleInstance<Window1>::get();
  // Where menu bars belong to windows, the Control Panel carries it.
  if (menuBar_ && !platform::applicationMenuBar())
    panel->setMenuBar(menuBar_);
  panel->show();
  panel->raise();
  // Said once, without blocking: the Control Panel and its windows still work.
  const QString problem = platform::sessionProblem();
  if (!problem.isEmpty()) {
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vidurara on Wayland"),
                                problem, QMessageBox::Ok, panel);
    box->setObjectName(QStringLiteral("sessionProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
  }
}

void App::EndSession() {
  sessionSaving_ = true;
  // A box about a failed save must not hold up the end: it has been seen or it goes.
  if (failureBox_)
    failureBox_->done(QMessageBox::Ok);
  if (Window1 *panel = SingleInstance<Window1>::find())
    panel->close();
  else
    QCoreApplication::exit(0);
}

void App::CommitData() {
  if (!SingleInstance<Window1>::find())
    return;
  // The session may yet be cancelled: only this save is the session's.
  const bool wasSaving = sessionSaving_;
  sessionSaving_ = true;
  prefModule::savePrefs();
  sessionSaving_ = wasSaving;
}

void App::SaveFailed(const QString &file, const QString &reason) {
  if (saidFailures_.contains(file + QLatin1Char('\n') + reason))
    return;
  saidFailures_.insert(file + QLatin1Char('\n') + reason);
  const QString title = QStringLiteral("Settings not saved");
  const QString text =
      QStringLiteral("Vidurara could not save your settings to %1: %2.\n\n"
                     "The file keeps the settings it had. Free some disk space or make the "
                     "file and its folder writable; the settings are saved whenever the "
                     "Preferences window or the Control Panel closes.")
          .arg(file, reason.endsWith(QLatin1Char('.')) ? reason.chopped(1) : reason);
  if (sessionSaving_) {
    platform::notify(title, text);
    return;
  }
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("saveFailed"));
  failureBox_ = &box;
  box.exec();
}

void App::BringToFront() {
  Window1 *panel = SingleInstance<Window1>::find();
  // Still starting: it is about to open in front anyway.
  if (panel)
    bringToFront(panel);
}

void App::Finalise() {
  delete menuBar_.data();
  Module1::Overlay.reset();
  prefModule::gDirectives.clear();
  prefModule::gDirectives.shrink_to_fit();
}

bool App::_About_Action() { return openWindow<AboutBox>(); }
bool App::_CheckforUpdateCheckNow_Action() { return openWindow<selfTest>(); }
bool App::_HelpShow_Action() { return openWindow<Help>(); }
bool App::_ViduraraHelpPreferences_Action() { return openWindow<PrefWindow>(); }
bool App::_FilePrintHelp_Action() { return FilePrintHelp(); }

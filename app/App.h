// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "CircleCommands.h"

#include <QApplication>
#include <QPointer>
#include <QSet>

#include "MenuBar1.h"

class QMessageBox;

// The application object. NewOverlay and DrawCircle come from CircleCommands.
class App : public QApplication, public CircleCommands {
  Q_OBJECT
public:
  App(int &argc, char **argv);
  ~App() override;

  // Start-up after the object exists: builds and installs the menu bar and binds its
  // items to the handlers below by item name.
  void InstallMenuBar();
  // The Open event, delivered once the event loop runs: loads the preferences and
  // opens the Control Panel.
  void Event_Open();
  // The session ends the program (logout, Ctrl+C, a closed terminal): the same as
  // closing the Control Panel, which saves and quits with 0. Before the Control Panel
  // exists nothing was loaded, so nothing is saved.
  void EndSession();
  // The session manager asks us to save before the session ends.
  void CommitData();
  // After the event loop has ended: releases the menu bar, the overlay and the
  // parsed preferences lines, in that order.
  void Finalise();
  // A save failed. Said once per file and reason: in a message box when the user closed
  // a window, and then the program goes on; through the desktop's notifications when the
  // session ends the program, where no one may be there to answer a box.
  void SaveFailed(const QString &file, const QString &reason);
  // Another start asked for the running program: the Control Panel comes to the front,
  // restored when it was minimised.
  void BringToFront();

  bool _About_Action();
  bool _CheckforUpdateCheckNow_Action();
  bool _HelpShow_Action();
  bool _ViduraraHelpPreferences_Action();
  bool _FilePrintHelp_Action();

  void Constructor() {}

  MenuBar1 *menuBar() const { return menuBar_; }

private:
  QPointer<MenuBar1> menuBar_;
  // The session, not the user, asked for the save under way.
  bool sessionSaving_ = false;
  QSet<QString> saidFailures_;
  QPointer<QMessageBox> failureBox_;
};

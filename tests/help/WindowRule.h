// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include "SingleInstance.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace helptest {

using windowtest::closeLikeCloseBox;
using windowtest::xContentOrigin;

// What the menu commands "Show Help" and "About..." do with their window: the one
// instance, its content area at left 20, top 70, shown and brought to the front.
template <typename W> W *openLikeTheMenu() {
  W *window = SingleInstance<W>::get();
  window->setGeometry(QRect(QPoint(20, 70), window->size()));
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// Top-level windows of class W that are on screen.
template <typename W> int visibleWindowsOf() {
  int count = 0;
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (qobject_cast<W *>(widget) && widget->isVisible())
      ++count;
  return count;
}

} // namespace helptest

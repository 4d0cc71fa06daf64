// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QRgb>

// The colour that the GNOME tests' Wayland window fills the screen with.
constexpr QRgb clickTargetColour = 0xff2060a0;

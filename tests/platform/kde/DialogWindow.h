// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

#include <QRgb>

// The colour of the KDE tests' stand-in for a system dialog.
constexpr QRgb dialogWindowColour = 0xffe0a020;

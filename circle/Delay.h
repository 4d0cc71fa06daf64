// Vidurara: a ring around the mouse pointer for presentations.
#pragma once

// Holds up the caller for `seconds` (nothing for zero or less). An overlay's frame
// shows during the pause once its window synced (OverlayWindow::Sync).
void Delay(double seconds);

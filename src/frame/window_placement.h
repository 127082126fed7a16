// Where the main window opens: centred in the work area, not clamped, so a view
// larger than the area gets a negative offset. Positions are of the client
// area (the window manager adds its frame), so no frame sizes enter the sum.
#pragma once

#include "platform/window/window.h"

// The client-area position of a w × h view centred in `area`; integer halves
// truncate toward zero.
void centreInWorkArea(const plat::Rect& area, int w, int h, int* x, int* y);
// Centres in the desktop's work area, or (40, 40) when there is none.
void mainWindowPosition(int w, int h, int* x, int* y);

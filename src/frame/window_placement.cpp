// Main window placement (see window_placement.h).
#include "frame/window_placement.h"

// Example: area 0..1920 wide and w 2000 give x = (1920 - 2000) / 2 = -40, overhanging both sides.
void centreInWorkArea(const plat::Rect& area, int w, int h, int* x, int* y) {
    *x = area.left + (area.right - area.left - w) / 2;
    *y = area.top + (area.bottom - area.top - h) / 2;
}

void mainWindowPosition(int w, int h, int* x, int* y) {
    *x = 40;
    *y = 40;
    plat::Rect area;
    if (plat::workArea(&area)) centreInWorkArea(area, w, h, x, y);
}

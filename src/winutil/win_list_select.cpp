// WinListSelect: a list with "OK" and "CANCEL" below it.
//
// Layout for a W × H client area (integer arithmetic): OK at (5, H−38), width
// W·55/100; CANCEL beside it to 5 pixels from the right edge; the list fills the
// rest with a 5-pixel margin. Rows keep the order they were added in.
// As GTK lists do, a list that takes the keyboard focus with nothing selected
// selects its first row, so Enter right after focusing confirms row 0; "OK"
// with nothing selected still yields -1.
#include "winutil/dialogs.h"

namespace WinUtil {

bool WinListSelect::createControls() {
    result = -1;
    itemCount = 0;
    plat::DialogWindow* w = window();
    const int W = clientWidth, H = clientHeight;
    const int okWidth = W * 55 / 100;
    return w->addButton(IdOk, "OK", 5, H - 38, okWidth, 33) &&
           w->addButton(IdCancel, "CANCEL", okWidth + 10, H - 38, W - okWidth - 15, 33) &&
           w->addList(IdList, 5, 5, W - 10, H - 48);
}

void WinListSelect::addRow(const char* text) {
    if (!window()) return;
    window()->listAdd(IdList, text);
    ++itemCount;
}

void WinListSelect::confirm() {
    result = window() ? window()->listSelection(IdList) : -1;
    destroyWindow();
}

void WinListSelect::handleCommand(int id, int code) {
    if (id == IdList && (code == plat::NotifyListEnter || code == plat::NotifyDoubleClick)) {
        confirm();
    } else if (code == plat::NotifyClicked) {
        if (id == IdOk) confirm();
        else if (id == IdCancel) destroyWindow();
    }
}

}  // namespace WinUtil

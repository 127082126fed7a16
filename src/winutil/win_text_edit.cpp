// WinTextEdit: labelled edit rows over one "OK" button; and its single-line
// variant, WinTextEdit_Single, where a line break typed or pasted confirms.
//
// Rows are 28 pixels apart from y = 5, each 23 high; labels take
// trunc(labelRatio × W) pixels. OK fills the height left below the rows, which
// is 33 pixels with the usual client height n·28 + 48. rowCount outside 1..16 is
// clamped, so a bad count cannot address controls that do not exist.
#include "winutil/dialogs.h"

#include <algorithm>

namespace WinUtil {

bool WinTextEdit::createControls() {
    done = false;
    rowCount = std::clamp(rowCount, 1, kMaxRows);
    plat::DialogWindow* w = window();
    const int W = clientWidth, H = clientHeight, n = rowCount;
    const int lw = int(labelRatio * float(W));
    if (!w->addButton(IdOk, "OK", 5, n * kRowPitch + 10, W - 10, H - n * kRowPitch - 15)) return false;
    for (int i = 1; i <= n; ++i) {
        int y = 5 + (i - 1) * kRowPitch;
        if (!w->addLabel(16 + i, "", 5, y, lw, kRowHeight)) return false;
        if (!w->addEdit(i, lw + 10, y, W - lw - 15, kRowHeight, false)) return false;
    }
    return true;
}

void WinTextEdit::setLabel(int row, const char* text) {
    if (window() && row >= 1 && row <= rowCount) window()->setText(16 + row, text);
}

void WinTextEdit::setEditText(int row, const char* text) {
    if (window() && row >= 1 && row <= rowCount) window()->setText(row, text);
}

std::string WinTextEdit::editText(int row) const {
    if (!window() || row < 1 || row > rowCount) return std::string();
    return window()->text(row);
}

void WinTextEdit::handleCommand(int id, int code) {
    if (id == IdOk && code == plat::NotifyClicked) done = true;
}

bool WinTextEdit_Single::createControls() {
    rowCount = 1;
    done = false;
    plat::DialogWindow* w = window();
    const int W = clientWidth, H = clientHeight;
    return w->addEdit(1, 5, 5, W - 10, kRowHeight, true) && w->addButton(IdOk, "OK", 5, 33, W - 10, H - 38);
}

void WinTextEdit_Single::setText(const char* text) {
    if (!window()) return;
    if (text) window()->setText(1, text);
    window()->focusEnd(1);
}

void WinTextEdit_Single::handleCommand(int id, int code) {
    if (id == 1 && code == plat::NotifyEditUpdate && window()) {
        std::string text = window()->text(1);
        std::string kept;
        kept.reserve(text.size());
        for (char c : text)
            if (c != '\r' && c != '\n') kept += c;
        if (kept.size() != text.size()) {
            window()->setText(1, kept.c_str());
            window()->focusEnd(1);
            done = true;
        }
    }
    WinTextEdit::handleCommand(id, code);
}

}  // namespace WinUtil

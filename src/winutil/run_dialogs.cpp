// The waiting loops of the dialog family (see run_dialogs.h).
#include "winutil/run_dialogs.h"

#include "winutil/dialogs.h"

namespace WinUtil {

void cutText(std::string& text, size_t maxChars) {
    if (text.size() <= maxChars) return;
    // Precondition holds here: text is longer than maxChars, so text[n] is in range. For "aé"
    // (0x61 0xC3 0xA9) with maxChars 2, byte 2 is a continuation byte, so n drops to 1 and "a" is
    // kept.
    size_t n = maxChars;
    // Step back over continuation bytes so no character is split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
}

bool runParameterDialog(plat::Window* owner, const char* title, int width, float labelRatio,
                        const std::vector<const char*>& labels, const std::vector<const char*>& defaults,
                        size_t maxChars, std::vector<std::string>& texts, int x, int y) {
    // Cleared first so a false return never leaves stale texts.
    texts.clear();
    const int rows = int(labels.size());
    // Rejected before any window exists, so a bad row count opens nothing.
    if (rows < 1 || rows > kMaxRows) return false;
    WinTextEdit d;
    d.rowCount = rows;
    d.labelRatio = labelRatio;
    // Height is one pitch per row plus 48 for the margins and OK.
    if (!d.create(owner, title, width, rows * kRowPitch + 48, x, y)) return false;
    for (int i = 0; i < rows; ++i) {
        d.setLabel(i + 1, labels[size_t(i)]);
        // A missing or null default fills the row with an empty text.
        d.setEditText(i + 1, i < int(defaults.size()) && defaults[size_t(i)] ? defaults[size_t(i)] : "");
    }
    for (;;) {
        // done is checked before hasWindow: OK only sets the flag, so the rows are read while the
        // window still exists, then it is closed. A window closed by the user has no done and ends
        // in false.
        if (d.done) {
            d.done = false;
            for (int i = 0; i < rows; ++i) {
                texts.push_back(d.editText(i + 1));
                cutText(texts.back(), maxChars);
            }
            d.destroyWindow();
            return true;
        }
        if (!d.hasWindow()) return false;
        pumpMessages();
    }
}

int runListDialog(plat::Window* owner, const char* title, int width, int height, const std::vector<std::string>& rows,
                  int x, int y) {
    WinListSelect d;
    // create failing returns -1 directly; otherwise createControls has already set result to -1,
    // which stays if the dialog is cancelled or closed.
    if (!d.create(owner, title, width, height, x, y)) return -1;
    for (const std::string& r : rows) {
        // No messages are pumped while rows are added; the check stops adding once the window is
        // gone.
        if (!d.hasWindow()) break;
        d.addRow(r.c_str());
    }
    while (d.hasWindow()) pumpMessages();
    return d.result;
}

bool runSingleTextDialog(plat::Window* owner, const char* title, int width, int height, const char* initial,
                         size_t maxChars, std::string& text, int x, int y) {
    text.clear();
    WinTextEdit_Single d;
    if (!d.create(owner, title, width, height, x, y)) return false;
    d.setText(initial ? initial : "");
    for (;;) {
        // Enter typed or pasted in the single edit sets done as OK does, and both are handled here
        // the same way.
        if (d.done) {
            d.done = false;
            text = d.editText(1);
            cutText(text, maxChars);
            d.destroyWindow();
            return true;
        }
        if (!d.hasWindow()) return false;
        pumpMessages();
    }
}

}  // namespace WinUtil

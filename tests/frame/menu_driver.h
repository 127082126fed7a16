// Working the application's menus and dialogs as a person would, for the
// frame-by-frame tests: move the mouse over an item at the position its layout
// gives, press and release the left button over two frames, and answer the
// parameter and list dialogs through the live windows while a command waits.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_driver.h"
#include "platform/image/image.h"
#include "frame/input_state.h"
#include "winutil/dialogs.h"

// "A" for one frame, then frames until the glide has settled.
inline void toggleMenusWithA(AppDriver& d, int settleFrames = 60) {
    d.events.keyDown('A');
    d.runFrame();
    d.events.keyDown('A', false);
    for (int i = 0; i < settleFrames; ++i) d.runFrame();
}

inline void moveTo(AppDriver& d, float x, float y) {
    d.events.mouseX = int(x);
    d.events.mouseY = int(y);
}

// Move over the middle of item i of `menu` (where it is now), press, release.
inline void clickItem(AppDriver& d, MenuObj& menu, int i) {
    const ButtonObj& b = menu.items[size_t(i)];
    // The mouse arrives first, as a hand's would, so the press frame does not
    // also count as a camera drag.
    moveTo(d, b.x + b.width / 2, b.y + b.height / 2);
    d.runFrame();
    d.events.keyDown(plat::VK_LBUTTON);
    d.runFrame();
    d.events.keyDown(plat::VK_LBUTTON, false);
    d.runFrame();
}

// Draws a frame even when nothing changed and reads it back.
inline plat::Image freshFrame(AppDriver& d) {
    d.app.shownFrameDigest = 0;
    d.runFrame();
    plat::Image img;
    img.width = uint32_t(d.app.clientWidth);
    img.height = uint32_t(d.app.clientHeight);
    img.texels.resize(size_t(img.width) * img.height * 4);
    EXPECT_TRUE(d.app.device->readPixels(0, 0, int(img.width), int(img.height), img.texels.data()));
    return img;
}

// The live dialog of type T with a window, or null.
template <class T>
T* liveDialog() {
    for (int i = WinUtil::dialogCount() - 1; i >= 0; --i)
        if (auto* t = dynamic_cast<T*>(WinUtil::dialogAt(i)); t && t->hasWindow()) return t;
    return nullptr;
}

// What the next dialogs see, in order: texts for a form (press OK), a row for a
// list (-1: close it), a text for a single line; an empty answer list closes
// every dialog. Each answer also records the dialog's size and offered texts.
struct DialogScript {
    struct Answer {
        std::vector<std::string> texts;  // form rows or the single line; empty: close the window
        int row = -1;                    // list row to choose; -1 closes the list
    };
    std::vector<Answer> answers;
    std::vector<std::pair<int, int>> sizes;          // client sizes of the dialogs seen, in order
    std::vector<unsigned long> owners;               // the X11 window each was kept above (0: none)
    std::vector<std::vector<std::string>> defaults;  // form texts (or list rows) as offered
    size_t next = 0;

    void install(AppDriver& d) {
        d.ui.onPump = [this] { act(); };
    }
    void act() {
        WinUtil::WinGuiBase* base = nullptr;
        for (int i = WinUtil::dialogCount() - 1; i >= 0 && !base; --i)
            if (WinUtil::dialogAt(i)->hasWindow()) base = WinUtil::dialogAt(i);
        if (!base) return;
        plat::DialogWindow* w = base->window();
        Answer a = next < answers.size() ? answers[next] : Answer();
        ++next;
        std::vector<std::string> seen;
        sizes.push_back({base->clientWidth, base->clientHeight});
        owners.push_back(w->transientFor());
        if (dynamic_cast<WinUtil::WinListSelect*>(base)) {
            defaults.push_back({std::to_string(w->listCount(WinUtil::WinListSelect::IdList))});
            if (a.row < 0) {
                w->closeBox();
            } else {
                w->listSelect(WinUtil::WinListSelect::IdList, a.row);
                w->click(WinUtil::WinListSelect::IdOk);
            }
        } else if (auto* single = dynamic_cast<WinUtil::WinTextEdit_Single*>(base)) {
            defaults.push_back({single->editText(1)});
            if (a.texts.empty()) {
                w->closeBox();
            } else {
                w->setText(1, a.texts[0].c_str());
                w->click(WinUtil::WinTextEdit::IdOk);
            }
        } else if (auto* form = dynamic_cast<WinUtil::WinTextEdit*>(base)) {
            for (int r = 1; r <= form->rowCount; ++r) seen.push_back(form->editText(r));
            defaults.push_back(seen);
            if (a.texts.empty()) {
                w->closeBox();
            } else {
                for (int r = 1; r <= form->rowCount && r <= int(a.texts.size()); ++r)
                    form->setEditText(r, a.texts[size_t(r - 1)].c_str());
                w->click(WinUtil::WinTextEdit::IdOk);
            }
        }
    }
};

// The dialog family: small native windows that ask the user what the in-view
// menus cannot (a display mode, a list choice, a file name, numeric parameters).
//
// They are modal only by their calling pattern: the caller loops on
// pumpMessages() until the dialog is finished, and the main window keeps its
// messages. Controls sit at fixed pixel positions computed from the client size.
//
// Calling pattern of a parameter form:
//   WinTextEdit d; d.rowCount = n; d.labelRatio = r;
//   d.create(mainWindow, title, width, n * 28 + 48, 100, 100);
//   for each row i: d.setLabel(i, ...); d.setEditText(i, ...);
//   for (;;) { if (d.done) { d.done = false; read d.editText(i); d.destroyWindow(); run; break; }
//              if (!d.hasWindow()) break;  // closed: nothing runs
//              WinUtil::pumpMessages(); }
// A list: create, addRow while hasWindow(), pump while hasWindow(), read result.
#pragma once

#include <string>

#include "platform/ui/dialog_window.h"
#include "platform/window/window.h"

namespace WinUtil {

// Dialog pixel geometry shared by the layouts.
constexpr int kRowPitch = 28;   // vertical distance between parameter rows
constexpr int kRowHeight = 23;  // height of a label or edit field
constexpr int kMaxRows = 16;

// Moves a w × h client rectangle at (*x, *y) into the work area: first raised to
// its left and top edges, then lowered so that it does not pass the right and
// bottom edges (a rectangle larger than the area ends up at right − w).
void clampToWorkArea(const plat::Rect& area, int w, int h, int* x, int* y);

// Base of the family. Constructing one registers it and makes the shared dialog
// font if none exists; destroying the last one deletes the font.
class WinGuiBase : protected plat::DialogListener {
public:
    WinGuiBase();
    ~WinGuiBase() override;
    WinGuiBase(const WinGuiBase&) = delete;
    WinGuiBase& operator=(const WinGuiBase&) = delete;

    // Opens the window with a client area of clientWidth × clientHeight. With an
    // owner, (x, y) are the owner's client coordinates, otherwise screen
    // coordinates; the result is clamped into the work area. False when this
    // dialog already has a window, when no window can be made, or when the
    // controls cannot be built (the window is then destroyed).
    bool create(plat::Window* owner, const char* title, int clientWidth, int clientHeight, int x, int y);
    bool hasWindow() const { return window_ != nullptr; }
    // Destroys the window (if any); the object stays usable and registered.
    void destroyWindow();
    // The native window, null when none (tests drive its controls).
    plat::DialogWindow* window() const { return window_; }

    int clientWidth = 0;
    int clientHeight = 0;

protected:
    // Builds the controls into window(); false aborts create().
    virtual bool createControls() = 0;
    // A user action on control `id` (plat::DialogNotify code).
    virtual void handleCommand(int id, int code) = 0;

private:
    void onCommand(int id, int code) override { handleCommand(id, code); }
    void onCloseBox() override { destroyWindow(); }

    plat::DialogWindow* window_ = nullptr;
};

// A list of rows with "OK" and "CANCEL". Enter in the list, a double click and
// "OK" confirm the selected row; "CANCEL", the close box, or confirming with no
// row selected leave result at -1.
class WinListSelect : public WinGuiBase {
public:
    enum { IdOk = 0, IdCancel = 1, IdList = 2 };
    // Appends a row (only while the window exists) and counts it.
    void addRow(const char* text);
    // Takes the selected row (-1 for none) and closes the window.
    virtual void confirm();

    int itemCount = 0;
    int result = -1;  // the confirmed row, -1 until one is confirmed

protected:
    bool createControls() override;
    void handleCommand(int id, int code) override;
};

// A form of rowCount labelled edit fields over one "OK" button. Only "OK"
// confirms (sets done); Enter in a field does nothing.
class WinTextEdit : public WinGuiBase {
public:
    enum { IdOk = 0 };  // edit i has id i, its label 16 + i (rows count from 1)
    // Row texts; rows count from 1 to rowCount.
    void setLabel(int row, const char* text);
    void setEditText(int row, const char* text);
    std::string editText(int row) const;

    int rowCount = 1;        // 1 to kMaxRows
    float labelRatio = 0.5f; // share of the client width given to the labels
    bool done = false;       // set by "OK"; the caller clears it

protected:
    bool createControls() override;
    void handleCommand(int id, int code) override;
};

class WinTextEdit_Box : public WinTextEdit {};

// One line of text over "OK". Enter, or pasting text with line breaks, confirms:
// the breaks are removed and done is set.
class WinTextEdit_Single : public WinTextEdit_Box {
public:
    // Puts `text` (when given) into the field and gives it the focus with the
    // caret at the end; nothing without a window.
    void setText(const char* text);

protected:
    bool createControls() override;
    void handleCommand(int id, int code) override;
};

// One pass of a dialog's waiting loop (both toolkits' queues; sleeps briefly
// when nothing was waiting).
void pumpMessages();
// Destroys the window of every live dialog; the objects stay registered.
void destroyAllDialogWindows();
// Number of live dialog objects, and one of them in construction order (null
// when out of range); tests act on live dialogs through these.
int dialogCount();
WinGuiBase* dialogAt(int index);

}  // namespace WinUtil

// A small native dialog window: a fixed-size GTK top-level whose controls sit at
// exact pixel positions and sizes (a GtkFixed), addressed by integer ids.
//
// The dialog family of the application builds its layouts from these controls
// and hears of user actions through DialogListener. Positions are in the client
// area, origin top left. Everything runs on the frame's thread; user actions are
// delivered while the UiHost pumps (see ui_host.h). No GTK type leaks out.
#pragma once

#include <map>
#include <string>

namespace plat {

// What happened to a control (the `code` of DialogListener::onCommand).
enum DialogNotify {
    NotifyClicked = 0,     // a button was pressed
    NotifyListEnter = 1,   // Enter was pressed while a list had the focus
    NotifyDoubleClick = 2, // a list row was double-clicked (activated)
    NotifyEditUpdate = 3,  // an edit field's text changed
};

class DialogListener {
public:
    virtual ~DialogListener() = default;
    // A user action on control `id`.
    virtual void onCommand(int id, int code) = 0;
    // The window's close box was pressed; the window stays until destroyed.
    virtual void onCloseBox() = 0;
};

// The shared dialog font: made by the first dialog object and deleted by the last
// (the callers count). Applies to the controls of every DialogWindow.
void createDialogFont();
void destroyDialogFont();
bool dialogFontExists();

class DialogWindow {
public:
    // Creates (not yet shown) a window whose client area is w × h at screen
    // position (x, y). Null when there is no display.
    static DialogWindow* create(const char* title, int x, int y, int w, int h, DialogListener* listener);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Controls; false when `id` is taken or the size is not positive.
    bool addButton(int id, const char* text, int x, int y, int w, int h);
    // A bordered, unsorted single-selection list with a vertical scroll bar.
    bool addList(int id, int x, int y, int w, int h);
    // A centred text in a sunken frame.
    bool addLabel(int id, const char* text, int x, int y, int w, int h);
    // An edit field with a border; `multiline` lets Enter and pasting put line
    // breaks into it (each change reported as NotifyEditUpdate).
    bool addEdit(int id, int x, int y, int w, int h, bool multiline);
    void show();
    // Keeps the window above the X11 window `x11WindowId` (the main window) as
    // its transient dialog: the window manager stacks it above its owner and
    // raises them together, so a dialog never hides behind the frozen view.
    // Nothing happens for 0 or off X11.
    void setTransientFor(unsigned long x11WindowId);
    // The WM_TRANSIENT_FOR the X server holds for this window (0: none), for tests.
    unsigned long transientFor() const;

    // List rows.
    void listAdd(int id, const char* row);
    int listCount(int id) const;
    // The selected row, -1 when none.
    int listSelection(int id) const;
    void listSelect(int id, int row);

    // Text of a label or an edit field (UTF-8).
    std::string text(int id) const;
    void setText(int id, const char* text);
    // Gives an edit field the keyboard focus with the caret after its text.
    void focusEnd(int id);

    // ---- driving the real widgets, as a person would (tests) ----
    void click(int id);                // press a button
    void closeBox();                   // press the window's close box
    void doubleClickRow(int id, int row);
    void pressEnter(int id);           // focus control `id` and press Enter
    void typeText(int id, const char* text);  // insert at the caret, as typed or pasted
    // Where a control was laid out, in client coordinates; false before layout.
    bool geometry(int id, int* x, int* y, int* w, int* h) const;
    // The client size actually given to the window.
    void clientSize(int* w, int* h) const;
    // Screen position of the window's client area.
    void position(int* x, int* y) const;

    DialogListener* listener() const;
    struct Control;

private:
    DialogWindow() = default;
    Control* find(int id) const;
    bool place(int id, Control* c, int x, int y, int w, int h);

    void* window_ = nullptr;  // GtkWidget*
    void* fixed_ = nullptr;   // GtkWidget* (GtkFixed)
    DialogListener* listener_ = nullptr;
    std::map<int, Control*> controls_;
};

}  // namespace plat

// GTK implementation of DialogWindow: a non-resizable top-level with a GtkFixed
// of the requested client size, controls placed with exact size requests.
//
// Theme minimum sizes would otherwise override the requested sizes (Adwaita's
// entries and buttons want about 34 pixels), so one CSS provider, installed once,
// lets controls inside our dialogs shrink to what the layout gives them. The font
// is a second provider that comes and goes with the dialog family's registry.
// Edit changes of a multi-line field are reported from an idle callback, after
// GTK has finished the insertion, so the listener may rewrite the text safely.
#include "platform/ui/dialog_window.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/ui/ui_host.h"

namespace plat {

// Which widget family a Control wraps; text(), setText(), focusEnd(), typeText() and the list
// calls switch on it to pick the GTK accessor, and a call aimed at a control of another kind does
// nothing.
enum ControlKind { KindButton, KindList, KindLabel, KindEntry, KindTextView };

// One record per added control, held in the dialog's controls_ map and deleted by the destructor;
// its address is the user data of every signal handler connected for it, so each handler reaches
// the dialog through owner and reports id.
struct DialogWindow::Control {
    DialogWindow* owner = nullptr;
    int id = 0;
    ControlKind kind = KindButton;
    // Buttons and single-line entries use one widget for both; lists and multi-line edits put
    // inner in a scrolled window, labels in a frame. Size requests and placement go to outer,
    // content calls to inner.
    GtkWidget* outer = nullptr;  // placed in the GtkFixed
    GtkWidget* inner = nullptr;  // the widget that holds the content
    // Set only for lists; after addList drops its own reference the tree view holds the store.
    GtkListStore* store = nullptr;
    // Source id of a pending onTextIdle, 0 when none; it folds several buffer changes into one
    // notification and lets the destructor remove a source that has not run yet.
    guint idle = 0;
    bool hadSelection = false;  // lists: a row was selected when the focus arrived
};

namespace {

// Style class put on each dialog top-level; both CSS providers select on it, so other GTK windows
// of the process keep the theme's sizes and font.
const char kDialogClass[] = "polymend-dialog";
// The shared font provider, null while none is installed; only createDialogFont and
// destroyDialogFont change it.
GtkCssProvider* gFont = nullptr;

// Installs the layout provider on the default screen on the first call only; later calls return at
// once, and the provider stays for the rest of the process.
void installLayoutStyle() {
    static bool done = false;
    if (done) return;
    done = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
        ".polymend-dialog { background-color: #c0c0c0; }\n"
        ".polymend-dialog button, .polymend-dialog entry, .polymend-dialog textview,\n"
        ".polymend-dialog text, .polymend-dialog frame, .polymend-dialog treeview,\n"
        ".polymend-dialog scrolledwindow, .polymend-dialog label {\n"
        "  min-height: 0; min-width: 0; padding-top: 0; padding-bottom: 0;\n"
        "  margin: 0; }\n"
        ".polymend-dialog button, .polymend-dialog entry { padding-left: 2px; padding-right: 2px; }\n",
        -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference, so dropping ours leaves the provider installed.
    g_object_unref(css);
}

void onClicked(GtkButton*, gpointer p) {
    auto* c = static_cast<DialogWindow::Control*>(p);
    c->owner->listener()->onCommand(c->id, NotifyClicked);
}

// Returns TRUE for the three Enter keyvals so the tree view does not handle the key itself; every
// other key returns FALSE and reaches the view as usual.
gboolean onListKey(GtkWidget*, GdkEventKey* ev, gpointer p) {
    if (ev->keyval != GDK_KEY_Return && ev->keyval != GDK_KEY_KP_Enter && ev->keyval != GDK_KEY_ISO_Enter)
        return FALSE;
    auto* c = static_cast<DialogWindow::Control*>(p);
    c->owner->listener()->onCommand(c->id, NotifyListEnter);
    return TRUE;
}

// A tree view that takes the keyboard focus puts its cursor on the first row and,
// in single-selection mode, selects it; a list box leaves the selection alone,
// so Enter into a list nobody chose from confirms nothing. The first handler
// runs before the view's own, the second after it.
void noteListSelection(GtkWidget* w, gpointer p) {
    // Connected without _after, so it records the selection state before the view's own grab-focus
    // or focus-in handling can select a row.
    auto* c = static_cast<DialogWindow::Control*>(p);
    c->hadSelection = gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(w))) > 0;
}
void undoFocusSelection(GtkWidget* w, gpointer p) {
    auto* c = static_cast<DialogWindow::Control*>(p);
    // Connected with _after: if no row was selected before the focus arrived, clears the row the
    // view just selected, so listSelection keeps returning -1 and Enter reports a list with
    // nothing chosen.
    if (!c->hadSelection) gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(w)));
}
// Wrapper for the event signal; returning FALSE lets the event go on to the view's default handler
// and to the after handler.
gboolean noteListSelectionOnFocus(GtkWidget* w, GdkEvent*, gpointer p) {
    noteListSelection(w, p);
    return FALSE;
}
gboolean undoFocusSelectionOnFocus(GtkWidget* w, GdkEvent*, gpointer p) {
    undoFocusSelection(w, p);
    return FALSE;
}

// Fires for a real double-click, for activation by the view itself and for the activation
// doubleClickRow emits.
void onRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer p) {
    auto* c = static_cast<DialogWindow::Control*>(p);
    c->owner->listener()->onCommand(c->id, NotifyDoubleClick);
}

// Single-line entries report each change at once, from inside the signal emission.
void onEntryChanged(GtkEditable*, gpointer p) {
    auto* c = static_cast<DialogWindow::Control*>(p);
    c->owner->listener()->onCommand(c->id, NotifyEditUpdate);
}

// Clears idle before calling the listener, so a change the listener makes to the text schedules a
// fresh notification instead of being dropped; G_SOURCE_REMOVE makes it run once per batch.
gboolean onTextIdle(gpointer p) {
    auto* c = static_cast<DialogWindow::Control*>(p);
    c->idle = 0;
    c->owner->listener()->onCommand(c->id, NotifyEditUpdate);
    return G_SOURCE_REMOVE;
}

// Several changes before the main loop next goes idle yield one NotifyEditUpdate, delivered after
// GTK has finished the edit.
void onBufferChanged(GtkTextBuffer*, gpointer p) {
    auto* c = static_cast<DialogWindow::Control*>(p);
    if (!c->idle) c->idle = g_idle_add(onTextIdle, c);
}

// Handles both the window manager's close request and the synthetic event closeBox sends.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer p) {
    static_cast<DialogWindow*>(p)->listener()->onCloseBox();
    return TRUE;  // the listener decides whether the window goes
}

// A size request is a minimum; with the layout style removing theme minimums, inside the fixed it
// becomes the size the widget is laid out at.
void sizeWidget(GtkWidget* w, int width, int height) { gtk_widget_set_size_request(w, width, height); }

}  // namespace

// Does nothing when a provider already exists or there is no display; the font goes one priority
// above the layout provider, so its rules win where both match.
void createDialogFont() {
    if (gFont || !uiAvailable()) return;
    gFont = gtk_css_provider_new();
    // An 18-pixel character cell: DejaVu Sans Mono's ascent plus descent is about
    // 1.17 em, so a 15-pixel em.
    gtk_css_provider_load_from_data(gFont, ".polymend-dialog * { font-family: \"DejaVu Sans Mono\", monospace;"
                                           " font-size: 15px; font-weight: normal; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(gFont),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// Removes the provider from the screen and drops the only reference kept here; a call with no font
// is a no-op, and a later createDialogFont can install a new one.
void destroyDialogFont() {
    if (!gFont) return;
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(gFont));
    g_object_unref(gFont);
    gFont = nullptr;
}

bool dialogFontExists() { return gFont != nullptr; }

// Null without a display or with a non-positive size; otherwise the window is built but hidden,
// its client size comes from the fixed's size request, and gtk_window_move only asks for a
// position the window manager may adjust.
DialogWindow* DialogWindow::create(const char* title, int x, int y, int w, int h, DialogListener* listener) {
    if (!uiAvailable() || w <= 0 || h <= 0) return nullptr;
    installLayoutStyle();
    DialogWindow* d = new DialogWindow;
    d->listener_ = listener;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(win), kDialogClass);
    gtk_window_set_title(GTK_WINDOW(win), title);
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(win), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_move(GTK_WINDOW(win), x, y);
    GtkWidget* fixed = gtk_fixed_new();
    sizeWidget(fixed, w, h);
    gtk_container_add(GTK_CONTAINER(win), fixed);
    // The dialog itself is the handler's data, which lets the destructor disconnect exactly this
    // handler.
    g_signal_connect(win, "delete-event", G_CALLBACK(onDelete), d);
    d->window_ = win;
    d->fixed_ = fixed;
    return d;
}

// Idle sources and handlers are removed and each Control deleted before the window is destroyed,
// so no emission during teardown can reach a freed Control or this object.
DialogWindow::~DialogWindow() {
    // Nothing may call back into this object once it is gone, even if GTK emits
    // while the widgets are torn down.
    for (auto& kv : controls_) {
        Control* c = kv.second;
        if (c->idle) g_source_remove(c->idle);
        // Handlers live on inner (button, entry, tree view); a list's scrolled window and a
        // label's frame carry none.
        g_signal_handlers_disconnect_by_data(c->inner, c);
        // A text view's change handler sits on its buffer, not on the view, so it needs a
        // disconnect of its own.
        if (c->kind == KindTextView)
            g_signal_handlers_disconnect_by_data(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner)), c);
        delete c;
    }
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        // Destroying the top-level also destroys the fixed and every control widget inside it.
        gtk_widget_destroy(static_cast<GtkWidget*>(window_));
    }
}

DialogListener* DialogWindow::listener() const { return listener_; }

// Null for an unknown id; every public accessor goes through it, so calls with unknown ids are
// ignored.
DialogWindow::Control* DialogWindow::find(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Sets the back-pointer and id the signal handlers read, sizes outer to w × h, puts it at (x, y)
// in the fixed and registers it; always true, and the add methods return its result.
bool DialogWindow::place(int id, Control* c, int x, int y, int w, int h) {
    c->owner = this;
    c->id = id;
    sizeWidget(c->outer, w, h);
    gtk_fixed_put(GTK_FIXED(fixed_), c->outer, x, y);
    controls_[id] = c;
    return true;
}

bool DialogWindow::addButton(int id, const char* text, int x, int y, int w, int h) {
    // The duplicate-id and size checks come before any widget is made, so a failed add leaves
    // nothing behind.
    if (find(id) || w <= 0 || h <= 0) return false;
    Control* c = new Control;
    c->kind = KindButton;
    c->outer = c->inner = gtk_button_new_with_label(text);
    g_signal_connect(c->inner, "clicked", G_CALLBACK(onClicked), c);
    return place(id, c, x, y, w, h);
}

bool DialogWindow::addList(int id, int x, int y, int w, int h) {
    if (find(id) || w <= 0 || h <= 0) return false;
    Control* c = new Control;
    c->kind = KindList;
    // One string column; listAdd writes row text to column 0 and the single renderer shows it.
    c->store = gtk_list_store_new(1, G_TYPE_STRING);
    c->inner = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c->store));
    g_object_unref(c->store);  // the view holds it
    GtkTreeView* view = GTK_TREE_VIEW(c->inner);
    gtk_tree_view_set_headers_visible(view, FALSE);
    gtk_tree_view_set_enable_search(view, FALSE);
    // The view's only column; doubleClickRow passes it to row activation.
    gtk_tree_view_insert_column_with_attributes(view, -1, "", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(view), GTK_SELECTION_SINGLE);
    c->outer = gtk_scrolled_window_new(nullptr, nullptr);
    // No horizontal scroll bar; the vertical one shows even when all rows fit.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c->outer), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(c->outer), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(c->outer), c->inner);
    g_signal_connect(c->inner, "key-press-event", G_CALLBACK(onListKey), c);
    g_signal_connect(c->inner, "row-activated", G_CALLBACK(onRowActivated), c);
    // Both grab-focus and focus-in-event are hooked, each before and after the view's handler, so
    // the automatic selection is undone whether the focus comes from a grab or from a focus change
    // of the window.
    g_signal_connect(c->inner, "grab-focus", G_CALLBACK(noteListSelection), c);
    g_signal_connect_after(c->inner, "grab-focus", G_CALLBACK(undoFocusSelection), c);
    g_signal_connect(c->inner, "focus-in-event", G_CALLBACK(noteListSelectionOnFocus), c);
    g_signal_connect_after(c->inner, "focus-in-event", G_CALLBACK(undoFocusSelectionOnFocus), c);
    return place(id, c, x, y, w, h);
}

bool DialogWindow::addLabel(int id, const char* text, int x, int y, int w, int h) {
    if (find(id) || w <= 0 || h <= 0) return false;
    Control* c = new Control;
    c->kind = KindLabel;
    c->inner = gtk_label_new(text);
    gtk_label_set_justify(GTK_LABEL(c->inner), GTK_JUSTIFY_CENTER);
    // Ellipsizing lets the label be laid out narrower than its text needs; the end of a long text
    // is cut off.
    gtk_label_set_ellipsize(GTK_LABEL(c->inner), PANGO_ELLIPSIZE_END);
    c->outer = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(c->outer), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(c->outer), c->inner);
    return place(id, c, x, y, w, h);
}

bool DialogWindow::addEdit(int id, int x, int y, int w, int h, bool multiline) {
    if (find(id) || w <= 0 || h <= 0) return false;
    Control* c = new Control;
    if (multiline) {
        c->kind = KindTextView;
        c->inner = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(c->inner), GTK_WRAP_NONE);
        c->outer = gtk_scrolled_window_new(nullptr, nullptr);
        // No scroll bars are shown, yet the scrolled window does not grow to fit the text, so the
        // field keeps its given size.
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c->outer), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(c->outer), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(c->outer), c->inner);
        g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner)), "changed",
                         G_CALLBACK(onBufferChanged), c);
    } else {
        c->kind = KindEntry;
        c->outer = c->inner = gtk_entry_new();
        // Shrinks the entry's character-based minimum width so the given width request decides its
        // size.
        gtk_entry_set_width_chars(GTK_ENTRY(c->inner), 1);
        g_signal_connect(c->inner, "changed", G_CALLBACK(onEntryChanged), c);
    }
    return place(id, c, x, y, w, h);
}

// Works only on an X11 display; returns quietly for id 0, another backend, or when no foreign
// window can be made for the id.
void DialogWindow::setTransientFor(unsigned long x11WindowId) {
#ifdef GDK_WINDOWING_X11
    GtkWidget* win = static_cast<GtkWidget*>(window_);
    GdkDisplay* display = gtk_widget_get_display(win);
    if (!x11WindowId || !GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* owner = gdk_x11_window_foreign_new_for_display(display, ::Window(x11WindowId));
    if (!owner) return;
    // The window must be realised to have a GdkWindow that the hint can be set on.
    gtk_widget_realize(win);
    gdk_window_set_transient_for(gtk_widget_get_window(win), owner);
    // Only our reference to the foreign wrapper is dropped; the transient hint is already set.
    g_object_unref(owner);
#else
    (void)x11WindowId;
#endif
}

// Reads the property from the server; 0 before realisation, off X11, or when the property is
// missing or not a 32-bit window value.
unsigned long DialogWindow::transientFor() const {
    unsigned long id = 0;
#ifdef GDK_WINDOWING_X11
    GdkWindow* gw = gtk_widget_get_window(static_cast<GtkWidget*>(window_));
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return 0;
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    if (gdk_property_get(gw, gdk_atom_intern_static_string("WM_TRANSIENT_FOR"),
                         gdk_atom_intern_static_string("WINDOW"), 0, 1, FALSE, &type, &format, &length, &data) &&
        data && format == 32 && length >= int(sizeof(long)))
        id = *reinterpret_cast<unsigned long*>(data);
    // Freed on every path; data stays null when the read failed.
    g_free(data);
#endif
    return id;
}

void DialogWindow::show() {
    GtkWidget* win = static_cast<GtkWidget*>(window_);
    // show_all also shows the child controls, which were created hidden; present then raises the
    // window and asks for the focus.
    gtk_widget_show_all(win);
    gtk_window_present(GTK_WINDOW(win));
}

// Appends at the end, so row numbers follow insertion order: the third listAdd makes row 2.
void DialogWindow::listAdd(int id, const char* row) {
    Control* c = find(id);
    if (!c || c->kind != KindList) return;
    GtkTreeIter it;
    gtk_list_store_append(c->store, &it);
    gtk_list_store_set(c->store, &it, 0, row, -1);
}

int DialogWindow::listCount(int id) const {
    Control* c = find(id);
    if (!c || c->kind != KindList) return 0;
    return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(c->store), nullptr);
}

// The store is flat, so the first path index is the row: with the third row selected the result is
// 2.
int DialogWindow::listSelection(int id) const {
    Control* c = find(id);
    if (!c || c->kind != KindList) return -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(c->inner)), &model, &it))
        return -1;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

// Any out-of-range row, including -1, clears the selection; otherwise the cursor moves to the row
// before it is selected, so keyboard navigation continues from there.
void DialogWindow::listSelect(int id, int row) {
    Control* c = find(id);
    if (!c || c->kind != KindList) return;
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(c->inner));
    if (row < 0 || row >= listCount(id)) {
        gtk_tree_selection_unselect_all(sel);
        return;
    }
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(c->inner), path, nullptr, FALSE);
    gtk_tree_selection_select_path(sel, path);
    gtk_tree_path_free(path);
}

// Empty for an unknown id or a list; a text view yields its whole buffer without invisible text.
std::string DialogWindow::text(int id) const {
    Control* c = find(id);
    if (!c) return std::string();
    switch (c->kind) {
    case KindLabel: return gtk_label_get_text(GTK_LABEL(c->inner));
    case KindEntry: return gtk_entry_get_text(GTK_ENTRY(c->inner));
    case KindTextView: {
        GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buf, &a, &b);
        gchar* s = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
        std::string out = s ? s : "";
        g_free(s);
        return out;
    }
    case KindButton: return gtk_button_get_label(GTK_BUTTON(c->inner));
    default: return std::string();
    }
}

// Ignored for a null text or a list; changing an entry or text view fires its change signal, so
// the listener sees NotifyEditUpdate for such changes as well.
void DialogWindow::setText(int id, const char* text) {
    Control* c = find(id);
    if (!c || !text) return;
    switch (c->kind) {
    case KindLabel: gtk_label_set_text(GTK_LABEL(c->inner), text); break;
    case KindEntry: gtk_entry_set_text(GTK_ENTRY(c->inner), text); break;
    case KindTextView: gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner)), text, -1); break;
    case KindButton: gtk_button_set_label(GTK_BUTTON(c->inner), text); break;
    default: break;
    }
}

// Focus comes first, then the caret moves; position -1 puts an entry's caret after its last
// character, while a list or button only takes the focus.
void DialogWindow::focusEnd(int id) {
    Control* c = find(id);
    if (!c) return;
    gtk_widget_grab_focus(c->inner);
    if (c->kind == KindEntry) {
        gtk_editable_set_position(GTK_EDITABLE(c->inner), -1);
    } else if (c->kind == KindTextView) {
        GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buf, &end);
        gtk_text_buffer_place_cursor(buf, &end);
    }
}

void DialogWindow::click(int id) {
    Control* c = find(id);
    // Emits "clicked", so the listener gets the same NotifyClicked as from a real press.
    if (c && c->kind == KindButton) gtk_button_clicked(GTK_BUTTON(c->inner));
}

void DialogWindow::closeBox() {
    // The same path as the window manager's close request: a delete event.
    GtkWidget* win = static_cast<GtkWidget*>(window_);
    // The event takes its own reference on the window, which gdk_event_free releases with the
    // event.
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    if (GdkWindow* gdkWin = gtk_widget_get_window(win)) ev->any.window = GDK_WINDOW(g_object_ref(gdkWin));
    ev->any.send_event = TRUE;
    // The extra reference keeps the widget alive through the call even if the listener deletes the
    // dialog; afterwards only local values are touched.
    g_object_ref(win);
    gtk_widget_event(win, ev);  // may destroy this object
    g_object_unref(win);
    gdk_event_free(ev);
}

void DialogWindow::doubleClickRow(int id, int row) {
    Control* c = find(id);
    if (!c || c->kind != KindList || row < 0 || row >= listCount(id)) return;
    // The row is selected first, so the listener's handler sees it in listSelection.
    listSelect(id, row);
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(c->inner), path, gtk_tree_view_get_column(GTK_TREE_VIEW(c->inner), 0));
    gtk_tree_path_free(path);
}

void DialogWindow::pressEnter(int id) {
    Control* c = find(id);
    if (!c) return;
    GtkWidget* win = static_cast<GtkWidget*>(window_);
    gtk_widget_grab_focus(c->inner);
    GdkWindow* gdkWin = gtk_widget_get_window(win);
    if (!gdkWin) return;  // not realised: there is nothing a person could type into
    // A synthetic Return key press addressed to the top-level's GdkWindow.
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(gdkWin));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = GDK_KEY_Return;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    GdkDisplay* display = gtk_widget_get_display(win);
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Return, &keys, &n) && n > 0)
        ev->key.hardware_keycode = guint16(keys[0].keycode);
    g_free(keys);
    // The default seat's keyboard becomes the event's device.
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // The window's own key handling passes the key to the focused control, as a
    // real key press does (the control may destroy this dialog in response).
    g_object_ref(win);
    gtk_widget_event(win, ev);
    g_object_unref(win);
    gdk_event_free(ev);
}

// Labels, lists and buttons are ignored; each insertion fires the field's change signal, so the
// listener gets NotifyEditUpdate.
void DialogWindow::typeText(int id, const char* text) {
    Control* c = find(id);
    if (!c || !text) return;
    if (c->kind == KindEntry) {
        gint pos = gtk_editable_get_position(GTK_EDITABLE(c->inner));
        gtk_editable_insert_text(GTK_EDITABLE(c->inner), text, -1, &pos);
        // insert_text advanced pos past the inserted text, so the caret ends after it.
        gtk_editable_set_position(GTK_EDITABLE(c->inner), pos);
    } else if (c->kind == KindTextView) {
        // Interactive insertion at the caret honours the buffer's editability, with TRUE as the
        // default for text without tags.
        gtk_text_buffer_insert_interactive_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner)), text, -1, TRUE);
    }
}

// False for an unknown id, before realisation or when translation fails; position is outer's
// origin mapped into the fixed, size its allocation, which may differ from the request.
bool DialogWindow::geometry(int id, int* x, int* y, int* w, int* h) const {
    Control* c = find(id);
    if (!c || !gtk_widget_get_realized(c->outer)) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(c->outer, &a);
    if (!gtk_widget_translate_coordinates(c->outer, static_cast<GtkWidget*>(fixed_), 0, 0, x, y)) return false;
    *w = a.width;
    *h = a.height;
    return true;
}

// Taken from the fixed's allocation, so it holds the laid-out size only after the window has been
// shown.
void DialogWindow::clientSize(int* w, int* h) const {
    GtkAllocation a;
    gtk_widget_get_allocation(static_cast<GtkWidget*>(fixed_), &a);
    *w = a.width;
    *h = a.height;
}

// Both outputs are 0 while the window has no GdkWindow; otherwise they hold its origin in root
// coordinates.
void DialogWindow::position(int* x, int* y) const {
    *x = *y = 0;
    GdkWindow* gdkWin = gtk_widget_get_window(static_cast<GtkWidget*>(window_));
    if (gdkWin) gdk_window_get_origin(gdkWin, x, y);
}

}  // namespace plat

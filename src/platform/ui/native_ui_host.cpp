// The native UiHost: GTK message boxes, questions and file choosers shown without
// blocking and waited on by our own loop, which pumps GTK and SDL together.
//
// gtk_dialog_run, a nested gtk_main and GTK's own overwrite confirmation (which
// runs a nested loop inside the chooser) would starve SDL's queue, so the save
// chooser asks its overwrite question itself, through askYesNo. Without a
// display for GTK, messages go to stderr and questions answer No / cancel, so a
// headless run never hangs.
#include <SDL.h>
#include <gtk/gtk.h>

#include <cctype>
#include <cstdio>

#include "platform/ui/ui_host.h"
#include "platform/window/window.h"

namespace plat {
namespace {

NativeUiHost gNativeHost;
UiHost* gHost = nullptr;

// "*.x" → "*.[xX]": GTK 3 filter patterns are case-sensitive, our extensions not.
std::string caseless(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            out += '[';
            out += char(std::tolower(static_cast<unsigned char>(c)));
            out += char(std::toupper(static_cast<unsigned char>(c)));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

void onResponse(GtkDialog*, gint response, gpointer answer) { *static_cast<int*>(answer) = response; }

}  // namespace

UiHost& uiHost() { return gHost ? *gHost : gNativeHost; }
void setUiHost(UiHost* host) { gHost = host; }

bool uiAvailable() {
    static int state = -1;  // -1 not tried, 0 failed, 1 ready
    if (state < 0) state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    return state == 1;
}

bool pumpToolkits() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
    bool any = false;
    if (uiAvailable()) {
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
            any = true;
        }
    }
    return any;
}

void NativeUiHost::pumpDialogs() {
    if (!pumpToolkits()) sleepMs(1);
}

int NativeUiHost::runUntilAnswered(void* widget) {
    GtkWidget* dialog = static_cast<GtkWidget*>(widget);
    int answer = GTK_RESPONSE_NONE;
    gulong handler = g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &answer);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    if (onWindowShown) onWindowShown(dialog, onWindowShownUser);
    while (answer == GTK_RESPONSE_NONE) pumpDialogs();
    g_signal_handler_disconnect(dialog, handler);
    return answer;
}

void NativeUiHost::showMessageBox(const char* text, const char* caption) {
    if (!uiAvailable()) {
        std::fprintf(stderr, "[%s] %s\n", caption, text);
        return;
    }
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                                            "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), caption);
    runUntilAnswered(box);
    gtk_widget_destroy(box);
    pumpToolkits();
}

bool NativeUiHost::askYesNo(const char* text, const char* caption) {
    if (!uiAvailable()) {
        std::fprintf(stderr, "[%s] %s (answered No: no display)\n", caption, text);
        return false;
    }
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_YES_NO, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), caption);
    int answer = runUntilAnswered(box);
    gtk_widget_destroy(box);
    pumpToolkits();
    return answer == GTK_RESPONSE_YES;
}

bool NativeUiHost::chooseFile(const FileChoice& request, std::string* path) {
    path->clear();
    if (!uiAvailable()) return false;
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        request.title.c_str(), nullptr, request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, FALSE);
    gtk_file_chooser_set_local_only(fc, TRUE);
    if (gchar* cwd = g_get_current_dir()) {
        gtk_file_chooser_set_current_folder(fc, cwd);
        g_free(cwd);
    }
    for (const FileChoice::Filter& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        gtk_file_filter_add_pattern(filter, caseless(f.pattern).c_str());
        gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
    }
    bool chosen = false;
    for (;;) {
        if (runUntilAnswered(chooser) != GTK_RESPONSE_ACCEPT) break;
        gchar* name = gtk_file_chooser_get_filename(fc);
        if (!name) break;
        std::string picked = name;
        g_free(name);
        if (request.save && g_file_test(picked.c_str(), G_FILE_TEST_EXISTS)) {
            std::string question = picked + " already exists.\nDo you want to replace it?";
            if (!askYesNo(question.c_str(), "Confirm")) continue;  // back to the chooser
        }
        *path = picked;
        chosen = true;
        break;
    }
    gtk_widget_destroy(chooser);
    pumpToolkits();
    return chosen;
}

}  // namespace plat

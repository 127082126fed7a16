// The one door through which the application shows anything besides its view:
// message boxes, Yes/No questions, file choosers, and the waiting loop of its
// dialog windows.
//
// The native host shows GTK windows; a test installs its own host to answer and
// record them without a person. All calls block until answered and run on the
// frame's thread; while they wait, the host keeps both toolkits' queues flowing
// (never a nested gtk_main or gtk_dialog_run, which would starve SDL).
#pragma once

#include <string>
#include <vector>

namespace plat {

// A file chooser request. Patterns are shell globs matched without regard to
// ASCII case ("*.x" also shows "A.X").
struct FileChoice {
    struct Filter {
        std::string name;     // shown to the user, e.g. "DirectX-File (.x)"
        std::string pattern;  // e.g. "*.x"
    };
    bool save = false;            // save: the chosen name need not exist; replacing asks first
    std::string title;            // window title
    std::vector<Filter> filters;  // the first is selected
};

class UiHost {
public:
    virtual ~UiHost() = default;
    // Shows `text` with the window title `caption` and an OK button.
    virtual void showMessageBox(const char* text, const char* caption) = 0;
    // Shows `text` with Yes and No; true for Yes (closing the box answers No).
    virtual bool askYesNo(const char* text, const char* caption) = 0;
    // Lets the user pick a file; true and the absolute path when one was chosen,
    // false (path emptied) when cancelled.
    virtual bool chooseFile(const FileChoice& request, std::string* path) = 0;
    // One pass of a dialog window's waiting loop: handles what both toolkits have
    // queued, or sleeps about a millisecond when nothing was waiting.
    virtual void pumpDialogs() = 0;
};

// The host in force: the native one unless a test installed another.
UiHost& uiHost();
// Installs `host` (not owned); null restores the native host.
void setUiHost(UiHost* host);

// Opens the GTK side once per process. False when there is no display for it;
// the native host then writes its messages to stderr and cancels its questions.
bool uiAvailable();

// The GTK host. Its Yes/No question is virtual, so a test can subclass it to
// answer the overwrite question of a real save chooser.
class NativeUiHost : public UiHost {
public:
    void showMessageBox(const char* text, const char* caption) override;
    bool askYesNo(const char* text, const char* caption) override;
    bool chooseFile(const FileChoice& request, std::string* path) override;
    void pumpDialogs() override;
    // Called once after each window of this host (message box, question, file
    // chooser) is shown, with its GtkWidget*, so a test can press its buttons or
    // set a file name; null in normal use. The window is not yet mapped when
    // this runs: act on it later from the loop (a timeout or idle callback),
    // once it is mapped and the button to press is sensitive. The save chooser
    // checks a new name in the background with Save insensitive meanwhile, and
    // silently drops an accept that arrives before it is ready.
    void (*onWindowShown)(void* gtkWindow, void* user) = nullptr;
    void* onWindowShownUser = nullptr;

private:
    int runUntilAnswered(void* dialog);
};

// Handles everything both toolkits have queued without blocking; true when
// something was waiting.
bool pumpToolkits();

}  // namespace plat

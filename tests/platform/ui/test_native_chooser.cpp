// The native host's save chooser and its overwrite question, on real GTK
// widgets: each window the host shows is acted on through its own buttons once
// it is on screen, as a person would, and a watchdog cancels whatever is shown
// if the exchange stalls, so a fault fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <deque>
#include <string>
#include <vector>

#include "display_guard.h"
#include "platform/ui/ui_host.h"
#include "test_support.h"

namespace {

enum class Act {
    Pick,    // chooser: go to `folder`, enter `name`, press Save
    Again,   // chooser: press Save with what it shows
    Cancel,  // chooser: press Cancel
    No,      // question: press No
    Yes,     // question: press Yes
};

struct Step {
    Act act;
    std::string name;
};

// One exchange with the host: the steps to play, and what was shown.
struct Script {
    std::string folder;
    std::deque<Step> steps;
    std::vector<std::string> shown;  // title of each window, then ": " and the text of a question
    GtkWidget* current = nullptr;    // the window shown last; nulled when destroyed
    guint pending = 0;               // the step waiting for its window to be ready
    bool timedOut = false;
    std::string problem;             // a step that could not be played
};

void track(Script* s, GtkWidget* w) {
    if (s->current) g_object_remove_weak_pointer(G_OBJECT(s->current), reinterpret_cast<gpointer*>(&s->current));
    s->current = w;
    if (w) g_object_add_weak_pointer(G_OBJECT(w), reinterpret_cast<gpointer*>(&s->current));
}

GtkWidget* button(GtkWidget* dialog, int response, Script* s) {
    GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    if (!b) {
        s->problem = "no button for response " + std::to_string(response);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    return b;
}

// Plays the next step as a person would: only once the window is on screen,
// and Save only once it is sensitive. The save chooser turns Save insensitive
// while it takes in a new name, and honours an accept only by activating that
// button again after checking the name in the background; a press that comes
// earlier is dropped without a trace, and the chooser waits for ever.
gboolean playWhenReady(gpointer p) {
    Script* s = static_cast<Script*>(p);
    GtkWidget* w = s->current;
    if (!w || s->steps.empty()) {
        if (w) {
            s->problem = "a window more than the script expected";
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        }
        s->pending = 0;
        return G_SOURCE_REMOVE;
    }
    if (!gtk_widget_get_mapped(w)) return G_SOURCE_CONTINUE;
    Step& step = s->steps.front();
    int response = GTK_RESPONSE_CANCEL;
    switch (step.act) {
    case Act::Pick:
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), s->folder.c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), step.name.c_str());
        step.act = Act::Again;  // typed; Save is pressed once the chooser has taken it in
        return G_SOURCE_CONTINUE;
    case Act::Again: response = GTK_RESPONSE_ACCEPT; break;
    case Act::Cancel: response = GTK_RESPONSE_CANCEL; break;
    case Act::No: response = GTK_RESPONSE_NO; break;
    case Act::Yes: response = GTK_RESPONSE_YES; break;
    }
    GtkWidget* b = button(w, response, s);
    if (b && !gtk_widget_is_sensitive(b)) return G_SOURCE_CONTINUE;
    s->steps.pop_front();
    s->pending = 0;
    if (b) gtk_button_clicked(GTK_BUTTON(b));
    return G_SOURCE_REMOVE;
}

void onShown(void* widget, void* user) {
    Script* s = static_cast<Script*>(user);
    GtkWidget* w = static_cast<GtkWidget*>(widget);
    std::string seen = gtk_window_get_title(GTK_WINDOW(w)) ? gtk_window_get_title(GTK_WINDOW(w)) : "";
    if (GTK_IS_MESSAGE_DIALOG(w)) {
        gchar* text = nullptr;
        g_object_get(w, "text", &text, nullptr);
        seen += std::string(": ") + (text ? text : "");
        g_free(text);
    }
    s->shown.push_back(seen);
    track(s, w);
    if (s->timedOut) {
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
        return;
    }
    if (!s->pending) s->pending = g_timeout_add(10, playWhenReady, s);
}

gboolean watchdog(gpointer p) {
    Script* s = static_cast<Script*>(p);
    s->timedOut = true;
    if (s->current) gtk_dialog_response(GTK_DIALOG(s->current), GTK_RESPONSE_CANCEL);
    return G_SOURCE_CONTINUE;  // again, should a response be ignored
}

// Runs the host's save chooser through `script`; false and a failure when the
// exchange stalled or a step could not be played.
bool runSave(Script& script, std::string* path) {
    plat::NativeUiHost host;
    host.onWindowShown = onShown;
    host.onWindowShownUser = &script;
    plat::FileChoice request;
    request.save = true;
    request.title = "Save Model";
    request.filters.push_back({"DirectX-File (.x)", "*.x"});
    const guint dog = g_timeout_add(5000, watchdog, &script);
    *path = "junk";
    bool chosen = host.chooseFile(request, path);
    g_source_remove(dog);
    if (script.pending) g_source_remove(script.pending);
    script.pending = 0;
    track(&script, nullptr);
    EXPECT_FALSE(script.timedOut) << "the chooser did not answer within 5 s";
    EXPECT_EQ(script.problem, "");
    EXPECT_TRUE(script.steps.empty()) << script.steps.size() << " steps not played";
    return chosen;
}

}  // namespace

TEST(NativeChooser, SaveOntoAnExistingFileAsksAndNoGoesBackToTheChooser) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(plat::uiAvailable());
    Script s;
    s.folder = testsupport::tempDir();
    const std::string existing = s.folder + "/model.x";
    testsupport::writeFile(existing, "keep me");
    s.steps = {{Act::Pick, "model.x"}, {Act::No, ""}, {Act::Again, ""}, {Act::Yes, ""}};
    std::string path;
    EXPECT_TRUE(runSave(s, &path));
    EXPECT_EQ(path, existing);
    const std::string question = "Confirm: " + existing + " already exists.\nDo you want to replace it?";
    EXPECT_EQ(s.shown, (std::vector<std::string>{"Save Model", question, "Save Model", question}));
    const std::vector<uint8_t> kept = testsupport::readFile(existing);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me") << "choosing writes nothing";
}

TEST(NativeChooser, NewNameGoesThroughWithoutAQuestionAndCancelGivesNothing) {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(plat::uiAvailable());
    {
        Script s;
        s.folder = testsupport::tempDir();
        s.steps = {{Act::Pick, "fresh.x"}};
        std::string path;
        EXPECT_TRUE(runSave(s, &path));
        EXPECT_EQ(path, s.folder + "/fresh.x");
        EXPECT_EQ(s.shown, (std::vector<std::string>{"Save Model"}));
        EXPECT_FALSE(testsupport::fileExists(path));
    }
    {
        Script s;
        s.folder = testsupport::tempDir();
        s.steps = {{Act::Cancel, ""}};
        std::string path;
        EXPECT_FALSE(runSave(s, &path));
        EXPECT_EQ(path, "");
        EXPECT_EQ(s.shown, (std::vector<std::string>{"Save Model"}));
    }
}

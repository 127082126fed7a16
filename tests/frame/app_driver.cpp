// The frame-by-frame application driver (see app_driver.h).
#include "app_driver.h"

#include <cstring>

// Hands out messages in the order the test queued them, and returns false once the queue is empty.
bool ScriptedEvents::poll(plat::WindowMessage* out) {
    if (queue.empty()) return false;
    *out = std::move(queue.front());
    queue.pop_front();
    return true;
}

void ScriptedEvents::readKeyboard(uint8_t* state) { std::memcpy(state, keys, sizeof keys); }

// The question is recorded before it is answered, so boxes also lists questions asked after the
// answers ran out, which get No.
bool RecordingUi::askYesNo(const char* text, const char* caption) {
    boxes.push_back({text, caption});
    if (yesNoAnswers.empty()) return false;
    bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
}

// The path is cleared first, so a cancel leaves it empty; an empty scripted answer counts as a
// cancel.
bool RecordingUi::chooseFile(const plat::FileChoice& request, std::string* path) {
    fileRequests.push_back(request);
    path->clear();
    if (fileAnswers.empty()) return false;
    *path = fileAnswers.front();
    fileAnswers.pop_front();
    return !path->empty();
}

// The test's hook acts on the dialogs before the toolkits are pumped.
void RecordingUi::pumpDialogs() {
    if (onPump) onPump();
    plat::pumpToolkits();
}

// The global display config is set before begin reads it. The UI host is registered here and
// cleared in the destructor.
AppDriver::AppDriver(int width, int height, bool pixelShader) {
    gDisplayConfig = DisplayConfig{width, height, pixelShader, false};
    plat::setUiHost(&ui);
    app.setEventSource(&events);
}

// end runs only when begin succeeded.
AppDriver::~AppDriver() {
    if (started_) app.end();
    plat::setUiHost(nullptr);
}

bool AppDriver::start() {
    started_ = app.begin(30.0f, 0, 0);
    running_ = started_;
    return started_;
}

// Steps until framesRun grows by one, so queued messages handled in passes without a frame are
// consumed first. A failing step ends the loop for good.
bool AppDriver::runFrame() {
    if (!running_) return false;
    const int before = app.framesRun;
    while (app.framesRun == before) {
        if (!app.step()) {
            running_ = false;
            break;
        }
    }
    return running_;
}

plat::WindowMessage wheelMessage(int delta) {
    plat::WindowMessage m;
    m.kind = plat::WindowMessage::Wheel;
    m.wheelDelta = delta;
    return m;
}

plat::WindowMessage dropMessage(std::vector<std::string> files) {
    plat::WindowMessage m;
    m.kind = plat::WindowMessage::Drop;
    m.files = std::move(files);
    return m;
}

plat::WindowMessage quitMessage() {
    plat::WindowMessage m;
    m.kind = plat::WindowMessage::Quit;
    return m;
}

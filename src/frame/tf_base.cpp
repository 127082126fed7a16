// TfBase: window, paced loop, input snapshots (see tf_base.h).
//
// The window is created with drops refused; the application turns them on in
// its init when it sets a drop handler. The locale for character types follows
// the environment (UTF-8 on our systems) and the random generator is seeded with
// the time in seconds, as the application's later parts expect.
#include "frame/tf_base.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "frame/app_resources.h"
#include "frame/display_config.h"
#include "frame/input_state.h"
#include "platform/window/keymap.h"

TfBase::~TfBase() { delete window; }

bool TfBase::run(float fps, int x, int y) {
    if (!begin(fps, x, y)) return false;
    while (step()) {
    }
    end();
    return true;
}

bool TfBase::begin(float fps, int x, int y) {
    quitRequested = false;
    fullscreen = false;
    clientWidth = gDisplayConfig.screenWidth;
    clientHeight = gDisplayConfig.screenHeight;
    aspect = clientHeight > 0 ? float(clientWidth) / float(clientHeight) : 1.0f;

    std::string error;
    window = plat::Window::create("Polymend", x, y, clientWidth, clientHeight, &error);
    if (!window) return false;
    if (const ImageResource* icon = findImageResource(kAppIconResource))
        window->setIcon(icon->argb, icon->width, icon->height);
    pacer.start(fps, events().nowMs());
    if (gInput.dropHandler) window->setAcceptDrops(true);

    std::setlocale(LC_CTYPE, "");
    std::srand(unsigned(std::time(nullptr)));

    std::memset(gInput.keyState, 0, sizeof gInput.keyState);
    gInput.currentKeyBuffer = 0;
    gInput.mainWindow = window;
    readMouseAndWheel();
    gInput.wheelNotches = 0;
    gInput.wheelAccumulator = 0;

    if (!init()) {
        shutdown();
        delete window;
        window = nullptr;
        gInput.mainWindow = nullptr;
        return false;
    }
    looping_ = true;
    return true;
}

bool TfBase::step() {
    if (!looping_ || quitRequested) return looping_ = false;
    plat::EventSource& src = events();
    plat::WindowMessage m;
    if (src.poll(&m)) {
        switch (m.kind) {
        case plat::WindowMessage::Quit:
            if (canExit()) return looping_ = false;
            break;
        case plat::WindowMessage::Wheel:
            gInput.wheelAccumulator += m.wheelDelta;
            break;
        case plat::WindowMessage::Repaint:
            viewDamaged = true;
            break;
        case plat::WindowMessage::Drop:
            for (const std::string& f : m.files)
                if (gInput.dropHandler) gInput.dropHandler(f.c_str());
            break;
        default:
            break;
        }
    } else {
        bool ran = false;
        frameTick(&ran);
        if (ran && !quitRequested && gInput.isKeyPressed(plat::VK_F4) &&
            (gInput.isKeyDown(plat::VK_LMENU) || gInput.isKeyDown(plat::VK_RMENU)) && src.isForeground() &&
            canExit())
            return looping_ = false;
    }
    if (quitRequested) looping_ = false;
    return looping_;
}

void TfBase::end() {
    looping_ = false;
    if (!window) return;
    shutdown();
    delete window;
    window = nullptr;
    gInput.mainWindow = nullptr;
}

void TfBase::frameTick(bool* frameRan) {
    plat::EventSource& src = events();
    uint32_t waitMs = 0;
    if (!pacer.tick(src.nowMs(), &waitMs)) {
        // Wait for the whole remaining time: a message wakes us early, and the
        // event wait has millisecond grain, so no halving is needed.
        src.wait(waitMs);
        return;
    }
    gInput.currentKeyBuffer ^= 1;
    src.readKeyboard(gInput.keyState[gInput.currentKeyBuffer]);
    readMouseAndWheel();
    *frameRan = true;
    frameKeys();
    frame();
}

void TfBase::readMouseAndWheel() {
    events().readMouse(&gInput.mouseX, &gInput.mouseY);
    gInput.takeWheelNotches();
}

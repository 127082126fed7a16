// WinGuiBase: window creation with work-area clamping, the registry of live
// dialogs and the lifetime of the shared dialog font.
//
// The registry is a plain list in construction order; a destructor removes the
// first entry for its object. The font lives exactly while the registry is not
// empty. Work-area clamping uses the client size, not the outer size.
#include <algorithm>
#include <vector>

#include "platform/ui/ui_host.h"
#include "winutil/dialogs.h"

namespace WinUtil {
namespace {

std::vector<WinGuiBase*>& registry() {
    static std::vector<WinGuiBase*> list;
    return list;
}

}  // namespace

void clampToWorkArea(const plat::Rect& area, int w, int h, int* x, int* y) {
    if (*x < area.left) *x = area.left;
    if (*y < area.top) *y = area.top;
    if (*x + w > area.right) *x = area.right - w;
    if (*y + h > area.bottom) *y = area.bottom - h;
}

WinGuiBase::WinGuiBase() {
    registry().push_back(this);
    if (!plat::dialogFontExists()) plat::createDialogFont();
}

WinGuiBase::~WinGuiBase() {
    destroyWindow();
    auto& list = registry();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
    if (list.empty()) plat::destroyDialogFont();
}

bool WinGuiBase::create(plat::Window* owner, const char* title, int w, int h, int x, int y) {
    if (window_) return false;
    clientWidth = w;
    clientHeight = h;
    if (owner) owner->clientToScreen(&x, &y);
    plat::Rect area;
    if (plat::workArea(&area)) clampToWorkArea(area, w, h, &x, &y);
    window_ = plat::DialogWindow::create(title, x, y, w, h, this);
    if (!window_) return false;
    // An owned dialog stays above the main window, which shows a frozen view
    // while the dialog waits.
    if (owner) window_->setTransientFor(owner->x11WindowId());
    if (!createControls()) {
        destroyWindow();
        return false;
    }
    window_->show();
    return true;
}

void WinGuiBase::destroyWindow() {
    delete window_;
    window_ = nullptr;
}

void pumpMessages() { plat::uiHost().pumpDialogs(); }

void destroyAllDialogWindows() {
    for (WinGuiBase* d : registry()) d->destroyWindow();
}

int dialogCount() { return int(registry().size()); }

WinGuiBase* dialogAt(int index) {
    auto& list = registry();
    return index >= 0 && index < int(list.size()) ? list[size_t(index)] : nullptr;
}

}  // namespace WinUtil

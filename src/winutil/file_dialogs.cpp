// chooseOpenFile / chooseSaveFile: one filter each, the answer copied into the
// caller's path buffer only when it fits whole.
#include "winutil/file_dialogs.h"

#include <cstring>
#include <string>

#include "platform/ui/ui_host.h"

namespace WinUtil {
namespace {

// Maps each FileFilter to one description and one pattern; any value outside the three named ones
// falls to the texture entry, whose "*.*" matches every file.
plat::FileChoice::Filter filterOf(FileFilter f) {
    switch (f) {
    case FileFilter::XFile: return {"DirectX-File (.x)", "*.x"};
    case FileFilter::Metasequoia: return {"Metasequoia Document (.mqo)", "*.mqo"};
    case FileFilter::Texture: default: return {"Texture File", "*.*"};
    }
}

bool choose(bool save, const char* title, FileFilter filter, char* path) {
    // Clearing the first byte before anything else means every false return, whether the dialog
    // was cancelled, answered empty or answered too long, leaves the caller with an empty string.
    path[0] = '\0';
    plat::FileChoice request;
    request.save = save;
    request.title = title ? title : "";
    request.filters.push_back(filterOf(filter));
    std::string chosen;
    if (!plat::uiHost().chooseFile(request, &chosen) || chosen.empty()) return false;
    // The answer needs its size plus a terminator: with kPathBufferSize 520, a 519-byte path fits,
    // while a 520-byte one is refused and reported instead of cut.
    if (chosen.size() >= size_t(kPathBufferSize)) {
        std::string text = "The chosen path is too long (" + std::to_string(chosen.size()) +
                           " bytes, at most " + std::to_string(kPathBufferSize - 1) + "):\n" + chosen;
        plat::uiHost().showMessageBox(text.c_str(), "Error");
        return false;
    }
    // Copies size + 1 bytes so the terminator from c_str() comes along.
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    return true;
}

}  // namespace

bool chooseOpenFile(const char* title, FileFilter filter, char* path) { return choose(false, title, filter, path); }
bool chooseSaveFile(const char* title, FileFilter filter, char* path) { return choose(true, title, filter, path); }

}  // namespace WinUtil

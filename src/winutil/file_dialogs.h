// Open and save file choosers with the application's file-type filters.
//
// Both go through the UiHost (platform/ui/ui_host.h), so tests answer them. The
// chosen path lands in a kPathBufferSize buffer; a path that would not fit is
// refused (false, buffer empty) rather than cut into the name of another file.
// Callers add the extension themselves with setExtension.
#pragma once

#include "winutil/path.h"

namespace WinUtil {

enum class FileFilter {
    XFile,        // "DirectX-File (.x)", *.x
    Metasequoia,  // "Metasequoia Document (.mqo)", *.mqo
    Texture,      // "Texture File", *.*
};

// Asks for a file to open (it need not exist). True with the path in `path`;
// false and an empty `path` when cancelled.
bool chooseOpenFile(const char* title, FileFilter filter, char* path);
// Asks for a file to save; replacing an existing file is confirmed first.
bool chooseSaveFile(const char* title, FileFilter filter, char* path);

}  // namespace WinUtil

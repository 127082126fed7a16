// Message sink, container and message boxes (see messages.h).
#include "frame/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ui/ui_host.h"

void showMessageV(size_t bufferSize, const char* format, const char* caption, va_list args) {
    // The string holds bufferSize NUL bytes and vsnprintf writes at most bufferSize - 1 characters
    // plus a terminator, so a longer text is cut and c_str() ends there.
    std::string text(bufferSize, '\0');
    std::vsnprintf(&text[0], bufferSize, format, args);
    plat::uiHost().showMessageBox(text.c_str(), caption);
}

void showMessage(const char* format, const char* caption, ...) {
    va_list args;
    va_start(args, caption);
    showMessageV(4096, format, caption, args);
    va_end(args);
}

void showMessages(MsgContainer& messages, const char* caption) {
    // Each line goes out as plain text, never as a format, so a '%' in it shows literally.
    for (const std::string& line : messages.lines) plat::uiHost().showMessageBox(line.c_str(), caption);
    messages.lines.clear();
}

bool askYesNo(const char* text, const char* caption) { return plat::uiHost().askYesNo(text, caption); }

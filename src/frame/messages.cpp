// Message sink, container and message boxes (see messages.h).
#include "frame/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/ui/ui_host.h"

void MessageOutputInterface::outputf(const char* format, ...) {
    if (!format) return;
    if (!std::strchr(format, '%') && !std::strchr(format, '\\')) {
        output(format);
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    output(text);
}

void showMessage(const char* format, const char* caption, ...) {
    char text[4096];
    va_list args;
    va_start(args, caption);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    plat::uiHost().showMessageBox(text, caption);
}

void showMessages(MsgContainer& messages, const char* caption) {
    for (const std::string& line : messages.lines) plat::uiHost().showMessageBox(line.c_str(), caption);
    messages.lines.clear();
}

bool askYesNo(const char* text, const char* caption) { return plat::uiHost().askYesNo(text, caption); }

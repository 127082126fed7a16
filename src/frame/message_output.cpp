// The message sink's formatting half. It needs no window, so it lives in the
// core library: the renderer and the material loader report through the sink
// without linking the application.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/messages.h"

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


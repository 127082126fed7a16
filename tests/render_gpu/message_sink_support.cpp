// The formatting half of MessageOutputInterface for tests that link the view
// library without the application (whose frame/messages.cpp defines it with the
// same rule: a text without "%" or "\" passes unformatted).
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

// Messages to the user: the sink lower layers report through, the container
// that collects their lines, and the printf-style message box.
//
// Every box goes through the UiHost (platform/ui/ui_host.h) and blocks until the
// user closes it. Formatting is bounded: showMessage cuts at 4095 bytes, outputf
// at 1023, never writing past a buffer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

class MessageOutputInterface {
public:
    virtual ~MessageOutputInterface() = default;
    // One message line, verbatim.
    virtual void output(const char* text) = 0;
    // A format holding "%" or "\" is formatted with the arguments first; any
    // other text is passed to output() unchanged (it may be of any length).
    virtual void outputf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// A growable list of lines, filled by a lower layer and emptied by showMessages.
class MsgContainer : public MessageOutputInterface {
public:
    void output(const char* text) override { lines.emplace_back(text ? text : ""); }
    std::vector<std::string> lines;
};

// Formats into a buffer of `bufferSize` bytes (longer texts are cut) and shows
// one box with `caption`; the printf-style message boxes all end here.
void showMessageV(size_t bufferSize, const char* format, const char* caption, va_list args);
// Formats and shows one box with `caption`.
void showMessage(const char* format, const char* caption, ...) __attribute__((format(printf, 1, 3)));
// Shows each line in its own box (verbatim, never as a format), in order, then
// empties the container.
void showMessages(MsgContainer& messages, const char* caption);
// Shows a Yes/No question; true for Yes.
bool askYesNo(const char* text, const char* caption);

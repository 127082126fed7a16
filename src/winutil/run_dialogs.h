// Waiting on the dialog family from a command: open, pump until answered,
// read back, close. Each call owns its dialog object for the duration, so
// AppMain::shutdown's destroyAllDialogWindows also reaches one left open.
//
// Every dialog is placed at (x, y) in the owner's client coordinates (the main
// window's), as the commands specify. Texts read back are cut to `maxChars`
// bytes (the commands' fixed read buffers), never past a UTF-8 sequence start.
#pragma once

#include <string>
#include <vector>

namespace plat {
class Window;
}

namespace WinUtil {

// A form of labelled rows over "OK" (WinTextEdit), client area width x
// (rows * 28 + 48). True with one text per row once "OK" was pressed; false
// when the window was closed (or could not be made).
bool runParameterDialog(plat::Window* owner, const char* title, int width, float labelRatio,
                        const std::vector<const char*>& labels, const std::vector<const char*>& defaults,
                        size_t maxChars, std::vector<std::string>& texts, int x = 100, int y = 100);

// A list (WinListSelect) of `rows`; the chosen row, or -1 when cancelled.
int runListDialog(plat::Window* owner, const char* title, int width, int height, const std::vector<std::string>& rows,
                  int x = 100, int y = 100);

// One line of text (WinTextEdit_Single) pre-filled with `initial`, caret at its
// end; Enter confirms as "OK" does. True with the text; false when closed.
bool runSingleTextDialog(plat::Window* owner, const char* title, int width, int height, const char* initial,
                         size_t maxChars, std::string& text, int x = 100, int y = 100);

// Cuts `text` to at most maxChars bytes without splitting a UTF-8 character.
void cutText(std::string& text, size_t maxChars);

}  // namespace WinUtil

// Display configuration: view size and render mode, settled before any window
// exists and read-only afterwards; persisted as one line "W,H,P,Q" (no line end).
//
// Where the file lives: beside the executable (its path without the extension,
// plus ".cfg"); when that folder cannot be written, under
// $XDG_CONFIG_HOME/polymend/polymend.cfg (default ~/.config/polymend/…). Reading
// tries the beside-the-executable file first.
//
// A line is accepted only when it holds exactly four integers, width and height
// in 1..kMaxViewSize and flags of 0 or more; anything else counts as no
// configuration (the mode dialog asks again), never as a view of garbage size.
#pragma once

#include <string>

struct DisplayConfig {
    int screenWidth = 0;
    int screenHeight = 0;
    bool usePixelShader = false;
    bool useQhdr = false;  // honoured only together with usePixelShader
};

extern DisplayConfig gDisplayConfig;

constexpr int kMaxViewSize = 16384;  // largest width or height a line may ask for

struct DisplayMode {
    const char* label;
    int width, height;
    bool usePixelShader, useQhdr;
};
constexpr int kDisplayModeCount = 9;
// The modes offered at first start, in the order shown.
extern const DisplayMode kDisplayModeTable[kDisplayModeCount];

// Parses one configuration line ("%d,%d,%d,%d", any non-zero flag true).
// False, *out untouched, when the line is not four sensible integers.
bool parseDisplayConfigLine(const char* line, DisplayConfig* out);
// The line written for a configuration, e.g. "1024,768,1,0".
std::string formatDisplayConfigLine(const DisplayConfig& c);

// Beside-the-executable path: the executable path cut at its last "." in the
// file name, then ".cfg" appended (unchanged if the result would not fit in 520
// bytes).
std::string configPathBesideExecutable(const std::string& exePath);
// The fallback path under the XDG configuration folder ("" when neither
// XDG_CONFIG_HOME nor HOME is set).
std::string configPathXdg();

// Reads the first configuration file that exists and parses, trying `primary`
// then `fallback` (either may be empty). True with gDisplayConfig-style result.
bool readDisplayConfig(const std::string& primary, const std::string& fallback, DisplayConfig* out);
// Creates the file at `primary` or, when that cannot be written, at `fallback`
// (making its folder). The whole line is written to a temporary file that is then
// renamed, so no half-written file is ever left. True when one was written.
bool writeDisplayConfig(const std::string& primary, const std::string& fallback, const DisplayConfig& c);

// Shows the "Config" list of the display modes. True with *out set when a row
// was chosen; false when cancelled, closed, or confirmed with no row selected.
bool chooseDisplayMode(DisplayConfig* out);

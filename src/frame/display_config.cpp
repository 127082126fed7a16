// Display configuration file: path, parse, format, read and write.
//
// The parser is strict (see display_config.h); the writer never leaves a partial
// file behind and never rewrites an existing file except by replacing it whole.
#include "frame/display_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winutil/path.h"

// Assigned by appEntry once the configuration has been read or chosen; until then it holds the
// zero defaults of DisplayConfig.
DisplayConfig gDisplayConfig;

// The row order is the order the "Config" dialog lists, so chooseDisplayMode uses a row index
// directly as an index here. There are three sizes for each flag pair: both flags on, then pixel
// shader only, then both off.
const DisplayMode kDisplayModeTable[kDisplayModeCount] = {
    {"800x600 PS+QHDR", 800, 600, true, true},   {"1024x768 PS+QHDR", 1024, 768, true, true},
    {"1280x960 PS+QHDR", 1280, 960, true, true}, {"800x600 PS", 800, 600, true, false},
    {"1024x768 PS", 1024, 768, true, false},     {"1280x960 PS", 1280, 960, true, false},
    {"800x600 FPL", 800, 600, false, false},     {"1024x768 FPL", 1024, 768, false, false},
    {"1280x960 FPL", 1280, 960, false, false},
};

namespace {

// One decimal integer (optional sign) at *p, advancing past it; false on no
// digits or overflow of int.
bool readInt(const char*& p, long* out) {
    char* end = nullptr;
    // strtol sets errno only on failure, so it is cleared first to keep an earlier ERANGE from
    // rejecting a good number.
    errno = 0;
    long v = std::strtol(p, &end, 10);
    // A value that fits in long but not in int is rejected here, so the later int casts cannot
    // truncate. For example, "99999999999" passes the ERANGE test where long is 64 bits but fails
    // the INT_MAX test.
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    // strtol skips leading blanks; the file format has none.
    if (*p == ' ' || *p == '\t') return false;
    *out = v;
    // The cursor moves only on success, so after a failed read it still points at the bad text.
    p = end;
    return true;
}

// The parent folder of a path. "/a.cfg" gives "/", and "a.cfg" with no slash gives false, so
// writeDisplayConfig skips that path.
bool folderOf(const std::string& path, std::string* folder) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    return true;
}

// The temporary name carries the process id so that two running instances never share one. Mode
// "wx" refuses to open an existing file. The rename replaces the target in one step, and on any
// failure the temporary file is removed.
bool writeWhole(const std::string& path, const std::string& line) {
    if (path.empty()) return false;
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wx");
    if (!f) return false;
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // The close result counts because buffered bytes may reach the file only at close.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

// Creates each prefix that ends before a slash, then the whole folder; EEXIST lets existing levels
// pass. For "/a/b", the search starts at index 1, so the leading "/" is skipped and the steps are
// "/a" and then "/a/b".
bool makeFolders(const std::string& folder) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool readFirstLine(const std::string& path, char* line, int size) {
    if (path.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    bool got = std::fgets(line, size, f) != nullptr;
    std::fclose(f);
    return got;
}

}  // namespace

// Values go into v first and *out is written only after every check, so a rejected line leaves
// *out unchanged. For "1024,768,1,0\n", four numbers are read, a comma is consumed after each of
// the first three, the "\n" is skipped and the line ends.
bool parseDisplayConfigLine(const char* line, DisplayConfig* out) {
    long v[4];
    const char* p = line;
    for (int i = 0; i < 4; ++i) {
        if (!readInt(p, &v[i])) return false;
        if (i < 3 && *p++ != ',') return false;
    }
    // Tolerate a line end (the file may have been edited by hand), nothing else.
    while (*p == '\r' || *p == '\n') ++p;
    if (*p) return false;
    // Any non-negative flag counts, so "800,600,2,0" turns the pixel shader on.
    if (v[0] < 1 || v[0] > kMaxViewSize || v[1] < 1 || v[1] > kMaxViewSize) return false;
    if (v[2] < 0 || v[3] < 0) return false;
    out->screenWidth = int(v[0]);
    out->screenHeight = int(v[1]);
    out->usePixelShader = v[2] != 0;
    out->useQhdr = v[3] != 0;
    return true;
}

// Flags are always written as 0 or 1, and no line end is added, so the line reads back exactly.
std::string formatDisplayConfigLine(const DisplayConfig& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%d,%c,%c", c.screenWidth, c.screenHeight, c.usePixelShader ? '1' : '0',
                  c.useQhdr ? '1' : '0');
    return buf;
}

// An over-long path gives "", which readFirstLine and writeWhole then refuse.
std::string configPathBesideExecutable(const std::string& exePath) {
    char buf[WinUtil::kPathBufferSize];
    if (exePath.size() >= sizeof buf) return std::string();
    std::memcpy(buf, exePath.c_str(), exePath.size() + 1);
    // Only a "." in the file name starts an extension; one in a folder name does not.
    char* slash = std::strrchr(buf, '/');
    // For "/opt/app.v2/bin/pm", the search starts at the last slash and finds no dot, so nothing
    // is cut.
    char* dot = std::strrchr(slash ? slash : buf, '.');
    if (dot) *dot = '\0';
    WinUtil::setExtension(buf, "cfg");
    return buf;
}

std::string configPathXdg() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) return std::string();
        base = std::string(home) + "/.config";
    }
    return base + "/polymend/polymend.cfg";
}

bool readDisplayConfig(const std::string& primary, const std::string& fallback, DisplayConfig* out) {
    char line[512];
    // A primary file that exists but does not parse falls through to the fallback.
    for (const std::string* path : {&primary, &fallback}) {
        if (readFirstLine(*path, line, sizeof line) && parseDisplayConfigLine(line, out)) return true;
    }
    return false;
}

bool writeDisplayConfig(const std::string& primary, const std::string& fallback, const DisplayConfig& c) {
    const std::string line = formatDisplayConfigLine(c);
    std::string folder;
    // The primary is used only when its folder is writable and the whole write succeeds; otherwise
    // the fallback's folders are created first.
    if (folderOf(primary, &folder) && access(folder.c_str(), W_OK) == 0 && writeWhole(primary, line)) return true;
    if (fallback.empty() || !folderOf(fallback, &folder) || !makeFolders(folder)) return false;
    return writeWhole(fallback, line);
}

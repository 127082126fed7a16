// Path records. parsePath walks the text from its end toward its start, one
// component per separator; the chain therefore starts at the held component and
// owns its parents. Nothing here touches the file system except canonicalKey (the
// current directory) and findFileIgnoringCase.
#include "path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace WinUtil {

PathData::~PathData() {
    // Unlink iteratively so a very long chain cannot exhaust the stack.
    std::unique_ptr<PathData> p = std::move(parent);
    while (p) p = std::move(p->parent);
}

static bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Walks backward: c is the last byte of the current component and i the separator before it, or
// -1. For "/a/b.x": c=5 gives Leaf "b.x" (i=2); c=2 gives Directory "a" (i=0); c=0 gives Root with
// an empty name, then stops.
std::unique_ptr<PathData> parsePath(const char* text) {
    if (!text || !*text) return nullptr;
    const std::string s(text);
    std::unique_ptr<PathData> head(new PathData());
    PathData* cur = head.get();
    long c = long(s.size()) - 1;
    for (;;) {
        long i = c - 1;
        while (i >= 0 && !isSeparator(s[size_t(i)])) --i;
        // A component ending in a separator is a directory, unless it is the leading separator or
        // follows a colon. For "C:/x", c=2 finds no earlier separator (i=-1), so this record is
        // Root "C:".
        if (isSeparator(s[size_t(c)])) {
            bool drive = c > 0 && s[size_t(c) - 1] == ':';
            cur->kind = (drive || c == 0) ? PathData::Root : PathData::Directory;
            cur->name = c > i + 1 ? s.substr(size_t(i + 1), size_t(c - i - 1)) : std::string();
            if (c == 0) break;  // the leading "/" itself: the root
        } else if (s[size_t(c)] == ':') {
            cur->kind = PathData::Root;
            cur->name = s.substr(size_t(i + 1), size_t(c - i));
        } else {
            cur->kind = PathData::Leaf;
            cur->name = s.substr(size_t(i + 1), size_t(c - i));
        }
        // i < 0 means this component began at byte 0, so it is the first one and gets no parent
        // record.
        if (i < 0) break;
        cur->parent.reset(new PathData());
        cur = cur->parent.get();
        c = i;
    }
    return head;
}

PathData* rootOf(PathData* chain) {
    while (chain && chain->parent) chain = chain->parent.get();
    return chain;
}
const PathData* rootOf(const PathData* chain) {
    while (chain && chain->parent) chain = chain->parent.get();
    return chain;
}

// The chain runs from the held component to the first, so records are gathered and emitted in
// reverse. A Root's empty name plus the separator reproduces the leading "/": the chain for
// "/a/b.x" yields "/a/b.x" again.
std::string pathToText(const PathData* chain, char separator) {
    std::vector<const PathData*> parts;
    for (const PathData* p = chain; p; p = p->parent.get()) parts.push_back(p);
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        out += (*it)->name;
        if ((*it)->kind != PathData::Leaf) out += separator;
    }
    return out;
}

// Replaces record r by its parent: r takes the parent's fields, the parent goes.
static void takeParent(PathData* r) {
    // Only the parent record is freed when p leaves scope, because its own parent has already
    // moved into r.
    std::unique_ptr<PathData> p = std::move(r->parent);
    r->kind = p->kind;
    r->name = std::move(p->name);
    r->parent = std::move(p->parent);
}

bool removeDotComponents(PathData* chain) {
    PathData* r = chain;
    while (r) {
        // After takeParent, r stays where it is and is checked again, so a run like "././"
        // collapses completely. A "." with no record before it cannot take a parent's place, hence
        // false.
        if (r->kind == PathData::Directory && r->name == ".") {
            if (!r->parent) return false;
            takeParent(r);
            continue;
        }
        r = r->parent.get();
    }
    return true;
}

bool resolveDotDotComponents(PathData* chain) {
    PathData* r = chain;
    while (r) {
        // Only Directory records are matched; a last component without a trailing separator is a
        // Leaf and is left as written. For "/x/a/../b", the ".." takes x's fields and Root as its
        // parent, giving "/x/b".
        if (r->kind == PathData::Directory && r->name == "..") {
            // A ".." whose parent is also ".." resolves that parent first. For "/p/q/r/../../s",
            // the inner ".." becomes q, then the outer one cancels q and becomes p, giving "/p/s";
            // without this, the two ".." would cancel each other.
            if (r->parent && r->parent->name == ".." && !resolveDotDotComponents(r->parent.get())) return false;
            // The ".." record takes the grandparent's place, so at least two records must sit
            // before it.
            if (!r->parent || !r->parent->parent) return false;
            // r takes the grandparent's place; the cancelled directory and the
            // grandparent's own record both go.
            std::unique_ptr<PathData> parent = std::move(r->parent);
            std::unique_ptr<PathData> grand = std::move(parent->parent);
            r->kind = grand->kind;
            r->name = std::move(grand->name);
            r->parent = std::move(grand->parent);
            continue;
        }
        r = r->parent.get();
    }
    return true;
}

void lowercasePath(PathData* chain) {
    for (PathData* p = chain; p; p = p->parent.get())
        for (char& ch : p->name)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
}

std::string canonicalKey(const char* path) {
    std::unique_ptr<PathData> chain = parsePath(path);
    if (!chain) return std::string();
    // A relative path is hung below the current directory. The trailing "/" added to cwd makes its
    // last name parse as a Directory rather than a Leaf. If getcwd fails, the key stays relative.
    if (rootOf(chain.get())->kind != PathData::Root) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            std::string dir(cwd);
            if (dir.empty() || !isSeparator(dir.back())) dir += '/';
            rootOf(chain.get())->parent = parsePath(dir.c_str());
        }
    }
    // With cwd "/home/u", "Models/../Car.X" becomes "/home/u/car.x". Dot-dot resolution is skipped
    // when a leading "." could not be dropped. Lowercasing comes last, so "." and ".." are matched
    // as written.
    if (removeDotComponents(chain.get())) resolveDotDotComponents(chain.get());
    lowercasePath(chain.get());
    return pathToText(chain.get(), '/');
}

bool hasExtension(const char* path, const char* ext) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    // ext is given without its dot; "car.X" with "x" is true.
    return strcasecmp(dot + 1, ext) == 0;
}

void setExtension(char* path, const char* ext) {
    if (hasExtension(path, ext)) return;
    size_t len = std::strlen(path), elen = std::strlen(ext);
    // Needs room for the dot, ext and terminator: with len 515 and ext "x", 517 < 520 and 518
    // bytes are written; len 518 would need 521 bytes, so nothing changes.
    if (len + 1 + elen >= size_t(kPathBufferSize)) return;
    path[len] = '.';
    std::memcpy(path + len + 1, ext, elen + 1);
}

std::string directoryOf(const char* path) {
    std::unique_ptr<PathData> chain = parsePath(path);
    if (!chain) return std::string();
    // A path ending in a separator is itself a directory and comes back whole. Output always uses
    // "/", so "models\car.x" gives "models/".
    if (chain->kind != PathData::Leaf) return pathToText(chain.get(), '/');
    return chain->parent ? pathToText(chain->parent.get(), '/') : std::string();
}

static bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::string findFileIgnoringCase(const std::string& path) {
    // Two direct stat checks, as given and with backslashes turned into slashes, come before any
    // directory listing.
    if (exists(path)) return path;
    std::string norm = path;
    for (char& ch : norm)
        if (ch == '\\') ch = '/';
    if (exists(norm)) return norm;

    // Walk component by component, matching each in its directory without case.
    std::string built = (!norm.empty() && norm[0] == '/') ? "/" : "";
    size_t pos = built.size();
    while (pos <= norm.size()) {
        size_t next = norm.find('/', pos);
        std::string part = norm.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // Empty parts from "//" or a trailing "/" are skipped.
        if (!part.empty()) {
            std::string candidate = built + part;
            // An exact name is kept without listing. Otherwise the first readdir entry equal
            // ignoring case wins, so with two such entries the choice follows directory order.
            if (!exists(candidate)) {
                DIR* d = opendir(built.empty() ? "." : built.c_str());
                // An unreadable directory or an unmatched component ends the search with the
                // normalised path, not a partial one.
                if (!d) return norm;
                bool found = false;
                while (dirent* e = readdir(d)) {
                    if (strcasecmp(e->d_name, part.c_str()) == 0) {
                        candidate = built + e->d_name;
                        found = true;
                        break;
                    }
                }
                closedir(d);
                if (!found) return norm;
            }
            built = candidate;
            // Example: "Models\Car.X" with real files "models/car.x" becomes "models/" after the
            // first part, then "models/car.x"; a slash is only added when more text follows.
            if (next != std::string::npos) built += '/';
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return built;
}

}  // namespace WinUtil

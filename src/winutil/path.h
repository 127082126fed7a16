// Paths: splitting into components, joining, canonical pool keys, extensions.
//
// A parsed path is a chain of PathData records from the component the caller holds
// (the last one) toward the first. "/" and "\" both separate components, since
// names written on Windows reach us inside .x and material files. A leading "/" is
// the root component (kind Root, empty name), so absolute POSIX paths stay
// absolute; "D:" style drives are roots too. Names are UTF-8.
#pragma once

#include <memory>
#include <string>

namespace WinUtil {

constexpr int kPathBufferSize = 520;  // bytes, terminator included

class PathData {
public:
    enum Kind { Empty = 0, Root = 1, Directory = 2, Leaf = 3 };
    virtual ~PathData();

    int kind = Empty;
    std::unique_ptr<PathData> parent;  // the component before this one; null at the first
    std::string name;                  // without separators
};

// Splits a path; null for an empty text.
std::unique_ptr<PathData> parsePath(const char* path);
// The first component of a chain.
PathData* rootOf(PathData* chain);
const PathData* rootOf(const PathData* chain);
// Components from the root to the held one; directories and roots are followed by
// the separator, a leaf is not.
std::string pathToText(const PathData* chain, char separator);
// Drops "." directories. False when a "." has nothing before it.
bool removeDotComponents(PathData* chain);
// Cancels each ".." directory against the directory before it. False when there
// are more ".." than directories (the chain is then partly resolved).
bool resolveDotDotComponents(PathData* chain);
// ASCII capitals to small letters in every name; other bytes unchanged.
void lowercasePath(PathData* chain);

// The key under which the resource pools share a file: absolute (relative paths
// are taken from the current directory), "." and ".." resolved, ASCII lower case,
// "/" separated. Empty for an empty path.
std::string canonicalKey(const char* path);

// True when the text after the last "." equals ext, ignoring ASCII case.
bool hasExtension(const char* path, const char* ext);
// Appends "." and ext unless hasExtension holds or the result would not fit in
// kPathBufferSize (then nothing changes). path is a kPathBufferSize buffer.
void setExtension(char* path, const char* ext);

// The directory part of a path with a trailing "/" ("models/" for models/car.x),
// or empty when the path has no directory part.
std::string directoryOf(const char* path);

// Opens files under their real names when a name written on Windows differs in
// case or separators: returns path itself when it exists; otherwise each component
// is looked up case-insensitively in its directory, backslashes read as "/".
// Returns the path unchanged (normalised separators) when nothing matches.
std::string findFileIgnoringCase(const std::string& path);

}  // namespace WinUtil

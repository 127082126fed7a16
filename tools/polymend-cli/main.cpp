/*
 * Commands register themselves through static CliCommand objects, and main picks one by its name
 * in argv[1]. The rest of argv is split into positionals and flags, and a value flag takes the
 * next word as "name=value". Each command's run function then reads the flags through
 * CliArgs::has, value and number. cliFail returns exit code 1 after printing to stderr, and
 * cliUsage returns 2.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"

namespace {
// Function-local so commands registered from other files' static initialisers
// find it constructed.
std::vector<CliCommand*>& registry() {
    static std::vector<CliCommand*> commands;
    return commands;
}

void printHelp(FILE* to) {
    std::fprintf(to, "usage: polymend-cli COMMAND ARGS\n       polymend-cli --help | --version\n\ncommands:\n");
    // Each command takes two lines: the name padded to ten columns with its usage, then an empty
    // column of the same width with the summary.
    for (const CliCommand* c : registry()) std::fprintf(to, "  %-10s %s\n  %-10s   %s\n", c->name, c->usage, "", c->summary);
}
}  // namespace

CliCommand::CliCommand(const char* n, const char* u, const char* s, CliRun r, const char* v)
    : name(n), usage(u), summary(s), run(r), valueFlags(v) {
    registry().push_back(this);
}

namespace {
// True when `word` (up to '=' or its end) is one of the space-separated names.
bool inList(const char* list, const std::string& word) {
    if (!list) return false;
    // "--rate=0.3" is compared as "--rate", so a joined value flag still passes onlyFlags.
    std::string w = word.substr(0, word.find('='));
    for (const char* p = list; *p;) {
        while (*p == ' ') ++p;
        const char* e = p;
        while (*e && *e != ' ') ++e;
        // The lengths must match exactly, so "--wrap" does not match "--wrap-u". An empty word
        // never matches.
        if (size_t(e - p) == w.size() && w.compare(0, w.size(), p, w.size()) == 0 && !w.empty()) return true;
        p = e;
    }
    return false;
}
}  // namespace

bool CliArgs::onlyFlags(const char* allowed) const {
    for (const auto& f : flags)
        if (!inList(allowed, f)) return false;
    return true;
}

bool CliArgs::number(const char* name, double fallback, double& out) const {
    out = fallback;
    std::string prefix = std::string(name) + "=";
    for (const auto& f : flags) {
        // A bare name means main found no word after it, because it was the last argument.
        if (f == name) return false;  // a value flag with nothing after it
        if (f.compare(0, prefix.size(), prefix) != 0) continue;
        const char* text = f.c_str() + prefix.size();
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(text, &end);
        // This rejects empty text, trailing characters such as "0.5x", and values out of double's
        // range.
        if (end == text || *end || errno == ERANGE) return false;
        // The loop keeps going, so when the flag is repeated the last valid value wins.
        out = v;
    }
    return true;
}

bool cliLoadMesh(const std::string& path, plat::XMeshData& data) {
    std::string error;
    if (plat::loadXFile(path.c_str(), plat::kMeshManaged, data, error)) return true;
    cliFail(path + ": " + error);
    return false;
}

plat::XFormat cliOutputFormat(const CliArgs& args, plat::XFormat input) {
    if (args.has("--binary")) return plat::XFormat::Binary;
    if (args.has("--text")) return plat::XFormat::Text;
    return input;
}

bool CliArgs::has(const char* flag) const {
    for (const auto& f : flags)
        if (f == flag) return true;
    return false;
}

std::string CliArgs::value(const char* name, const std::string& fallback) const {
    std::string prefix = std::string(name) + "=";
    for (const auto& f : flags)
        if (f.compare(0, prefix.size(), prefix) == 0) return f.substr(prefix.size());
    return fallback;
}

int cliFail(const std::string& message) {
    std::fprintf(stderr, "polymend-cli: %s\n", message.c_str());
    return 1;
}

int cliUsage(const char* command) {
    for (const CliCommand* c : registry())
        if (std::strcmp(c->name, command) == 0) std::fprintf(stderr, "usage: polymend-cli %s %s\n", c->name, c->usage);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        printHelp(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("polymend-cli %s\n", POLYMEND_VERSION);
        return 0;
    }
    for (CliCommand* c : registry()) {
        if (std::strcmp(c->name, argv[1]) != 0) continue;
        CliArgs args;
        for (int i = 2; i < argc; ++i) {
            // "--" on its own, "-h" and words with one dash count as positionals.
            if (std::strncmp(argv[i], "--", 2) == 0 && argv[i][2]) {
                std::string flag = argv[i];
                // Only a flag named in valueFlags takes the next word, even one starting with
                // "--". If it is last in argv, it stays bare.
                if (flag.find('=') == std::string::npos && inList(c->valueFlags, flag) && i + 1 < argc)
                    flag += std::string("=") + argv[++i];
                args.flags.push_back(flag);
            } else
                args.positional.push_back(argv[i]);
        }
        return c->run(args);
    }
    std::fprintf(stderr, "polymend-cli: unknown command '%s'\n", argv[1]);
    printHelp(stderr);
    return 2;
}

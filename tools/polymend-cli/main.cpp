#include <cstdio>
#include <cstring>

#include "cli.h"

namespace {
// Function-local so commands registered from other files' static initialisers
// find it constructed.
std::vector<CliCommand*>& registry() {
    static std::vector<CliCommand*> commands;
    return commands;
}

void printHelp() {
    std::fprintf(stderr, "usage: polymend-cli COMMAND ARGS\n\ncommands:\n");
    for (const CliCommand* c : registry())
        std::fprintf(stderr, "  %-10s %-36s %s\n", c->name, c->usage, c->summary);
}
}  // namespace

CliCommand::CliCommand(const char* n, const char* u, const char* s, CliRun r) : name(n), usage(u), summary(s), run(r) {
    registry().push_back(this);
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
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
        printHelp();
        return argc < 2 ? 2 : 0;
    }
    for (CliCommand* c : registry()) {
        if (std::strcmp(c->name, argv[1]) != 0) continue;
        CliArgs args;
        for (int i = 2; i < argc; ++i) {
            if (std::strncmp(argv[i], "--", 2) == 0 && argv[i][2])
                args.flags.push_back(argv[i]);
            else
                args.positional.push_back(argv[i]);
        }
        return c->run(args);
    }
    std::fprintf(stderr, "polymend-cli: unknown command '%s'\n", argv[1]);
    printHelp();
    return 2;
}

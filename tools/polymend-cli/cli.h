// polymend-cli: one binary, one subcommand per file.
//
// A subcommand registers itself with a static CliCommand object:
//     static int runInfo(const CliArgs& a);
//     static CliCommand info("info", "FILE.x [--json]", "print what the loader makes of a file", runInfo);
// It returns the process exit status: 0 success, 1 the operation failed or found
// problems, 2 bad usage. Messages for the user go to stderr as "polymend-cli: ...".
#pragma once

#include <string>
#include <vector>

struct CliArgs {
    std::vector<std::string> positional;  // arguments that do not start with "--"
    std::vector<std::string> flags;       // "--json", "--text", ... as given
    bool has(const char* flag) const;
    // Value of "--name=value", or fallback.
    std::string value(const char* name, const std::string& fallback = "") const;
};

using CliRun = int (*)(const CliArgs&);

struct CliCommand {
    CliCommand(const char* name, const char* usage, const char* summary, CliRun run);
    const char* name;
    const char* usage;
    const char* summary;
    CliRun run;
};

// Prints "polymend-cli: <message>" to stderr; returns 1 for use in `return cliFail(...)`.
int cliFail(const std::string& message);
// Prints the usage line of a command and returns 2.
int cliUsage(const char* command);

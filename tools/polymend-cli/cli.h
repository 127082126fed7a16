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

#include "platform/mesh/x_file.h"

struct CliArgs {
    std::vector<std::string> positional;  // arguments that do not start with "--"
    std::vector<std::string> flags;       // "--json", "--text", ... as given
    bool has(const char* flag) const;
    // Value of "--name=value" (or "--name value" for the command's value flags), or fallback.
    std::string value(const char* name, const std::string& fallback = "") const;
    // The number given to a value flag: false when it is present but not a whole
    // number (trailing text, empty, out of range); `out` keeps `fallback` when absent.
    bool number(const char* name, double fallback, double& out) const;
    // True when every flag is one of the space-separated names in `allowed`
    // (value flags may carry "=value").
    bool onlyFlags(const char* allowed) const;
};

using CliRun = int (*)(const CliArgs&);

struct CliCommand {
    // valueFlags: space-separated flags that take the next argument as their value
    // ("--rate 0.5" is read as "--rate=0.5"); null when the command has none.
    CliCommand(const char* name, const char* usage, const char* summary, CliRun run, const char* valueFlags = nullptr);
    const char* name;
    const char* usage;
    const char* summary;
    CliRun run;
    const char* valueFlags;
};

// Prints "polymend-cli: <message>" to stderr; returns 1 for use in `return cliFail(...)`.
int cliFail(const std::string& message);
// Prints the usage line of a command and returns 2.
int cliUsage(const char* command);

// Loads a .x file for a command; on failure prints "polymend-cli: IN: reason" and
// returns false.
bool cliLoadMesh(const std::string& path, plat::XMeshData& data);
// The encoding to write: --text or --binary when given, else the input's.
plat::XFormat cliOutputFormat(const CliArgs& args, plat::XFormat input);

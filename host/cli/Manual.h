// The zolvane(1) manual page, made from the program's own command line (CommandLine.h):
// every command and option with the text its --help gives, the exit statuses --help lists,
// and the sections a manual has beyond --help (keys, the component, files, environment,
// examples). `zolvane --manual` prints it; the build installs it.
#ifndef ZOLVANE_HOST_CLI_MANUAL_H
#define ZOLVANE_HOST_CLI_MANUAL_H

#include <CLI/CLI.hpp>

#include <string>

namespace zolvane_cli {

// The page in roff (man macros), for the program whose parser is aApp.
std::string ManualPage(const CLI::App& aApp);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_MANUAL_H

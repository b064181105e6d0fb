// Where the zolvane program finds its component by default, and its version.
//
// The folder is relative to the program's own file (/proc/self/exe), never to the
// working directory: configure writes one relative path for the build tree (its
// component folder) and one for an installed tree (../lib/zolvane/components/ from
// bin/), and DefaultComponent.cpp is compiled once for each.
#ifndef ZOLVANE_HOST_CLI_DEFAULTCOMPONENT_H
#define ZOLVANE_HOST_CLI_DEFAULTCOMPONENT_H

#include <string>

namespace zolvane_cli {

// The component library's file name within its folder.
extern const char* const kComponentFileName;
// The default component folder relative to the program's folder, as the build wrote it
// ("../lib/zolvane/components/" for an installed program).
extern const char* const kComponentFolder;
// "0.1.0": the project's version.
extern const char* const kZolvaneVersion;

// Puts the absolute path of the default component folder into *aFolder. False, with the
// reason in *aWhy, when the program's own location cannot be read.
bool DefaultComponentFolder(std::string* aFolder, std::string* aWhy);

}  // namespace zolvane_cli

#endif  // ZOLVANE_HOST_CLI_DEFAULTCOMPONENT_H

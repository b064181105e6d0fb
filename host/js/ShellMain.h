// The command line of zolvane-js:
//
//   zolvane-js [--component PATH] [-U] [--max-heap SIZE] [-f FILE]... [-e CODE]... [-i]
//              [FILE [ARG...]]
//
// -f and -e run in the order given; then FILE ("-" is standard input) with `arguments`
// holding the ARGs. With none of them, or with -i, standard input is read: line by line
// with the prompt "js> " when it is a terminal, else as one script. --help lists the exit
// statuses (Shell.h).
#ifndef ZOLVANE_HOST_JS_SHELLMAIN_H
#define ZOLVANE_HOST_JS_SHELLMAIN_H

#include "Shell.h"

namespace zjs {

// Runs the shell for a command line and returns its exit status. aComponentRelative is
// the default component library's path relative to the directory of the running program.
// aAfterStart, when given, runs once the shell has started and before any script (a test
// build adds its testing globals there).
int ShellMain(int argc, char** argv, const char* aComponentRelative,
              void (*aAfterStart)(Shell&) = nullptr);

}  // namespace zjs

#endif  // ZOLVANE_HOST_JS_SHELLMAIN_H

// zolvane-js: a script shell for the ZolvaneTools component on SpiderMonkey 102.
// The command line is described in ShellMain.h, the globals in Shell.h and Bridge.h.
#include "ShellMain.h"

int main(int argc, char** argv) {
  return zjs::ShellMain(argc, argv, ZOLVANE_JS_COMPONENT_RELATIVE);
}

// The frozen functions of the host library that a component may call (nsXPCOM.h and
// nsXPCOMStrings.h), by name: the export tests of the host library and the import tests of the
// component check the built files' symbol tables against this one list.
#ifndef ZOLVANE_TESTS_SUPPORT_FROZENFUNCTIONS_H
#define ZOLVANE_TESTS_SUPPORT_FROZENFUNCTIONS_H

#include <set>
#include <string>

namespace ztest {

inline const std::set<std::string>& FrozenFunctions() {
  static const std::set<std::string> kNames = {
      "NS_Alloc",
      "NS_Realloc",
      "NS_Free",
      "NS_CStringContainerInit",
      "NS_CStringContainerInit2",
      "NS_CStringContainerFinish",
      "NS_CStringGetData",
      "NS_CStringGetMutableData",
      "NS_CStringCloneData",
      "NS_CStringSetData",
      "NS_CStringSetDataRange",
      "NS_CStringCopy",
  };
  return kNames;
}

}  // namespace ztest

#endif  // ZOLVANE_TESTS_SUPPORT_FROZENFUNCTIONS_H

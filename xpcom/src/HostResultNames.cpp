// The one table of result-code names (ZolvaneHost_ResultName in ZolvaneHostRuntime.h).
#include "ZolvaneHostRuntime.h"
#include "nsError.h"

namespace {

struct ResultName {
  nsresult code;
  const char* name;
};

// Every code of nsError.h. An alias shares its
// primary's row, so a value has exactly one name.
// clang-format off
constexpr ResultName kResultNames[] = {
  {NS_OK,                                 "NS_OK"},
  {NS_ERROR_BASE,                         "NS_ERROR_BASE"},
  {NS_ERROR_NOT_INITIALIZED,              "NS_ERROR_NOT_INITIALIZED"},
  {NS_ERROR_ALREADY_INITIALIZED,          "NS_ERROR_ALREADY_INITIALIZED"},
  {NS_ERROR_NOT_IMPLEMENTED,              "NS_ERROR_NOT_IMPLEMENTED"},
  {NS_NOINTERFACE,                        "NS_NOINTERFACE"},
  {NS_ERROR_INVALID_POINTER,              "NS_ERROR_INVALID_POINTER"},
  {NS_ERROR_ABORT,                        "NS_ERROR_ABORT"},
  {NS_ERROR_FAILURE,                      "NS_ERROR_FAILURE"},
  {NS_ERROR_UNEXPECTED,                   "NS_ERROR_UNEXPECTED"},
  {NS_ERROR_OUT_OF_MEMORY,                "NS_ERROR_OUT_OF_MEMORY"},
  {NS_ERROR_INVALID_ARG,                  "NS_ERROR_INVALID_ARG"},
  {NS_ERROR_NO_AGGREGATION,               "NS_ERROR_NO_AGGREGATION"},
  {NS_ERROR_NOT_AVAILABLE,                "NS_ERROR_NOT_AVAILABLE"},
  {NS_ERROR_FACTORY_NOT_REGISTERED,       "NS_ERROR_FACTORY_NOT_REGISTERED"},
  {NS_ERROR_FACTORY_REGISTER_AGAIN,       "NS_ERROR_FACTORY_REGISTER_AGAIN"},
  {NS_ERROR_FACTORY_NOT_LOADED,           "NS_ERROR_FACTORY_NOT_LOADED"},
  {NS_ERROR_FACTORY_EXISTS,               "NS_ERROR_FACTORY_EXISTS"},
  {NS_ERROR_FACTORY_NO_SIGNATURE_SUPPORT, "NS_ERROR_FACTORY_NO_SIGNATURE_SUPPORT"},
  {NS_ERROR_FILE_NOT_FOUND,               "NS_ERROR_FILE_NOT_FOUND"},
};
// clang-format on

}  // namespace

const char* ZolvaneHost_ResultName(nsresult aResult) {
  for (const ResultName& row : kResultNames) {
    if (row.code == aResult) {
      return row.name;
    }
  }
  return nullptr;
}

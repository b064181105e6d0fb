// Result codes (nsresult), with the values of the Gecko 1.9 host. They are
// COM-compatible: severity in bit 31, facility in bits 16..30, code below.
#ifndef ZOLVANE_XPCOM_NSERROR_H
#define ZOLVANE_XPCOM_NSERROR_H

#include "nscore.h"

// clang-format off
// name                                              value          meaning
constexpr nsresult NS_OK                           = 0x00000000u; // success
constexpr nsresult NS_ERROR_BASE                   = 0xC1F30000u; // XPCOM's own base
constexpr nsresult NS_ERROR_NOT_INITIALIZED        = 0xC1F30001u;
constexpr nsresult NS_ERROR_ALREADY_INITIALIZED    = 0xC1F30002u;
constexpr nsresult NS_ERROR_NOT_IMPLEMENTED        = 0x80004001u;
constexpr nsresult NS_NOINTERFACE                  = 0x80004002u; // QueryInterface miss
constexpr nsresult NS_ERROR_NO_INTERFACE           = NS_NOINTERFACE;
constexpr nsresult NS_ERROR_INVALID_POINTER        = 0x80004003u; // null out-pointer
constexpr nsresult NS_ERROR_NULL_POINTER           = NS_ERROR_INVALID_POINTER;
constexpr nsresult NS_ERROR_ABORT                  = 0x80004004u;
constexpr nsresult NS_ERROR_FAILURE                = 0x80004005u; // generic failure
constexpr nsresult NS_ERROR_UNEXPECTED             = 0x8000FFFFu;
constexpr nsresult NS_ERROR_OUT_OF_MEMORY          = 0x8007000Eu;
constexpr nsresult NS_ERROR_INVALID_ARG            = 0x80070057u;
constexpr nsresult NS_ERROR_ILLEGAL_VALUE          = NS_ERROR_INVALID_ARG;
constexpr nsresult NS_ERROR_NO_AGGREGATION         = 0x80040110u;
constexpr nsresult NS_ERROR_NOT_AVAILABLE          = 0x80040111u;
constexpr nsresult NS_ERROR_FACTORY_NOT_REGISTERED = 0x80040154u;
constexpr nsresult NS_ERROR_FACTORY_REGISTER_AGAIN = 0x80040155u;
constexpr nsresult NS_ERROR_FACTORY_NOT_LOADED     = 0x800401F8u;
constexpr nsresult NS_ERROR_FACTORY_EXISTS         = 0xC1F30100u;
constexpr nsresult NS_ERROR_FACTORY_NO_SIGNATURE_SUPPORT = 0xC1F30101u;
// A file that does not exist: module FILES (13), code 18, by the era's formula
// 0x80000000 | ((module + 0x45) << 16) | code.
constexpr nsresult NS_ERROR_FILE_NOT_FOUND         = 0x80520012u;
// The script bridge's own: a method called with fewer arguments than it has parameters
// (module XPCONNECT, 18, code 1).
constexpr nsresult NS_ERROR_XPC_NOT_ENOUGH_ARGS    = 0x80570001u;

// The one table of the codes above and their names, for whatever names or lists codes (the
// runtime's ZolvaneHost_ResultName, the script bridge's Components.results). An alias's row
// follows its primary's and is marked, so that a value has exactly one name.
struct NsResultName {
  nsresult mCode;
  const char* mName;
  bool mAlias;
};
inline constexpr NsResultName kNsResultNames[] = {
  {NS_OK,                                 "NS_OK",                                 false},
  {NS_ERROR_BASE,                         "NS_ERROR_BASE",                         false},
  {NS_ERROR_NOT_INITIALIZED,              "NS_ERROR_NOT_INITIALIZED",              false},
  {NS_ERROR_ALREADY_INITIALIZED,          "NS_ERROR_ALREADY_INITIALIZED",          false},
  {NS_ERROR_NOT_IMPLEMENTED,              "NS_ERROR_NOT_IMPLEMENTED",              false},
  {NS_NOINTERFACE,                        "NS_NOINTERFACE",                        false},
  {NS_ERROR_NO_INTERFACE,                 "NS_ERROR_NO_INTERFACE",                 true},
  {NS_ERROR_INVALID_POINTER,              "NS_ERROR_INVALID_POINTER",              false},
  {NS_ERROR_NULL_POINTER,                 "NS_ERROR_NULL_POINTER",                 true},
  {NS_ERROR_ABORT,                        "NS_ERROR_ABORT",                        false},
  {NS_ERROR_FAILURE,                      "NS_ERROR_FAILURE",                      false},
  {NS_ERROR_UNEXPECTED,                   "NS_ERROR_UNEXPECTED",                   false},
  {NS_ERROR_OUT_OF_MEMORY,                "NS_ERROR_OUT_OF_MEMORY",                false},
  {NS_ERROR_INVALID_ARG,                  "NS_ERROR_INVALID_ARG",                  false},
  {NS_ERROR_ILLEGAL_VALUE,                "NS_ERROR_ILLEGAL_VALUE",                true},
  {NS_ERROR_NO_AGGREGATION,               "NS_ERROR_NO_AGGREGATION",               false},
  {NS_ERROR_NOT_AVAILABLE,                "NS_ERROR_NOT_AVAILABLE",                false},
  {NS_ERROR_FACTORY_NOT_REGISTERED,       "NS_ERROR_FACTORY_NOT_REGISTERED",       false},
  {NS_ERROR_FACTORY_REGISTER_AGAIN,       "NS_ERROR_FACTORY_REGISTER_AGAIN",       false},
  {NS_ERROR_FACTORY_NOT_LOADED,           "NS_ERROR_FACTORY_NOT_LOADED",           false},
  {NS_ERROR_FACTORY_EXISTS,               "NS_ERROR_FACTORY_EXISTS",               false},
  {NS_ERROR_FACTORY_NO_SIGNATURE_SUPPORT, "NS_ERROR_FACTORY_NO_SIGNATURE_SUPPORT", false},
  {NS_ERROR_FILE_NOT_FOUND,               "NS_ERROR_FILE_NOT_FOUND",               false},
  {NS_ERROR_XPC_NOT_ENOUGH_ARGS,          "NS_ERROR_XPC_NOT_ENOUGH_ARGS",          false},
};
// clang-format on

inline constexpr bool NS_FAILED(nsresult aResult) { return (aResult & 0x80000000u) != 0; }
inline constexpr bool NS_SUCCEEDED(nsresult aResult) { return !NS_FAILED(aResult); }

#endif  // ZOLVANE_XPCOM_NSERROR_H

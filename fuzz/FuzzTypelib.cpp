// The typelib reader on arbitrary bytes: it must refuse or decode without reading outside
// the buffer, and what it decodes must not depend on bytes past the header's file length
// (a 1.9 host ignores them). Whatever it decodes, the check and the dump must render it,
// and the dump must stay in proportion to the file however often the file reuses a name or
// a descriptor. Input: the file itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ZolvaneTypelib.h"

namespace {

void Require(bool aCondition) {
  if (!aCondition) {
    std::abort();
  }
}

constexpr std::size_t kDumpBytesPerFileByte = 1100;  // twice the most, above

bool OneLine(const std::string& aText) {
  return !aText.empty() && aText.find('\n') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  using namespace zolvane::typelib;
  Typelib lib;
  std::string error;
  if (!ReadTypelib(aData, aSize, &lib, &error)) {
    Require(OneLine(error));
    return 0;
  }
  std::vector<std::string> problems = CheckTypelib(lib);
  for (const auto& p : problems) {
    Require(OneLine(p));
  }
  std::string dump = FormatTypelib(lib);
  Require(!dump.empty());
  // The most a file's byte can add to the dump: an interface-typed param (4 bytes) shows
  // its entry's name twice (in the signature and on its own line), each at most
  // kShownNameBytes bytes escaped to 4 bytes apiece, about 530 bytes of dump a byte.
  Require(dump.size() <= kDumpBytesPerFileByte * aSize + 4096);
  if (!lib.readable) {
    Require(problems.size() == 1 && lib.directory.empty());
    return 0;
  }
  Require(lib.directory.size() == lib.numInterfaces);
  Require(lib.fileLength <= aSize);

  // The same file cut at its stated length, in a buffer of exactly that size: the same
  // decoding, the same findings.
  std::size_t length = lib.fileLength;
  auto exact = std::make_unique<std::uint8_t[]>(length);
  std::copy(aData, aData + length, exact.get());
  Typelib again;
  std::string againError;
  Require(ReadTypelib(exact.get(), length, &again, &againError));
  Require(FormatTypelib(again) == dump);
  Require(CheckTypelib(again) == problems);
  return 0;
}

// The typelib reader on arbitrary bytes: it must refuse or decode without reading outside
// the buffer, and what it decodes must not depend on bytes past the header's file length
// (a 1.9 host ignores them). Whatever it decodes, the check and the dump must render it,
// and the dump must stay in proportion to the file however often the file reuses a name or
// a descriptor, and the check's lines stay a hundred however many problems the file holds.
// The script shell's path (is the file sound, and its first problem) must agree with the
// check. Input: the file itself. scripts/fuzz-smoke.sh gives each input a time and memory
// budget (-timeout, -rss_limit_mb) that work out of proportion to the file passes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZolvaneTypelib.h"

namespace {

void Require(bool aCondition) {
  if (!aCondition) {
    std::abort();
  }
}

bool OneLine(const std::string& aText) {
  return !aText.empty() && aText.find('\n') == std::string::npos;
}

struct Dump {
  std::string text;
};

bool Keep(void* aDump, std::string_view aPiece) {
  static_cast<Dump*>(aDump)->text.append(aPiece);
  return true;
}

// A sink that refuses its second piece: the dump must stop there and say so.
bool RefuseSecond(void* aCount, std::string_view) { return ++*static_cast<int*>(aCount) < 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  using namespace zolvane::typelib;
  Typelib lib;
  std::string error;
  if (!ReadTypelib(aData, aSize, &lib, &error)) {
    Require(OneLine(error));
    return 0;
  }
  const CheckReport report = CheckTypelib(lib, kShownProblems);
  Require(report.shown.size() == std::min(report.total, kShownProblems));
  std::size_t notShown = 0;
  for (std::size_t n : report.notShown) {
    notShown += n;
  }
  Require(report.shown.size() + notShown == report.total);
  for (const auto& p : report.shown) {
    Require(OneLine(p) && p.size() < 2048);
  }
  const std::optional<std::string> first = FirstProblem(lib);
  Require(first.has_value() == !report.Sound());
  Require(!first || *first == report.shown.front());
  Dump dump;
  Require(WriteTypelib(lib, &Keep, &dump));
  Require(!dump.text.empty());
  Require(dump.text.size() <= kDumpBytesPerFileByte * aSize + 4096);
  int pieces = 0;
  const bool whole = WriteTypelib(lib, &RefuseSecond, &pieces);
  Require(whole == (pieces < 2) && (whole || dump.text.size() > (64u << 10)));
  if (!lib.readable) {
    Require(report.total == 1 && lib.directory.empty());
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
  Require(FormatTypelib(again) == dump.text);
  Require(CheckTypelib(again, kShownProblems).shown == report.shown);
  return 0;
}

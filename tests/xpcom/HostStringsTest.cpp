// The frozen narrow-string functions of the host library, called exactly as a component
// calls them: on caller-owned containers, through the exported C functions only.
#include "ZolvaneHostTesting.h"
#include "nsError.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A container that is always finished, whatever the test does to it.
struct Str {
  nsCStringContainer c;
  Str() { NS_CStringContainerInit(c); }
  ~Str() { NS_CStringContainerFinish(c); }
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
};

std::string Content(const nsACString& aStr) {
  const char* data = nullptr;
  const PRUint32 length = NS_CStringGetData(aStr, &data);
  return std::string(data, length);
}

const char* DataOf(const nsACString& aStr) {
  const char* data = nullptr;
  NS_CStringGetData(aStr, &data);
  return data;
}

bool Terminated(const nsACString& aStr) {
  const char* data = nullptr;
  PRBool terminated = 7;
  const PRUint32 length = NS_CStringGetData(aStr, &data, &terminated);
  EXPECT_TRUE(terminated == PR_TRUE || terminated == PR_FALSE);
  if (terminated) {
    EXPECT_EQ(data[length], '\0');
  }
  return terminated == PR_TRUE;
}

class HostStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { mLiveBefore = ZolvaneHost_LiveAllocations(); }
  void TearDown() override {
    ZolvaneHost_FailAllocAfter(0);
    EXPECT_EQ(ZolvaneHost_LiveAllocations(), mLiveBefore) << "a string block leaked";
  }
  long mLiveBefore = 0;
};

TEST_F(HostStringsTest, InitGivesAnEmptyTerminatedString) {
  Str s;
  EXPECT_EQ(Content(s.c), "");
  EXPECT_TRUE(Terminated(s.c));
  PRUint32 length = NS_CStringGetData(s.c, nullptr);  // the pointer out-arg may be null
  EXPECT_EQ(length, 0u);
}

TEST_F(HostStringsTest, Init2CopiesDependsOrAdoptsByFlags) {
  static const char kText[] = "ab\0cd";  // 5 bytes and a NUL
  struct Case {
    const char* name;
    const char* data;
    PRUint32 length;
    PRUint32 flags;
    nsresult result;
    std::string content;
    bool samePointer;
    bool terminated;
  };
  const Case cases[] = {
      {"null data ignores flags", nullptr, 3, NS_CSTRING_CONTAINER_INIT_SUBSTRING, NS_OK, "", false,
       true},
      {"copy, measured", kText, PR_UINT32_MAX, 0, NS_OK, "ab", false, true},
      {"copy, counted with a NUL inside", kText, 5, 0, NS_OK, std::string(kText, 5), false, true},
      {"copy of a substring", kText, 1, NS_CSTRING_CONTAINER_INIT_SUBSTRING, NS_OK, "a", false,
       true},
      {"depend, measured", kText, PR_UINT32_MAX, NS_CSTRING_CONTAINER_INIT_DEPEND, NS_OK, "ab",
       true, true},
      {"depend on a substring", kText, 1,
       NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING, NS_OK, "a", true,
       false},
      {"measured substring is refused", kText, PR_UINT32_MAX,
       NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING, NS_ERROR_INVALID_ARG,
       "", false, true},
      {"empty copy", kText, 0, 0, NS_OK, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nsCStringContainer s;
    EXPECT_EQ(NS_CStringContainerInit2(s, c.data, c.length, c.flags), c.result);
    EXPECT_EQ(Content(s), c.content);
    EXPECT_EQ(DataOf(s) == c.data, c.samePointer);
    EXPECT_EQ(Terminated(s), c.terminated);
    NS_CStringContainerFinish(s);  // safe after a refused init too
  }
}

TEST_F(HostStringsTest, AdoptedBlockIsOwnedAndFreedOnce) {
  auto* block = static_cast<char*>(NS_Alloc(4));
  std::memcpy(block, "xyz", 4);
  {
    nsCStringContainer s;
    ASSERT_EQ(NS_CStringContainerInit2(s, block, PR_UINT32_MAX, NS_CSTRING_CONTAINER_INIT_ADOPT),
              NS_OK);
    EXPECT_EQ(DataOf(s), block);
    EXPECT_EQ(Content(s), "xyz");
    // Writing to an adopted string may use the block in place; the content must be right.
    ASSERT_EQ(NS_CStringSetDataRange(s, PR_UINT32_MAX, 0, "!", 1), NS_OK);
    EXPECT_EQ(Content(s), "xyz!");
    NS_CStringContainerFinish(s);
  }
  // An adopted substring block is just as owned; only its length is known.
  auto* raw = static_cast<char*>(NS_Alloc(2));
  std::memcpy(raw, "qq", 2);
  nsCStringContainer t;
  ASSERT_EQ(NS_CStringContainerInit2(
                t, raw, 2, NS_CSTRING_CONTAINER_INIT_ADOPT | NS_CSTRING_CONTAINER_INIT_SUBSTRING),
            NS_OK);
  EXPECT_FALSE(Terminated(t));
  ASSERT_EQ(NS_CStringSetDataRange(t, PR_UINT32_MAX, 0, "r", 1), NS_OK);
  EXPECT_EQ(Content(t), "qqr");
  EXPECT_TRUE(Terminated(t));
  NS_CStringContainerFinish(t);
  // TearDown checks that both blocks were freed, and freed once.
}

TEST_F(HostStringsTest, DependentBytesAreNeverWritten) {
  char source[] = "hello";
  nsCStringContainer s;
  ASSERT_EQ(NS_CStringContainerInit2(s, source, PR_UINT32_MAX, NS_CSTRING_CONTAINER_INIT_DEPEND),
            NS_OK);
  char* writable = nullptr;
  EXPECT_EQ(NS_CStringGetMutableData(s, PR_UINT32_MAX, &writable), 5u);
  ASSERT_NE(writable, nullptr);
  EXPECT_NE(writable, source) << "a dependent string must copy before it hands out write access";
  writable[0] = 'J';
  EXPECT_EQ(Content(s), "Jello");
  EXPECT_STREQ(source, "hello");

  nsCStringContainer t;
  ASSERT_EQ(NS_CStringContainerInit2(t, source, 5, NS_CSTRING_CONTAINER_INIT_DEPEND), NS_OK);
  ASSERT_EQ(NS_CStringSetDataRange(t, 0, 1, "Y", 1), NS_OK);
  EXPECT_EQ(Content(t), "Yello");
  EXPECT_STREQ(source, "hello");
  NS_CStringContainerFinish(t);
  NS_CStringContainerFinish(s);
}

TEST_F(HostStringsTest, SetDataCopiesExactlyTheGivenBytes) {
  Str s;
  std::string source("a\0b\0c", 5);
  ASSERT_EQ(NS_CStringSetData(s.c, source.data(), 5), NS_OK);
  source[0] = 'Z';  // the string holds a copy
  EXPECT_EQ(Content(s.c), std::string("a\0b\0c", 5));
  EXPECT_TRUE(Terminated(s.c));

  ASSERT_EQ(NS_CStringSetData(s.c, "measured"), NS_OK);
  EXPECT_EQ(Content(s.c), "measured");
  ASSERT_EQ(NS_CStringSetData(s.c, "ignored", 0), NS_OK);
  EXPECT_EQ(Content(s.c), "");
  ASSERT_EQ(NS_CStringSetData(s.c, "x", 1), NS_OK);
  ASSERT_EQ(NS_CStringSetData(s.c, nullptr, 5), NS_OK);
  EXPECT_EQ(Content(s.c), "");
}

TEST_F(HostStringsTest, SetDataFromTheStringsOwnBuffer) {
  Str s;
  ASSERT_EQ(NS_CStringSetData(s.c, "0123456789"), NS_OK);
  // Source inside the destination, shrinking and then growing past the capacity.
  ASSERT_EQ(NS_CStringSetData(s.c, DataOf(s.c) + 3, 4), NS_OK);
  EXPECT_EQ(Content(s.c), "3456");
  ASSERT_EQ(NS_CStringSetData(s.c, DataOf(s.c), 4), NS_OK);
  EXPECT_EQ(Content(s.c), "3456");
  // Replace a range with bytes taken from the same string.
  ASSERT_EQ(NS_CStringSetDataRange(s.c, 1, 2, DataOf(s.c), 4), NS_OK);
  EXPECT_EQ(Content(s.c), "334566");
  ASSERT_EQ(NS_CStringSetDataRange(s.c, PR_UINT32_MAX, 0, DataOf(s.c), 6), NS_OK);
  EXPECT_EQ(Content(s.c), "334566334566");
}

TEST_F(HostStringsTest, SetDataRangeCutsReplacesAndAppends) {
  struct Case {
    const char* name;
    PRUint32 cutOffset;
    PRUint32 cutLength;
    const char* data;
    PRUint32 length;
    const char* expect;
  };
  const Case cases[] = {
      {"append", PR_UINT32_MAX, 99, "XY", PR_UINT32_MAX, "abcdefXY"},
      {"append null is nothing", PR_UINT32_MAX, 2, nullptr, 0, "abcdef"},
      {"insert at start", 0, 0, "XY", 2, "XYabcdef"},
      {"replace middle", 2, 2, "XYZ", PR_UINT32_MAX, "abXYZef"},
      {"cut to end", 3, PR_UINT32_MAX, "", 0, "abc"},
      {"remove with null data", 1, 3, nullptr, 7, "aef"},
      {"cut length past the end", 4, 50, "Z", 1, "abcdZ"},
      {"offset past the end appends", 50, 1, "Z", 1, "abcdefZ"},
      {"replace all with counted NUL", 0, PR_UINT32_MAX, "\0!", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Str s;
    ASSERT_EQ(NS_CStringSetData(s.c, "abcdef"), NS_OK);
    EXPECT_EQ(NS_CStringSetDataRange(s.c, c.cutOffset, c.cutLength, c.data, c.length), NS_OK);
    EXPECT_EQ(Content(s.c), c.expect ? std::string(c.expect) : std::string("\0!", 2));
    EXPECT_TRUE(Terminated(s.c));
  }
}

TEST_F(HostStringsTest, MutableDataResizesAndKeepsThePrefix) {
  Str s;
  ASSERT_EQ(NS_CStringSetData(s.c, "abc"), NS_OK);
  char* data = nullptr;
  ASSERT_EQ(NS_CStringGetMutableData(s.c, 6, &data), 6u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, "abc", 3), 0);
  std::memcpy(data + 3, "def", 3);
  EXPECT_EQ(Content(s.c), "abcdef");
  EXPECT_TRUE(Terminated(s.c));
  ASSERT_EQ(NS_CStringGetMutableData(s.c, 2, &data), 2u);
  EXPECT_EQ(Content(s.c), "ab");
  ASSERT_EQ(NS_CStringGetMutableData(s.c, PR_UINT32_MAX, &data), 2u);  // no resize
  EXPECT_EQ(data, DataOf(s.c));
  ASSERT_EQ(NS_CStringGetMutableData(s.c, 0, &data), 0u);
  EXPECT_EQ(Content(s.c), "");
}

TEST_F(HostStringsTest, CloneDataIsATerminatedAllocatorBlock) {
  Str s;
  ASSERT_EQ(NS_CStringSetData(s.c, "a\0b", 3), NS_OK);
  const long live = ZolvaneHost_LiveAllocations();
  char* copy = NS_CStringCloneData(s.c);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), live + 1);
  EXPECT_EQ(std::memcmp(copy, "a\0b\0", 4), 0);
  EXPECT_NE(copy, DataOf(s.c));
  NS_Free(copy);

  Str empty;
  char* none = NS_CStringCloneData(empty.c);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], '\0');
  NS_Free(none);
}

TEST_F(HostStringsTest, CopyAssignsIncludingFromAliasesOfItself) {
  Str a;
  Str b;
  ASSERT_EQ(NS_CStringSetData(a.c, "first\0x", 7), NS_OK);
  ASSERT_EQ(NS_CStringCopy(b.c, a.c), NS_OK);
  EXPECT_EQ(Content(b.c), std::string("first\0x", 7));
  EXPECT_NE(DataOf(b.c), DataOf(a.c));
  ASSERT_EQ(NS_CStringCopy(b.c, b.c), NS_OK);
  EXPECT_EQ(Content(b.c), std::string("first\0x", 7));

  // A dependent string over b's own buffer, copied back into b.
  nsCStringContainer view;
  ASSERT_EQ(NS_CStringContainerInit2(
                view, DataOf(b.c) + 1, 3,
                NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING),
            NS_OK);
  ASSERT_EQ(NS_CStringCopy(b.c, view), NS_OK);
  NS_CStringContainerFinish(view);
  EXPECT_EQ(Content(b.c), "irs");
}

// Each operation that needs memory, run with the next allocation failing: it reports
// NS_ERROR_OUT_OF_MEMORY (or its documented null/0) and leaves the string as it was.
TEST_F(HostStringsTest, OutOfMemoryLeavesTheStringIntact) {
  const std::string original = "original text";
  Str s;
  ASSERT_EQ(NS_CStringSetData(s.c, original.data(), PRUint32(original.size())), NS_OK);
  const std::string longer(200, 'L');  // larger than any spare room

  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringSetData(s.c, longer.data(), PRUint32(longer.size())), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(Content(s.c), original);

  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringSetDataRange(s.c, PR_UINT32_MAX, 0, longer.data(), PRUint32(longer.size())),
            NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(Content(s.c), original);

  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringSetData(s.c, DataOf(s.c) + 1, 3), NS_ERROR_OUT_OF_MEMORY)
      << "a source inside the string needs a fresh block";
  EXPECT_EQ(Content(s.c), original);

  char* data = reinterpret_cast<char*>(&s);
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringGetMutableData(s.c, 500, &data), 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(Content(s.c), original);

  Str other;
  ASSERT_EQ(NS_CStringSetData(other.c, longer.data(), PRUint32(longer.size())), NS_OK);
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringCopy(s.c, other.c), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(Content(s.c), original);

  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringCloneData(s.c), nullptr);

  nsCStringContainer fresh;
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringContainerInit2(fresh, "copy me"), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(Content(fresh), "");
  NS_CStringContainerFinish(fresh);

  // A dependent string stays dependent and readable when its private copy fails.
  nsCStringContainer view;
  ASSERT_EQ(NS_CStringContainerInit2(view, "view", PR_UINT32_MAX, NS_CSTRING_CONTAINER_INIT_DEPEND),
            NS_OK);
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringGetMutableData(view, PR_UINT32_MAX, &data), 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(Content(view), "view");
  // Making it empty needs no memory at all.
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(NS_CStringSetData(view, "", 0), NS_OK);
  EXPECT_EQ(Content(view), "");
  NS_CStringContainerFinish(view);
  ZolvaneHost_FailAllocAfter(0);
}

// Random edits against a std::string model, with sources taken from outside and from
// the string itself. Seed: ZOLVANE_TEST_SEED, else a fixed default; printed on failure.
TEST_F(HostStringsTest, RandomEditsMatchAModel) {
  unsigned seed = 20240611u;
  if (const char* env = std::getenv("ZOLVANE_TEST_SEED")) {
    seed = static_cast<unsigned>(std::strtoul(env, nullptr, 10));
  }
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&rng](unsigned n) { return static_cast<PRUint32>(rng() % n); };

  Str s;
  std::string model;
  std::vector<char> pool(64);
  for (char& ch : pool) {
    ch = static_cast<char>(rng() & 0xff);
  }
  for (int step = 0; step < 3000; ++step) {
    const std::string before = model;
    const PRUint32 length = PRUint32(model.size());
    const bool fromSelf = length > 0 && pick(3) == 0;
    const PRUint32 srcOffset = fromSelf ? pick(length) : pick(32);
    const PRUint32 srcLength = fromSelf ? pick(length - srcOffset + 1) : pick(33);
    const char* src = fromSelf ? DataOf(s.c) + srcOffset : pool.data() + srcOffset;
    const std::string srcCopy(src, srcLength);
    switch (pick(4)) {
      case 0:
        ASSERT_EQ(NS_CStringSetData(s.c, src, srcLength), NS_OK);
        model = srcCopy;
        break;
      case 1: {
        const PRUint32 offset = pick(length + 2);
        const PRUint32 cut = pick(4) == 0 ? PR_UINT32_MAX : pick(length + 2);
        ASSERT_EQ(NS_CStringSetDataRange(s.c, offset, cut, src, srcLength), NS_OK);
        const std::size_t o = offset > length ? length : offset;
        model.replace(o, cut == PR_UINT32_MAX ? std::string::npos : cut, srcCopy);
        break;
      }
      case 2:
        ASSERT_EQ(NS_CStringSetDataRange(s.c, PR_UINT32_MAX, 0, src, srcLength), NS_OK);
        model += srcCopy;
        break;
      default: {
        const PRUint32 newLength = pick(length + 20);
        char* data = nullptr;
        ASSERT_EQ(NS_CStringGetMutableData(s.c, newLength, &data), newLength);
        model.resize(newLength, '#');
        for (PRUint32 i = length; i < newLength; ++i) {
          data[i] = '#';
        }
        break;
      }
    }
    ASSERT_EQ(Content(s.c), model) << "step " << step << " from \"" << before << "\"";
    ASSERT_TRUE(Terminated(s.c));
    if (model.size() > 400) {
      ASSERT_EQ(NS_CStringSetData(s.c, nullptr, 0), NS_OK);
      model.clear();
    }
  }
}

}  // namespace

// The glue's string classes, which reach the host's strings only through its exported
// functions.
#include "ZolvaneHostTesting.h"
#include "nsStringAPI.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const nsACString& aStr) {
  return std::string(NS_CStringBeginReading(aStr), NS_CStringLength(aStr));
}

class StringApiTest : public ::testing::Test {
 protected:
  void SetUp() override { mLive = ZolvaneHost_LiveAllocations(); }
  void TearDown() override {
    ZolvaneHost_FailAllocAfter(0);
    EXPECT_EQ(ZolvaneHost_LiveAllocations(), mLive);
  }
  long mLive = 0;
};

TEST_F(StringApiTest, OwningStringEditsAndCopies) {
  nsCString s("hello");
  EXPECT_EQ(s.Length(), 5u);
  EXPECT_TRUE(s.Equals("hello"));
  EXPECT_EQ(s.get()[5], '\0');
  EXPECT_EQ(s.Append(", world"), NS_OK);
  EXPECT_EQ(s.Append('!'), NS_OK);
  EXPECT_TRUE(s.Equals("hello, world!"));
  EXPECT_EQ(s.Insert(0, ">> "), NS_OK);
  EXPECT_EQ(s.Cut(3, 7), NS_OK);
  EXPECT_TRUE(s.Equals(">> world!"));
  EXPECT_EQ(s.EndReading() - s.BeginReading(), 9);

  nsCString copy(s);
  EXPECT_NE(copy.BeginReading(), s.BeginReading());
  EXPECT_TRUE(copy.Equals(">> world!"));
  s.Truncate();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(copy.Equals(">> world!"));
  copy = s;
  EXPECT_TRUE(copy.IsEmpty());

  nsCString withNul("a\0b", 3);
  EXPECT_EQ(withNul.Length(), 3u);
  EXPECT_TRUE(withNul.Equals("a\0b", 3));
  EXPECT_FALSE(withNul.Equals("a"));
  EXPECT_EQ(withNul.Assign(withNul.BeginReading() + 2, 1), NS_OK);  // from itself
  EXPECT_TRUE(withNul.Equals("b"));
}

TEST_F(StringApiTest, DependentStringReadsInPlaceAndCopiesOnWrite) {
  char text[] = "borrowed bytes";
  nsDependentCString whole(text);
  EXPECT_EQ(whole.BeginReading(), text);
  EXPECT_EQ(whole.Length(), 14u);
  EXPECT_EQ(ZolvaneHost_LiveAllocations(), mLive) << "no copy was made";

  nsDependentCString part(text + 9, 5);
  PRBool terminated = PR_TRUE;
  const char* data = nullptr;
  EXPECT_EQ(NS_CStringGetData(part, &data, &terminated), 5u);
  EXPECT_EQ(data, text + 9);
  EXPECT_EQ(terminated, PR_FALSE) << "an explicit length promises no NUL after the bytes";

  nsDependentCString word(text, 8);
  EXPECT_EQ(NS_CStringGetData(word, &data, &terminated), 8u);
  EXPECT_EQ(terminated, PR_FALSE);
  EXPECT_EQ(word.Append("!"), NS_OK);
  EXPECT_TRUE(word.Equals("borrowed!"));
  EXPECT_STREQ(text, "borrowed bytes");
}

TEST_F(StringApiTest, FreeHelpersWorkOnAnyString) {
  nsCString s;
  nsACString& any = s;
  EXPECT_EQ(NS_CStringAssign(any, "abc"), NS_OK);
  EXPECT_EQ(NS_CStringAppend(any, "def", 2), NS_OK);
  EXPECT_EQ(NS_CStringInsert(any, 1, "-"), NS_OK);
  EXPECT_EQ(Bytes(any), "a-bcde");
  EXPECT_EQ(NS_CStringCut(any, 0, 2), NS_OK);
  EXPECT_EQ(Bytes(any), "bcde");
  EXPECT_EQ(NS_CStringEndReading(any) - NS_CStringBeginReading(any), 4);
}

TEST_F(StringApiTest, OutOfMemoryIsReportedAndLeavesTheString) {
  nsCString s("keep");
  const std::string big(300, 'x');
  ZolvaneHost_FailAllocAfter(1);
  EXPECT_EQ(s.Append(big.data(), PRUint32(big.size())), NS_ERROR_OUT_OF_MEMORY);
  EXPECT_TRUE(s.Equals("keep"));
  ZolvaneHost_FailAllocAfter(1);
  nsCString empty("lost");
  EXPECT_TRUE(empty.IsEmpty()) << "a constructor cannot report, so it leaves the string empty";
}

}  // namespace

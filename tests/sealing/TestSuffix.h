// The key suffixes of the sealing tests. Each test binary links exactly one of
// TestSuffixA.cpp / TestSuffixB.cpp, which defines kKeySuffix for that binary (in place of the
// generated one) and names the other as kOtherTestSuffix. The two differ only in their last
// character, so a key of 12 bytes or more seals alike under both, and one of 11 or fewer does not.
#ifndef ZOLVANE_TESTS_SEALING_TESTSUFFIX_H
#define ZOLVANE_TESTS_SEALING_TESTSUFFIX_H

#include "sealing/KeySuffix.h"

// Both hold quotes and backslashes: a suffix is bytes, never source text.
#define ZOLVANE_TEST_SUFFIX_A "Test suffix \"A\" with \\back\\slashes; 01234567A"
#define ZOLVANE_TEST_SUFFIX_B "Test suffix \"A\" with \\back\\slashes; 01234567B"
static_assert(sizeof(ZOLVANE_TEST_SUFFIX_A) == kKeySuffixLength + 1, "45 characters");
static_assert(sizeof(ZOLVANE_TEST_SUFFIX_B) == kKeySuffixLength + 1, "45 characters");

extern const char kOtherTestSuffix[kKeySuffixLength + 1];

#endif  // ZOLVANE_TESTS_SEALING_TESTSUFFIX_H

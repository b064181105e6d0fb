#include "TestSuffix.h"

const char kKeySuffix[kKeySuffixLength + 1] = ZOLVANE_TEST_SUFFIX_B;
const char kOtherTestSuffix[kKeySuffixLength + 1] = ZOLVANE_TEST_SUFFIX_A;

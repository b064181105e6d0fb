// Shared helpers of the component tests: host strings, reference counts read back, and
// a watch over the allocations of tools objects, built on the test toolkit's allocator
// (ObjectWatch.cpp). The product knows nothing of any of it.
#ifndef ZOLVANE_TESTS_COMPONENT_COMPONENTTESTSUPPORT_H
#define ZOLVANE_TESTS_COMPONENT_COMPONENTTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "nsISupports.h"
#include "support/HostString.h"
#include "support/TestAllocator.h"

namespace component_test {

// A host string holding a copy of the given bytes, every byte and NUL included.
using HostString = ztest::HostString;

// The object's current count, read without changing it.
inline nsrefcnt CountOf(nsISupports* object) {
  object->AddRef();
  return object->Release();
}

// Watches heap blocks of sizeof(CZolvaneTools) bytes, which is how tools objects come
// to life. Start() forgets earlier counts and records every such block allocated until
// Stop(); a recorded block's deletion is counted whenever it happens. Keep the window
// between Start() and Stop() to the code under test: test framework allocations of the
// same size inside it would be counted too.
struct ObjectWatch {
  static void Start();
  static void Stop();
  // Blocks recorded since Start(), and how many of those have been deleted since.
  static int Made();
  static int Freed();
  // Every operator new call between Start() and Stop(), of any size.
  static int Allocations();
  // The next nothrow allocation of an object's size yields null (one shot).
  static void FailNextObjectAllocation();
};

// Tests that rely on the watch skip themselves where it cannot see anything: where a tool
// running the test (valgrind) has put its own allocator in place of the toolkit's.
#define ZOLVANE_NEEDS_OBJECT_WATCH() ZTEST_NEEDS_OWN_ALLOCATOR()

}  // namespace component_test

#endif  // ZOLVANE_TESTS_COMPONENT_COMPONENTTESTSUPPORT_H

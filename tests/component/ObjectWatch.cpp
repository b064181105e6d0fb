// Replaced global allocation operators of the component test binary: they count what
// ObjectWatch asks for and otherwise behave like the standard ones (malloc and free).
// Single-threaded like the tests; no allocation happens inside them.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "ComponentTestSupport.h"
#include "CZolvaneTools.h"

// Set by every call of the operators below; ObjectWatch::Active() reads it.
extern bool gProbeSeen;
bool gProbeSeen = false;

namespace {

constexpr int kMaxRecorded = 64;

bool gRecording = false;

bool gFailNextObject = false;
int gMade = 0;
int gFreed = 0;
int gAllocations = 0;
void* gRecorded[kMaxRecorded];

void* Allocate(std::size_t size, bool nothrow) {
  gProbeSeen = true;
  if (gRecording) {
    ++gAllocations;
  }
  if (nothrow && gFailNextObject && size == sizeof(CZolvaneTools)) {
    gFailNextObject = false;
    return nullptr;
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    if (nothrow) {
      return nullptr;
    }
    throw std::bad_alloc();
  }
  if (gRecording && size == sizeof(CZolvaneTools)) {
    for (void*& slot : gRecorded) {
      if (slot == nullptr) {
        slot = block;
        ++gMade;
        break;
      }
    }
  }
  return block;
}

void Deallocate(void* block) {
  gProbeSeen = true;
  if (block == nullptr) {
    return;
  }
  for (void*& slot : gRecorded) {
    if (slot == block) {
      slot = nullptr;
      ++gFreed;
      break;
    }
  }
  std::free(block);
}

}  // namespace

namespace component_test {

void ObjectWatch::Start() {
  for (void*& slot : gRecorded) {
    slot = nullptr;
  }
  gMade = gFreed = gAllocations = 0;
  gRecording = true;
}
void ObjectWatch::Stop() { gRecording = false; }
int ObjectWatch::Made() { return gMade; }
int ObjectWatch::Freed() { return gFreed; }
int ObjectWatch::Allocations() { return gAllocations; }
void ObjectWatch::FailNextObjectAllocation() { gFailNextObject = true; }
}  // namespace component_test

void* operator new(std::size_t size) { return Allocate(size, false); }
void* operator new[](std::size_t size) { return Allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, true);
}
void operator delete(void* block) noexcept { Deallocate(block); }
void operator delete[](void* block) noexcept { Deallocate(block); }
void operator delete(void* block, std::size_t) noexcept { Deallocate(block); }
void operator delete[](void* block, std::size_t) noexcept { Deallocate(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Deallocate(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Deallocate(block); }

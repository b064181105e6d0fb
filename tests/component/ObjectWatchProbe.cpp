// ObjectWatch::Active(), kept apart from the replaced operators: within their own file
// the compiler would inline them into the probe, and a tool that redirects the operators'
// symbols (valgrind) would go unnoticed.
#include <cstddef>
#include <new>

#include "ComponentTestSupport.h"

extern bool gProbeSeen;

namespace component_test {

bool ObjectWatch::Active() {
  // Each form the tests depend on, called as a function (not as a new-expression, whose
  // pairs the compiler may drop): tools replace some forms and not others.
  bool all = true;
  gProbeSeen = false;
  void* plain = ::operator new(1);
  all = all && gProbeSeen;
  gProbeSeen = false;
  void* nothrow = ::operator new(1, std::nothrow);
  all = all && gProbeSeen;
  gProbeSeen = false;
  ::operator delete(plain);
  all = all && gProbeSeen;
  gProbeSeen = false;
#if defined(__cpp_sized_deallocation)
  ::operator delete(nothrow, std::size_t{1});
#else
  ::operator delete(nothrow);
#endif
  all = all && gProbeSeen;
  return all;
}

}  // namespace component_test

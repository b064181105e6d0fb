/* The skewing thunk (SkewedCall.h): naked functions, so that no prologue of the compiler's
 * touches the stack pointer between the skew and the call. */
#include "SkewedCall.h"

#if !defined(__i386__)
#error "SkewedCall is for the 32-bit x86 targets"
#endif

__attribute__((naked)) uint32_t SkewedCall(const void* function, const uint32_t* args,
                                           uint32_t count, uint32_t skew) {
  (void)function;
  (void)args;
  (void)count;
  (void)skew;
  __asm__(
      "pushl %ebp\n\t"
      "movl %esp, %ebp\n\t"
      "pushl %esi\n\t"
      "pushl %edi\n\t"
      /* The lowest address of the arguments: room for them below the saved registers,
       * rounded down to 16, then `skew` bytes further down. */
      "movl 16(%ebp), %ecx\n\t"
      "leal 0(,%ecx,4), %eax\n\t"
      "movl %esp, %edi\n\t"
      "subl %eax, %edi\n\t"
      "andl $-16, %edi\n\t"
      "movl 20(%ebp), %eax\n\t"
      "andl $12, %eax\n\t"
      "subl %eax, %edi\n\t"
      "movl %edi, %esp\n\t"
      "movl 12(%ebp), %esi\n\t"
      "cld\n\t"
      "rep movsl\n\t"
      "call *8(%ebp)\n\t"
      "leal -8(%ebp), %esp\n\t"
      "popl %edi\n\t"
      "popl %esi\n\t"
      "popl %ebp\n\t"
      "ret\n\t");
}

__attribute__((naked)) uint32_t SkewedStackAtEntry(void) {
  __asm__(
      "movl %esp, %eax\n\t"
      "ret\n\t");
}

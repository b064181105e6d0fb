// The stand-in for the C library's single-thread flag (OldSystemFloor.h says why): never set,
// so the C++ runtime's reference counts are always updated atomically.
extern "C" {
char zolvane_libc_single_threaded = 0;
}

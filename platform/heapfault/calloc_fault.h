// Failure injection for the C library's calloc and realloc, for tests of the
// records the GL driver allocates and grows itself. A test program linked
// with vanta_callocfault reaches both through the wrappers here from every
// object of its own link (the driver's objects the program carries): a test
// can make the nth calloc (or realloc) from now fail as exhaustion does (a
// null block, the old block left as it was). Calls from shared libraries are
// not wrapped.
//
//   vantaCallocFailAt(1);   // the next calloc fails
//   ... run the step, check it recorded the error and changed nothing ...
//   vantaCallocFailAt(0);   // cancel, if the step made no calloc
#pragma once

#include <cstdint>

extern "C" {

// The nth calloc from now (1 = the next one) fails; 0 cancels.
void vantaCallocFailAt(uint32_t nth);
// Whether the armed failure has happened since it was armed.
int vantaCallocFailed(void);
// The same for realloc, counted on its own.
void vantaReallocFailAt(uint32_t nth);
int vantaReallocFailed(void);

}  // extern "C"

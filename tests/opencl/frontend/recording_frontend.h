// A front end for the driver's tests: it records every call the driver makes
// and completes with the results a test planted, synchronously or from a
// thread of its own. The test reaches its record through dlsym.
#pragma once

#include <cstdint>

namespace cltest {

struct RecordedCall {
    uint32_t entry;  // 0 build, 1 compile, 2 link
    uint32_t version;
    uint32_t target;
    uint32_t deviceCount;
    uint64_t inputCount;  // sources, or objects of a link
    uint32_t headerCount;
    uint32_t synchronous;
    char options[1024];
    char firstInput[1024];  // the first source, or the first object's first bytes
    char firstHeaderName[64];
};

struct RecordingFrontEnd {
    // What the next calls answer: a status, and for each device the planted
    // result binary, object and log (any may be null), in the given mode.
    uint32_t status;
    const void* result;
    const void* object;
    uint32_t objectSize;
    const char* log;
    uint32_t mode;
    uint32_t completeLater;   // complete on a thread after the call returned
    uint32_t holdCompletion;  // while set, that thread waits before completing
    uint32_t skipCompletion;
    // What the driver asked.
    uint32_t callCount;
    RecordedCall calls[16];
};

}  // namespace cltest

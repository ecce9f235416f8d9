// One call of the front end: what it was handed (copied, so that a call that
// completes later keeps nothing of its caller's), the work, and the hand-over
// of its results to the caller's completion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/oclfrontend/oclc_abi.h"
#include "platform/oclfrontend/oclc_options.h"

namespace oclfe {

struct Job {
    Mode mode = Mode::Build;
    VersionTarget record{};
    std::vector<void*> devices;
    std::vector<std::string> sources;
    std::vector<std::string> headers;
    std::vector<std::string> includeNames;
    std::vector<std::string> objects;  // wrapped compiled objects, for a link
    std::string options;
    Completion completion = nullptr;
    void* program = nullptr;
    void* userData = nullptr;
};

struct Outcome {
    uint32_t status = kStatusOk;
    std::string log;
    // What the stand-in itself has to say (the target it was asked for, the
    // options it dropped): the program's build log carries it only when the
    // call fails, else it goes to standard error with VANTA_OCLC_DEBUG=1.
    std::string notes;
    void* binary = nullptr;  // from the assembler
    std::string object;      // a wrapped compiled object
};

// The status a failure of this call reports.
uint32_t failureStatus(Mode mode);

// The checks that need no tool: version and target, options, include names.
// False with the outcome's status and log set.
bool checkJob(const Job& job, Outcome& out);

// Runs the tools and the assembler.
void runJob(const Job& job, Outcome& out);

// Calls the completion with the outcome for every device of the call and
// releases the outcome's binary afterwards (the caller copies what it keeps).
void deliver(const Job& job, Outcome& out);

}  // namespace oclfe

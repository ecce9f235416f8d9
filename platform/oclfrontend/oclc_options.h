// The option text of a build, compile or link: the application's options,
// then the driver's own. Only what clang understands the same way goes on to
// clang; the driver's options are dropped (and named in the log); anything
// else refuses the call.
#pragma once

#include <string>
#include <vector>

namespace oclfe {

enum class Mode { Build, Compile, Link };

struct FilteredOptions {
    std::vector<std::string> clangArgs;  // each one argument of clang's vector
    std::vector<std::string> dropped;    // the driver's options, as written
    std::string clStd;                   // -cl-std=... when the application chose one
    bool createLibrary = false;
    bool uniformWorkGroupSize = false;
    bool denormsAreZero = false;
    std::string refused;  // the first option that is not accepted
};

// False when an option is not accepted; out.refused names it.
bool filterOptions(const char* text, Mode mode, FilteredOptions& out);

}  // namespace oclfe

// The vector values the optimiser's scalarizer leaves whole (insertelement,
// extractelement and shufflevector chains, bitcasts between vectors and
// integers, volatile vector loads and stores, vector phis and the vector
// built-ins the library leaves to the device), rewritten lane by lane into
// scalar instructions before the translation reads the function. A lane is
// a scalar value or constant; moving lanes (insert, extract, shuffle) costs
// no instruction.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/oclfrontend/oclc_ir_text.h"

namespace oclfe {

// vectorParams: the function's vector parameters, name -> type
// ("%3" -> "<4 x float>"); their lanes are read with extractelement, which
// the translation takes from the argument's words. On failure `why` names
// the construct and `line` gets its instruction's source line.
bool splitVectors(std::vector<Block>& blocks, const std::map<std::string, std::string>& vectorParams, std::string& why,
                  uint32_t& line);

}  // namespace oclfe

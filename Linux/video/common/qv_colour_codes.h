// The colour codes a decoded stream signals, mapped to the codes of the
// video-processing convertor. A code outside the tables gives 0.
#pragma once

#include <cstdint>

uint32_t qv_map_matrix_coefficients(uint32_t code);
uint32_t qv_map_transfer_characteristics(uint32_t code);

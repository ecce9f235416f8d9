// Stream colour codes to the convertor's codes, as rows of data.
#include "Linux/video/common/qv_colour_codes.h"

#include <array>
#include <cstddef>

namespace {

struct CodeRow {
    uint32_t code;
    uint32_t result;
};

// Matrix coefficients: 0 and 1 (identity, BT.709), 9 and 10 (BT.2020).
constexpr std::array<CodeRow, 4> kMatrixCoefficients = {{
    {0, 1},
    {1, 7},
    {9, 8},
    {10, 10},
}};

// Transfer characteristics: 4 and 11, and the HDR curves 16 and 18.
constexpr std::array<CodeRow, 4> kTransferCharacteristics = {{
    {4, 2},
    {11, 3},
    {16, 5},
    {18, 6},
}};

template <std::size_t N>
uint32_t lookUp(const std::array<CodeRow, N>& table, uint32_t code) {
    for (const CodeRow& row : table)
        if (row.code == code) return row.result;
    return 0;
}

}  // namespace

uint32_t qv_map_matrix_coefficients(uint32_t code) { return lookUp(kMatrixCoefficients, code); }

uint32_t qv_map_transfer_characteristics(uint32_t code) { return lookUp(kTransferCharacteristics, code); }

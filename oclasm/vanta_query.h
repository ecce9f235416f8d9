// What every pass of the assembler shares: bit-field access to instruction
// words, the order in which operands are written, the error-message table and
// the three logs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "oclasm/info_sink.h"
#include "oclasm/isa_desc.h"
#include "oclasm/uint128.h"

namespace oclasm {

struct RegMask {
    uint64_t bits[3] = {0, 0, 0};  // field index i is bit i % 64 of bits[i / 64]
};

constexpr size_t kOperandSlots = 55;

class CVantaQuery : public CBaseASMQuery {
public:
    CVantaQuery();
    ~CVantaQuery() override = default;

    void SetAsmDesc(CBaseAssemDesc* desc) override;
    virtual void PrintErrorInfo();

    void insert_reg(const std::string& name);
    void insert_reg_info();
    bool op_has_more_reg_index(const std::string& opcode, uint64_t n);

    const std::string& errorText(uint32_t code) const { return errorTable_[code & 0xFF]; }
    const std::vector<RegMask>& operandMasks() const { return operandMasks_; }
    uint64_t operandOrdinal(const std::string& name) const {
        auto it = operandMap_.find(name);
        return it == operandMap_.end() ? kNoIndex : it->second;
    }

    // Register number after a register name: decimal, or hexadecimal after
    // "0x"; all ones for an empty text, a stray character or an overflow.
    static int64_t get_reg_index(const std::string& text);

    CInfoSink errorLog;
    CInfoSink warningLog;
    CInfoSink traceLog;

protected:
    std::vector<std::string> errorTable_;
    std::vector<RegMask> operandMasks_;
    std::map<std::string, uint64_t> operandMap_;
};

}  // namespace oclasm

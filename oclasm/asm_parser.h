// The instruction parser: the text layer (lines, tokens, labels, errors), the
// register operands, the instruction classes, the line syntax with its operand
// setters, and the two passes that run over a parsed kernel (combining and the
// dependency-delay marks).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "oclasm/instr_records.h"
#include "oclasm/vanta_query.h"

namespace oclasm {

class CASMParser : public CVantaQuery {
public:
    CASMParser() = default;
    ~CASMParser() override = default;

    // ---- Source text, lines and tokens ----
    // The text [begin, begin + length); a NUL ends it early.
    void setSource(const char* begin, size_t length);
    const char* sourceBegin() const { return src_; }
    const char* sourceEnd() const { return srcEnd_; }
    size_t parsePosition() const { return pos_; }
    void setParsePosition(size_t pos) { pos_ = pos; }

    size_t skip_blank(const char*& cur) const;
    size_t skip_line_comment(const char*& cur) const;
    size_t skip_block_comment(const char*& cur) const;
    size_t skip_comment(const char*& cur) const;
    size_t skip_invalid(const char*& cur) const;
    static size_t skip_invalid(std::string& text);
    size_t read_line(const char*& cur, std::string& line);
    static size_t find_end(const std::string& text);
    static size_t find_nameend(const std::string& text);
    static size_t get_line_token(std::string& text, std::string& token);

    int32_t get_cur_line_num();
    int32_t get_line_nums(size_t from, size_t to) const;
    int32_t get_cur_col_num() const;

    uint32_t print_err(uint32_t error, int64_t instruction = -1);
    void err(const std::string& trace, uint32_t error) {
        traceLog << trace;
        print_err(error);
    }

    // ---- Labels ----
    int read_label(const std::string& line, size_t colon);
    int parse_label(std::string& text);
    const std::map<std::string, uint64_t>& labels() const { return labels_; }
    std::vector<int32_t>& labelPositions() { return labelPositions_; }

    // ---- One kernel ----
    int ParseInstruction(size_t codeStart, size_t length);
    void clearKernel();
    int ParseLineInstruction_V7Q(const std::string& line, UINT128& word);

    // ---- Register operands ----
    int parse_register_info(std::string& text, int& scale, int64_t& address, bool& hp);
    int parse_indexed_reg(std::string text, int64_t& address, bool& hp);
    int64_t get_reg_idx_crf(const std::string& text);
    int64_t get_reg_idx_prf(const std::string& text);
    int64_t get_reg_idx_lpc(const std::string& text);
    int64_t get_reg_idx_lnk(const std::string& text);
    int64_t get_reg_idx_srf(const std::string& text, bool hp);
    static int64_t get_reg_addr_sfwd(const std::string& text);
    static int64_t get_reg_addr_pdc(const std::string& text);
    static int64_t get_reg_addr_ccr(const std::string& text);
    int parse_src_da(std::string& text, bool& da, uint64_t repeat);

    // ---- Instruction classes ----
    static uint64_t parse_major_l(const UINT128& w, uint64_t& category);
    static uint64_t parse_major_h(const UINT128& w, uint64_t& category);
    static uint64_t majorL(const UINT128& w) {
        uint64_t c;
        return parse_major_l(w, c);
    }
    static uint64_t majorH(const UINT128& w) {
        uint64_t c;
        return parse_major_h(w, c);
    }
    static bool be_add_ALU_V7Q(const UINT128& w);
    static bool be_mul_ALU_V7Q(const UINT128& w);
    static bool be_sel_ALU_V7Q(const UINT128& w);
    static bool be_normalize_ALU_V7Q(const UINT128& w);
    static bool be_normal_ALU_V7Q(const UINT128& w);
    static bool be_fmt_ALU_V7Q(const UINT128& w);
    static int be_special_mov_V7Q(const UINT128& w);
    static int DPfmt_ALU_V7Q(const UINT128& w);
    static bool be_cmp_ALU_V7Q(const UINT128& w);
    static bool be_ACC_ALU_V7Q(const UINT128& w);
    static bool be_2DST_ALU_V7Q(const UINT128& w);
    static bool be_double_ALU_V7Q(const UINT128& w);
    static bool be_pre_ALU_V7Q(const UINT128& w);
    static bool be_bitwise_ALU_V7Q(const UINT128& w);
    static bool be_logical_ALU_V7Q(const UINT128& w);
    static bool be_bypass_ALU_V7Q(const UINT128& w);
    static bool be_DEALI_V7Q(const UINT128& w);
    static bool Src_MultiType_Instr(const UINT128& w);
    static bool be_branch_V7Q(const UINT128& w);
    static bool be_thc_V7Q(const UINT128& w);
    static bool be_jump_V7Q(const UINT128& w);
    static bool be_check_ALU_V7Q(const UINT128& w);
    static bool be_nop_V7Q(const UINT128& w);
    static bool be_post_sfu_V7Q(const UINT128& w);
    static bool be_post_emit_V7Q(const UINT128& w);
    static bool be_post_ild_V7Q(const UINT128& w);
    static bool be_sm_rw_V7Q(const UINT128& w);
    static bool be_sm_rd_V7Q(const UINT128& w);
    static bool be_sm_wr_V7Q(const UINT128& w);
    static bool be_sm_redu_V7Q(const UINT128& w);
    static bool be_uav_V7Q(const UINT128& w);
    static bool be_post_smp_V7Q(const UINT128& w);
    static bool be_comm_ls_V7Q(const UINT128& w);
    static bool be_post_redu_V7Q(const UINT128& w);
    static bool be_combine_opcode_V7Q(const UINT128& w);
    static bool be_post_instr_V7Q(uint64_t half);
    static int NeedLINKOperatInstr(const UINT128& w);
    static bool cover_cb_crf(int kind);
    static bool cover_prf_ccr(int kind);
    static uint64_t getCBHvalue(int kind, int64_t& value);
    static uint32_t get_cfmt_size(uint64_t cfmt);

    // ---- Line syntax and values ----
    int parse_header_V7Q(std::string& text, std::string& opcode, UINT128& word);
    int parse_pred_V7Q(std::string& token, UINT128& word);
    void parse_combine_V7Q(std::string& token, UINT128& word);
    int parse_opcode_V7Q(std::string& token, std::string& opcode, UINT128& word);
    bool get_opcode_token(const std::string& token, std::string& opcode, std::string& rest);
    void parse_postfix_V7Q(std::string& rest, const std::string& opcode, const char* field, UINT128& word);
    void set_default_value_V7Q(const std::string& opcode, UINT128& word);
    void set_mod_tokens_V7Q(const std::string& opcode, std::string& rest, UINT128& word);
    int parse_register_V7Q(std::string& text, const std::string& opcode, uint64_t slot, UINT128& word);
    bool set_field_value_V7Q(const std::string& opcode, const char* field, uint64_t value, UINT128& word);

    static bool check_imm_data(const std::string& text);
    int64_t get_imm_data(const std::string& text);
    static bool check_imm_range(int64_t value, uint64_t bits);
    int64_t get_shift_value(std::string& text);
    int get_start_channel(const std::string& text);
    int get_channel_mask(const std::string& text);
    int get_write_mask(const std::string& text);
    void filter_invalid_around_shift(std::string& text);

    // ---- Passes over one kernel ----
    int do_instr_combine_V7Q();
    int do_DEC_Insert();

    // Per-kernel lists, parallel, one entry per instruction line.
    std::vector<UINT128> words;
    std::vector<uint32_t> states;  // SINGLE_INSTR_ST
    std::vector<SINGLE_INSTR_INFO> infos;
    std::vector<std::string> texts;
    std::vector<int32_t> lineNumbers;
    std::vector<int32_t> queuePatchPositions;

    uint8_t euAsm = 1;
    uint64_t simdWidth = 32;
    bool separateMode = false;  // driver data "DRCheck_mode: separate"
    uint64_t instrCounter = 0;
    uint64_t combinedLines = 0;
    int32_t combinedCount = 0;

protected:
    // Operand setters (one per operand slot).
    int callSetter(uint64_t slot, const std::string& opcode, std::string& operand, UINT128& word);
    void set_l_dst(const std::string& op, std::string& v, UINT128& w);
    void set_h_dst(const std::string& op, std::string& v, UINT128& w);
    void set_l_src0(const std::string& op, std::string& v, UINT128& w);
    void set_l_src1(const std::string& op, std::string& v, UINT128& w);
    void set_l_src2(const std::string& op, std::string& v, UINT128& w);
    void set_h_src0(const std::string& op, std::string& v, UINT128& w);
    void set_h_src1(const std::string& op, std::string& v, UINT128& w);
    void set_lp_lpc_V7Q(const std::string& op, std::string& v, UINT128& w);
    void set_emit_indir(const std::string& op, std::string& v, UINT128& w);
    void set_smp_addr0(const std::string& op, std::string& v, UINT128& w);
    int set_smp_addr1(const std::string& op, std::string& v, UINT128& w);
    void set_smp_tslot(const std::string& op, std::string& v, UINT128& w);
    int set_smp_sslot(const std::string& op, std::string& v, UINT128& w);
    void set_smp_coord(const std::string& op, std::string& v, UINT128& w);
    void set_smp_cid(const std::string& op, std::string& v, UINT128& w);
    void set_heap_base_reg(const std::string& op, std::string& v, UINT128& w);
    void set_ld_uslot(const std::string& op, std::string& v, UINT128& w);
    void set_br_imm(const std::string& op, std::string& v, UINT128& w);
    void set_thc_imm(const std::string& op, std::string& v, UINT128& w);
    void set_br_link(const std::string& op, std::string& v, UINT128& w);
    int set_br_delayslot(const std::string& op, std::string& v, UINT128& w);
    void set_br_lpc(const std::string& op, std::string& v, UINT128& w);
    int set_lpop_V7Q(const std::string& op, std::string& v, UINT128& w);
    void set_cntr_inc6_V7Q(const std::string& op, std::string& v, UINT128& w);
    void set_l_imm(const std::string& op, std::string& v, UINT128& w);
    void set_movimm_h_imm(const std::string& op, std::string& v, UINT128& w);
    void set_keyword_operand(uint64_t slot, const std::string& op, std::string& v, UINT128& w);
    void set_fncvt_fmt(const std::string& op, std::string& v, UINT128& w);
    void set_fncvt_dpos(const std::string& op, std::string& v, UINT128& w);
    void set_fixfmt(const std::string& op, std::string& v, UINT128& w);
    void set_MMA_fmt(const std::string& op, std::string& v, UINT128& w);
    int set_cfmt(const std::string& op, std::string& v, UINT128& w);
    void set_vtx_offset(const std::string& op, std::string& v, UINT128& w);
    void set_redu_opcode(const std::string& op, std::string& v, UINT128& w);
    void set_emit_grp(const std::string& op, std::string& v, UINT128& w);
    void set_gid_operand(std::string& v, UINT128& w, uint64_t repeat, bool& done);
    void writeOperandRecord(operand_use& rec, int64_t address, int kind, bool da, bool hp);
    void recordKind(uint32_t shift, int kind);
    // A register operand as parse_register_info reads it.
    struct RegOperand {
        int scale = 0;
        int64_t address = 0;
        bool hp = false;
        int kind = -1;
    };
    RegOperand parseRegOperand(std::string& v);
    RegOperand parseRegOperand(std::string& v, uint32_t kindShift);
    bool setBitFieldImmediate(const std::string& op, const std::string& v, const char* prefix, int bits,
                              const char* flagField, const char* srcField, const char* error, UINT128& w);
    void writeSourceAddress(const std::string& op, const char* srcField, RegOperand r, operand_use& rec, bool da,
                            UINT128& w);
    uint64_t wordRepeatH(const UINT128& w) const;

    // ---- Combining ----
    bool has_data_ifwd(size_t i) const;
    bool has_data_sfwd(size_t i) const;
    static bool be_data_sfwd(int kind) { return kind >= 10 && kind <= 13; }
    int interrupt_invalid_combine(const std::string& text, uint32_t code, size_t i, bool three);
    int parse_NoCombine(size_t i);
    int parse_InternalCombine(size_t i);
    int parse_StaticCombine(size_t i);
    int parse_PostCombine(size_t i);
    bool checkCBRangIncombine(size_t i, int code);
    void pack_instr_combine(size_t i, int code);
    void log_m_vInstrState();
    int staticPairCheck(size_t i, bool bypassed);
    int check_staticCMB_PreALU_AddALU(size_t i, bool b);
    int check_staticCMB_PreALU_MadALU(size_t i, bool b);
    int check_staticCMB_PreALU_FMT(size_t i, bool b);
    int check_staticCMB_NormALU_FMT(size_t i, bool b);
    int check_staticCMB_PreALU_Ext3(size_t i, bool b);
    int check_staticCMB_NormALU_Ext3(size_t i, bool b);
    int check_StaticCMB_FMT_Ext3(size_t i, bool b);
    int check_StaticCMB_Ext3_Sel(size_t i, bool b);
    int check_StaticCMB_Bypass_Lgc(size_t i, bool b);
    int check_staticCMB_PreALU_Branch(size_t i, bool b);
    int check_staticCMB_NormALU_Branch(size_t i, bool b);
    int check_StaticCMB_FMT_Branch(size_t i, bool b);
    int check_StaticCMB_Ext3_Branch(size_t i, bool b);
    int check_StaticCMB_Eudp_MOV(size_t i, bool b);
    int check_StaticCMB_Eudp_CHECK(size_t i, bool b);
    int check_PostCMB_ALU(size_t i, bool b);
    int check_PostCMB_Ext3(size_t i, bool b);
    static bool check_valid_post_comb(const UINT128& w);
    int kindOf(size_t i, int operand) const;  // 0 dst, 1 src2, 2 src1, 3 src0

    // ---- Dependency delays ----
    void InitDECContext();
    uint32_t getBasicBlockIndexRange(size_t i, size_t& first, size_t& last) const;
    void updateBasicBlock(uint32_t b, const std::vector<uint32_t>& front, const std::vector<uint32_t>& back);
    void MergeBasicBlock(size_t i);
    void CheckBasicBlock();
    int calculateDelayIssue(size_t a);
    int checkDECReg(size_t a, int slot);
    int checkCombineType(size_t i) const;
    uint64_t getOpcodeForDECUse(const UINT128& w, int pos) const;
    int getDoubleInstrSIMD(const UINT128& w, int pos) const;
    int64_t getInterCombineIssueTime(size_t i, int pos) const;
    int64_t getMIIssueTime(size_t i) const;
    int getRegReadWriteMode(const SINGLE_INSTR_INFO& x, size_t i, bool write, int pos, int slot) const;
    int getSubNum(int mode) const;
    bool isRegHazard(const SINGLE_INSTR_INFO& c, int slot, int64_t r, const SINGLE_INSTR_INFO& p,
                     int64_t& distance) const;
    int64_t getGapIssue(int64_t a, int64_t b, int64_t c, int64_t d, const SINGLE_INSTR_INFO& p, int m) const;
    bool checkLPCUpdate(const SINGLE_INSTR_INFO& c, int slot, int64_t r, const SINGLE_INSTR_INFO& p,
                        int64_t& wait) const;
    int checkCRFDelayIssue(size_t a, int slot);
    int64_t getFinalDelayIssue(size_t a, int slot, int64_t v, bool indexRead);
    bool fullFlag(const SINGLE_INSTR_INFO& x) const;
    bool consumerWord(size_t a, size_t& c, int& pos) const;
    bool deailMismatch(const SINGLE_INSTR_INFO& x) const;

    std::map<uint32_t, std::vector<uint32_t>> blocks_;

    // Current instruction while its line is parsed.
    SINGLE_INSTR_INFO curInfo_{};
    std::map<uint64_t, uint64_t> modifiers_;

private:
    const char* src_ = "";
    const char* srcEnd_ = src_;
    size_t pos_ = 0;
    size_t lineCachePos_ = 0;
    int32_t lineCacheCount_ = 0;
    int32_t curLine_ = 0;
    std::map<std::string, uint64_t> labels_;
    std::vector<int32_t> labelPositions_;
};

}  // namespace oclasm

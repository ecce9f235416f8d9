// The dependency-delay pass: the kernel is cut into basic blocks, and every
// instruction that sets no DEC itself gets DEC = 1 when the registers it reads
// are ready, keeps its DEC when it must wait one cycle, and is reported when it
// must wait longer (the assembler never inserts a NOP itself).
#include <algorithm>

#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

constexpr EuField kBrOpcode = euField("BR_OPCODE");
constexpr EuField kBrDs5 = euField("BR_DS5");
constexpr EuField kBrImm = euField("BR_IMM");

bool isScalar(int k) { return k % 16 == 3 || k % 16 == 4 || k % 16 == 7; }
bool isSRFIndex(int k) { return k > 18 && isScalar(k); }

const operand_use& slotOperand(const SINGLE_INSTR_INFO& x, int slot) {
    switch (slot) {
    case 0: return x.src0;
    case 1: return x.src1;
    case 2: return x.src2;
    default: return x.index_dst;
    }
}

}  // namespace

int CASMParser::do_DEC_Insert() {
    InitDECContext();
    CheckBasicBlock();
    blocks_.clear();
    return 1;
}

uint32_t CASMParser::getBasicBlockIndexRange(size_t i, size_t& first, size_t& last) const {
    size_t s = 0;
    for (const auto& [number, list] : blocks_) {
        if (i >= s && i < s + list.size()) {
            first = s;
            last = s + list.size() - 1;
            return number;
        }
        s += list.size();
    }
    return 0xFFFFFFFFu;
}

void CASMParser::updateBasicBlock(uint32_t b, const std::vector<uint32_t>& front, const std::vector<uint32_t>& back) {
    std::map<uint32_t, std::vector<uint32_t>> out;
    for (auto& [number, list] : blocks_) {
        if (number < b)
            out[number] = list;
        else if (number > b)
            out[number + 1] = list;
    }
    out[b] = front;
    out[b + 1] = back;
    blocks_.swap(out);
}

void CASMParser::MergeBasicBlock(size_t i) {
    size_t first, last;
    uint32_t b = getBasicBlockIndexRange(i, first, last);
    if (b == 0xFFFFFFFFu || b == 0) return;
    std::map<uint32_t, std::vector<uint32_t>> out;
    for (auto& [number, list] : blocks_) {
        if (number + 1 < b)
            out[number] = list;
        else if (number > b)
            out[number - 1] = list;
    }
    std::vector<uint32_t> joined;
    for (uint32_t k = blocks_[b - 1].front(); k <= uint32_t(last); ++k) joined.push_back(k);
    out[b - 1] = joined;
    blocks_.swap(out);
}

void CASMParser::InitDECContext() {
    if (simdWidth != 32 && simdWidth != 64) simdWidth = 32;
    blocks_.clear();
    const size_t n = words.size();
    std::map<uint32_t, int64_t> targets;
    std::vector<uint32_t> cur;
    uint32_t count = 0;
    size_t j = 0;
    while (j < n) {
        const UINT128& w = words[j];
        if (be_branch_V7Q(w) && getField(w, kBrOpcode) >= 4) {
            cur.push_back(uint32_t(j++));
            continue;
        }
        if (be_branch_V7Q(w)) {
            uint64_t ds = getField(w, kBrDs5);
            int64_t off = int16_t(uint16_t(getField(w, kBrImm) & 0xFFFF));
            int64_t target = int64_t(j) + off;
            size_t e = j;
            if (j + 1 < n && words[j + 1].empty()) {
                cur.push_back(uint32_t(j));
                e = j + 1;
            }
            // The offset counts packed words; convert it into an instruction index.
            if (off < 0) {
                for (size_t k = j; k-- > 0 && off != 0;) {
                    if (words[k].empty())
                        --target;
                    else
                        ++off;
                }
            } else {
                for (size_t k = e; k < n; ++k) {
                    if (words[k].empty())
                        ++target;
                    else
                        --off;
                    if (off == 0) break;
                }
            }
            targets.emplace(count, target);
            for (size_t k = e; k <= e + ds && k < n; ++k) cur.push_back(uint32_t(k));
            blocks_[count++] = cur;
            cur.clear();
            j = e + ds + 1;
            continue;
        }
        cur.push_back(uint32_t(j));
        ++j;
        if (be_jump_V7Q(w)) {
            blocks_[count++] = cur;
            cur.clear();
        }
    }
    if (!cur.empty()) blocks_[count] = cur;

    // A target outside the kernel (a label of another kernel) splits nothing.
    for (const auto& [block, target] : targets) {
        if (target < 0 || size_t(target) >= n) continue;
        size_t first, last;
        uint32_t b = getBasicBlockIndexRange(size_t(target), first, last);
        if (b == 0xFFFFFFFFu || size_t(target) == first) continue;
        std::vector<uint32_t> front, back;
        for (size_t k = first; k < size_t(target); ++k) front.push_back(uint32_t(k));
        for (size_t k = size_t(target); k <= last; ++k) back.push_back(uint32_t(k));
        updateBasicBlock(b, front, back);
    }

    // Only boundaries at label positions stay.
    std::vector<size_t> merge;
    const std::vector<int32_t>& labels = labelPositions();
    for (const auto& [number, list] : blocks_) {
        uint32_t first = list.front();
        if (first != 0 && std::find(labels.begin(), labels.end(), int32_t(first)) == labels.end())
            merge.push_back(first);
    }
    for (size_t i : merge) MergeBasicBlock(i);
}

void CASMParser::CheckBasicBlock() {
    std::vector<uint32_t> order;
    for (const auto& [number, list] : blocks_) order.insert(order.end(), list.begin(), list.end());
    for (uint32_t a : order) {
        if (a >= words.size() || infos[a].dec_given || words[a].empty()) continue;
        int c = calculateDelayIssue(a);
        if (c == 0) {
            SET_VALUE_V7Q(1, words[a], 61, 3);
        } else if (c >= 2) {
            traceLog << "##DEC_Err_Log: Please insert NOP for Instruction.\n";
            print_err(136, int64_t(a));
        }
    }
}

bool CASMParser::deailMismatch(const SINGLE_INSTR_INFO& x) const {
    return x.deali && ((simdWidth == 64 && x.sub_sel != 228) || (simdWidth == 32 && x.sub_sel % 16 != 4));
}

int CASMParser::checkDECReg(size_t a, int slot) {
    const SINGLE_INSTR_INFO& x = infos[a];
    if (slot == 3) {
        if (x.dst.kind == 19 || x.dst.kind == 20) return 2;
        return checkCRFDelayIssue(a, 3);
    }
    const operand_use& o = slotOperand(x, slot);
    int k = int(o.kind);
    if (isScalar(k)) return (o.address == 222 || o.address == 223) ? 0 : 2;
    if (k == 1 || k == 21) return deailMismatch(x) ? 4 : checkCRFDelayIssue(a, slot);
    if (k == 17 || k == 33) return checkCRFDelayIssue(a, slot);
    return 0;
}

int CASMParser::calculateDelayIssue(size_t a) {
    const size_t n = words.size();
    int t = checkCombineType(a);
    auto waitFor = [&](size_t k, int slot, bool indexRead) -> int {
        int v = checkDECReg(k, slot);
        return v == 0 ? 0 : int(getFinalDelayIssue(k, slot, v, indexRead));
    };
    auto sources = [&](size_t k, int64_t best, bool loop) {
        const SINGLE_INSTR_INFO& x = infos[k];
        if (loop && x.lpc_update && x.lp_op == 1) best = std::max<int64_t>(best, getFinalDelayIssue(k, 4, 2, false));
        for (int slot = 0; slot < 3; ++slot) {
            if (!slotOperand(x, slot).present) continue;
            int v = checkDECReg(k, slot);
            if (v != 0) best = std::max<int64_t>(best, getFinalDelayIssue(k, slot, v, false));
        }
        return best;
    };
    if (t == 0) {
        if (be_uav_V7Q(words[a]) || be_post_smp_V7Q(words[a])) return 0;
        for (int slot = 0; slot < 4; ++slot) {
            const operand_use& o = slotOperand(infos[a], slot);
            if (o.present && isSRFIndex(int(o.kind))) return waitFor(a, slot, false);
        }
        for (int slot = 0; slot < 4; ++slot) {
            const operand_use& o = slotOperand(infos[a], slot);
            if (o.present && o.kind > 16 && o.kind % 16 == 1) return waitFor(a, slot, false);
        }
        return int(sources(a, 0, true));
    }
    if (t == 1) {
        size_t members = std::min<size_t>(2, n - a);
        for (size_t m = 0; m < members; ++m)
            for (int slot = 0; slot < 4; ++slot) {
                const operand_use& o = slotOperand(infos[a + m], slot);
                if (o.present && isSRFIndex(int(o.kind))) return waitFor(a + m, slot, true);
            }
        for (size_t m = 0; m < members; ++m)
            for (int slot = 0; slot < 3; ++slot) {
                const operand_use& o = slotOperand(infos[a + m], slot);
                if (o.present && o.kind > 16 && o.kind % 16 == 1) return waitFor(a + m, slot, true);
            }
        int64_t best = 0;
        for (size_t m = 0; m < members; ++m) best = sources(a + m, best, m == 1);
        return int(best);
    }
    if (t == 2 || t == 3) {
        size_t members = std::min<size_t>(t == 3 ? 3 : 2, n - a);
        for (size_t m = 0; m < members; ++m) {
            const SINGLE_INSTR_INFO& x = infos[a + m];
            for (int slot = 0; slot < 3; ++slot) {
                uint32_t k = slotOperand(x, slot).kind;
                if (k == 19 || k == 20 || k == 35 || k == 36) return waitFor(a + m, slot, true);
            }
            if (x.dst.present && (x.dst.kind == 19 || x.dst.kind == 20)) return waitFor(a + m, 3, false);
        }
        for (size_t m = 0; m < members; ++m) {
            const SINGLE_INSTR_INFO& x = infos[a + m];
            for (int slot = 0; slot < 3; ++slot) {
                const operand_use& o = slotOperand(x, slot);
                if (o.present && (o.kind == 17 || o.kind == 33)) return waitFor(a + m, slot, true);
            }
            if (x.dst.present && x.dst.kind == 17) return waitFor(a + m, 3, true);
        }
        int64_t best = 0;
        bool skipSecond = be_uav_V7Q(words[a]) || be_post_smp_V7Q(words[a]);
        for (size_t m = 0; m < members; ++m) {
            if (m == 1 && skipSecond) continue;
            best = sources(a + m, best, true);
        }
        return int(best);
    }
    return 0;
}

}  // namespace oclasm

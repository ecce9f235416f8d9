// The timing model behind the delay pass: issue times of words, register
// read/write modes, the CRF read-after-write latency table and the overlap of
// the registers a producer writes with those a consumer reads.
#include <algorithm>

#include "oclasm/asm_parser.h"

namespace oclasm {

namespace {

constexpr EuField kCm = euField("CM");
constexpr EuField kDec = euField("DEC");

// Issue cycles a consumer waits after a producer, by the producer's write mode
// (row) and the consumer's read mode (column); 0 marks a pair the hardware
// cannot run.
constexpr uint32_t CRF_RAW_DelayIssueCycle[7][7] = {
    {2, 3, 2, 0, 3, 0, 0}, {3, 2, 3, 0, 2, 0, 0}, {2, 3, 2, 0, 3, 0, 0}, {0, 0, 0, 1, 0, 0, 1},
    {3, 2, 3, 0, 1, 0, 0}, {0, 0, 0, 3, 0, 0, 3}, {0, 0, 0, 1, 0, 0, 1},
};

bool isScalar(int k) { return k % 16 == 3 || k % 16 == 4 || k % 16 == 7; }
bool isSRFIndex(int k) { return k > 18 && isScalar(k); }
bool isIndex(int k) { return (k > 16 && k % 16 == 1) || isSRFIndex(k); }
bool isRegTypeSame(int a, int b) {
    return (a % 16 == 1 && b == 1) || (a == 21 && b == 21) || (isScalar(a) && isScalar(b) && !isSRFIndex(b));
}
int64_t rpt(const SINGLE_INSTR_INFO& x) { return x.repeat & 3; }
bool full(const operand_use& o) { return o.present && !o.hp; }
bool loopWriter(const SINGLE_INSTR_INFO& x) { return x.lpc_update && x.lp_op == 1; }

const operand_use kNoOperand{};

// The operand of a slot; the loop-counter slot 4 has no descriptor.
const operand_use& slotOperand(const SINGLE_INSTR_INFO& x, int slot) {
    switch (slot) {
    case 0: return x.src0;
    case 1: return x.src1;
    case 2: return x.src2;
    case 3: return x.index_dst;
    default: return kNoOperand;
    }
}

}  // namespace

int CASMParser::checkCombineType(size_t i) const {
    if (majorL(words[i]) == 0 || majorH(words[i]) == 0) return 0;
    if (!infos[i].cm_given) return 1;
    return infos[i].pm_given ? 3 : 2;
}

bool CASMParser::fullFlag(const SINGLE_INSTR_INFO& x) const {
    return simdWidth == 64 && (full(x.dst) || full(x.src0) || full(x.src1) || full(x.src2));
}

bool CASMParser::consumerWord(size_t a, size_t& c, int& pos) const {
    c = a;
    pos = 0;
    if (!words[a].empty()) return true;
    if (a >= 1) {
        c = a - 1;
        pos = 1;
        if (words[c].empty() && a >= 2) {
            c = a - 2;
            pos = 2;
        }
    }
    return !words[c].empty();
}

uint64_t CASMParser::getOpcodeForDECUse(const UINT128& w, int pos) const {
    uint64_t l = majorL(w);
    uint64_t h = majorH(w);
    UINT128 upperAsLow;
    upperAsLow.low = w.high;
    if (getField(w, kCm)) {
        if (pos == 1) return be_post_instr_V7Q(w.high) ? h : majorL(upperAsLow);
        return l;
    }
    if (w.low != 0 && h == 0) return pos == 1 ? 0 : l;
    if (w.high != 0 && l == 0) return pos == 0 ? 0 : h;
    return pos == 1 ? majorL(upperAsLow) : l;
}

int CASMParser::getDoubleInstrSIMD(const UINT128& w, int pos) const {
    uint64_t o = getOpcodeForDECUse(w, pos);
    if (o == 10 || o == 31) return 4;
    switch (o) {
    case 9:
    case 12:
    case 13:
    case 14:
    case 15:
    case 40:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63: return 8;
    default: return 0;
    }
}

int64_t CASMParser::getInterCombineIssueTime(size_t i, int pos) const {
    if (i + size_t(pos) >= infos.size()) return 0;
    const SINGLE_INSTR_INFO& x = infos[i + size_t(pos)];
    int64_t o = rpt(x) + 1;
    if (x.two_dst && !x.double_dst) return simdWidth == 32 ? 3 * o : (x.dst.hp ? o : 6 * o);
    int64_t t = fullFlag(x) ? 2 * o : o;
    if (!x.double_dst) return t;
    int g = getDoubleInstrSIMD(words[i], pos);
    if (simdWidth == 32) return g == 8 ? 2 * t : g == 4 ? 24 * t : t;
    return g == 8 ? 4 * t : g == 4 ? 48 * t : t;
}

int64_t CASMParser::getMIIssueTime(size_t i) const {
    const SINGLE_INSTR_INFO& x = infos[i];
    const UINT128& w = words[i];
    int64_t f = rpt(x) + 1;
    if (isIndex(int(x.src0.kind)) || isIndex(int(x.src1.kind)) || isIndex(int(x.src2.kind)) ||
        isIndex(int(x.index_dst.kind)))
        return 4;
    if (w.empty()) return 0;
    switch (checkCombineType(i)) {
    case 0:
        if (be_nop_V7Q(w)) return f;
        if (be_uav_V7Q(w) || be_post_smp_V7Q(w) || be_sm_rd_V7Q(w) || be_thc_V7Q(w)) return 1;
        if (be_sm_wr_V7Q(w)) f = int64_t(GET_VALUE_V7Q(w, 116, 2)) + 2;
        if (be_sm_redu_V7Q(w)) f = GET_VALUE_V7Q(w, 24, 4) == 9 ? 3 : 2;
        if (x.two_dst && !x.double_dst) return simdWidth == 32 ? 3 * f : (x.dst.hp ? f : 6 * f);
        break;
    case 1: return getInterCombineIssueTime(i, 0) + getInterCombineIssueTime(i, 1);
    case 2:
    case 3:
        if (be_sm_wr_V7Q(w)) f = std::max<int64_t>(f, int64_t(GET_VALUE_V7Q(w, 116, 2)) + 2);
        if (x.two_dst && !x.double_dst) return x.dst.hp ? f : 3 * f;
        break;
    default: f = 0; break;
    }
    if (fullFlag(x)) f *= 2;
    if (!x.double_dst) return f;
    int g = getDoubleInstrSIMD(w, 0);
    if (simdWidth == 32) return g == 8 ? 2 * f : g == 4 ? 24 * f : f;
    return g == 8 ? 4 * f : g == 4 ? 48 * f : f;
}

int CASMParser::getRegReadWriteMode(const SINGLE_INSTR_INFO& x, size_t i, bool write, int pos, int slot) const {
    const UINT128& w = words[i];
    uint64_t d = getOpcodeForDECUse(w, pos);
    bool mixed = false;
    if (simdWidth == 64) {
        mixed = fullFlag(x);
        int ct = checkCombineType(i);
        if ((ct == 2 || ct == 3) && d != 900 && !be_post_smp_V7Q(w) && !be_uav_V7Q(w)) {
            size_t other = pos == 0 ? i + 1 : i;
            if (other < infos.size()) {
                const SINGLE_INSTR_INFO& y = infos[other];
                mixed = mixed || full(y.dst) || full(y.src0) || full(y.src1) || full(y.src2);
            }
        }
    }
    if (write) {
        if (!x.dst.hp) {
            if (!x.double_dst) return 4;
            if (d == 10 || d == 31) return 0;
            if (d == 15 || d == 59 || d == 62) return 1;
            return 2;
        }
        if (simdWidth == 32 && x.dst.kind == LINK_REGISTER) return 4;
        if (x.two_dst && (d == 16 || d == 18 || d == 64)) return 5;
        return mixed ? 3 : 6;
    }
    const operand_use& o = slotOperand(x, slot);
    if (o.present && isIndex(int(o.kind))) return o.hp ? 6 : 4;
    if (!o.hp) {
        if (!x.double_dst) return 4;
        if (d == 10 || d == 31) return 0;
        if (d == 60 || d == 63) return 1;
        return 2;
    }
    if (simdWidth == 32 && o.kind == LINK_REGISTER) return 4;
    return (x.acc || mixed || d == 16 || d == 64) ? 3 : 6;
}

int CASMParser::getSubNum(int mode) const {
    static const int kSimd32[7] = {4, 2, 2, 0, 1, 0, 0};
    static const int kSimd64[7] = {8, 4, 4, 2, 2, 2, 1};
    if (mode < 0 || mode > 6) return 0;
    return simdWidth == 64 ? kSimd64[mode] : kSimd32[mode];
}

bool CASMParser::isRegHazard(const SINGLE_INSTR_INFO& c, int slot, int64_t r, const SINGLE_INSTR_INFO& p,
                             int64_t& distance) const {
    const operand_use& s = slotOperand(c, slot);
    const operand_use& pd = p.dst;
    if ((slot < 3 && !s.present) || !pd.present) return false;
    if (loopWriter(c) && (pd.kind == 3 || pd.kind == 4 || p.lp_op != 0)) {
        distance = 0;
        return true;
    }
    if (slot > 3) return false;  // the loop-counter case has no register range
    int sk = int(s.kind);
    int pk = int(pd.kind);
    int64_t pr = rpt(p);
    if ((sk == 3 || sk == 4) && (pk == 3 || pk == 4) && s.hp != pd.hp) {
        int64_t pp = int64_t(pd.address) - 224;
        int64_t q = int64_t(s.address) - 224;
        if (!s.hp) {  // consumer full, producer half registers [pp, pp + rpt]
            if (c.special_mov == 1) {
                if (2 * q <= pp + pr && 2 * q + 3 >= pp) {
                    distance = std::max<int64_t>(0, (pp + pr) - (2 * q + 3));
                    return true;
                }
            } else if (2 * (q + r) >= pp && 2 * (q + r) <= pp + pr) {
                distance = pp + pr - 2 * (q + r);
                return true;
            }
        } else {  // consumer half, producer full registers [2pp, 2(pp + rpt) + 1]
            int64_t lo = 2 * pp;
            int64_t hi = 2 * (pp + pr) + 1;
            if (c.special_mov == 1) {
                if (q <= hi && q + 3 + 4 * r >= lo) {
                    distance = std::max<int64_t>(0, (hi - (q + 3 + 4 * r)) / 2);
                    return true;
                }
            } else if (q + r >= lo && q + r <= hi) {
                distance = q + r == hi ? 0 : (hi - 1 - (q + r)) / 2;
                return true;
            }
        }
        if (slot < 3) return false;
    }
    if (slot == 3) {
        if (c.dst.hp != pd.hp || pk == 17 || pk == 19 || pk == 20 || pk == 21) return false;
    } else if (!isRegTypeSame(sk, pk) || s.hp != pd.hp) {
        return false;
    }
    int64_t g, h;
    bool indexSlot = slot < 3 && isIndex(sk);
    if (indexSlot) {
        g = h = s.address;
    } else if (slot == 3) {
        g = h = c.dst.address;
    } else if (c.special_mov == 1) {
        g = s.address;
        h = g + (s.hp ? 3 + 4 * r : 1 + 2 * r);
    } else {
        g = int64_t(s.address) + r + ((c.double_dst && c.dp_fmt != 1) ? 2 * r : 0);
        h = 0;
    }
    int64_t o = pd.address;
    int64_t R;
    if (!p.double_dst) {
        if (p.two_dst)
            R = o + 1 + (p.acc ? 0 : 2 * pr);
        else if (p.acc)
            R = o;
        else if (p.special_mov == 2)
            R = o + 3 + 4 * pr;
        else
            R = o + pr;
    } else {
        if (p.two_dst)
            R = o + 1 + 2 * pr;
        else if (p.dcmp || p.dp_fmt != 0)
            R = o + pr;
        else
            R = o + 2 + 3 * pr;
    }
    if (p.double_dst && !p.dcmp && p.dp_fmt != 2) {
        if (o <= g && g <= R) {
            distance = (R - g) / 2;
            return true;
        }
        return false;
    }
    if (c.double_dst && c.dp_fmt != 1) {
        int64_t u = indexSlot ? h : g + 1;
        if (!((o <= g && g <= R) || (o <= u && u <= R))) return false;
        distance = R <= u ? 0 : R - g - 1;
        return true;
    }
    if (p.special_mov == 2) {
        distance = 0;
        return true;
    }
    if (c.special_mov == 1) {
        distance = R >= h ? R - h : 0;
        return true;
    }
    if (g < o || g > R) return false;
    distance = R - g;
    if (p.two_dst && p.dst.hp && !p.frexp) distance /= 2;
    return true;
}

int64_t CASMParser::getGapIssue(int64_t a, int64_t b, int64_t c, int64_t d, const SINGLE_INSTR_INFO& p, int m) const {
    int64_t step = m == 0 ? 6 : (m == 4 && p.two_dst && !p.double_dst) ? 3 : 1;
    int64_t n = rpt(p) + 1;
    if ((p.two_dst && !p.double_dst) || (p.double_dst && !p.two_dst && !p.dcmp)) n *= 2;
    int64_t k;
    if (a == b) {
        k = a - c - 1;
    } else if (a > b) {
        int64_t q = b == 0 ? 0 : a / b;
        k = a - q * (c + 1);
    } else {
        int64_t q = a == 0 ? 0 : b / a;
        k = a - 1 - (q == 0 ? 0 : c / q);
    }
    return int64_t(int32_t(uint32_t(uint64_t(step * (d + n * k)))));
}

bool CASMParser::checkLPCUpdate(const SINGLE_INSTR_INFO& c, int slot, int64_t r, const SINGLE_INSTR_INFO& p,
                                int64_t& wait) const {
    uint32_t u = p.lp_op;
    if (u == 3) return true;
    if (u != 1 && u != 2) return false;
    int64_t x = p.src0.address;
    int64_t y = p.src0.da ? x : x + rpt(p);
    int64_t z = int64_t(slotOperand(c, slot).address) + r;
    if (x <= z && z <= y) {
        wait += z - y;
        return true;
    }
    return false;
}

int CASMParser::checkCRFDelayIssue(size_t a, int slot) {
    size_t first, last, c;
    int pos;
    if (getBasicBlockIndexRange(a, first, last) == 0xFFFFFFFFu || !consumerWord(a, c, pos)) return 0;
    const SINGLE_INSTR_INFO& C = infos[a];
    const size_t n = words.size();
    int b = slot == 3 ? getRegReadWriteMode(C, c, true, pos, 0) : getRegReadWriteMode(C, c, false, pos, slot);
    int64_t reps = (slot < 3 && !slotOperand(C, slot).da) ? rpt(C) : 0;
    int t = checkCombineType(c);
    const SINGLE_INSTR_INFO& flags = (t >= 2 || (t == 1 && a == c + 1)) ? infos[c] : C;
    int64_t d = b == 0 ? 6 : (b == 4 && flags.two_dst && !flags.double_dst) ? 3 : 1;
    int best = 0;
    for (int64_t r = 0; r <= reps; ++r) {
        int64_t e = r * d;
        if (t == 1 && a == c + 1) e += getInterCombineIssueTime(c, 0);
        for (size_t g = c; g-- > first;) {
            if (e > 2) break;
            if (words[g].empty()) continue;
            int64_t dist;
            auto producer = [&](size_t k) {
                return k < n && infos[k].dst.present && (infos[k].dst.kind == 1 || infos[k].dst.kind == 21) &&
                       isRegHazard(C, slot, r, infos[k], dist);
            };
            int m = checkCombineType(g);
            size_t pIndex = SIZE_MAX;
            int pPos = 0;
            bool postTest = false;
            bool reduAdjust = false;
            if (m == 2) {
                uint64_t hc = majorH(words[g]);
                if ((hc == 83 || hc == 97) && g + 1 < n && isRegHazard(C, slot, r, infos[g + 1], dist)) return 3;
                if (producer(g + 1)) pIndex = g + 1, pPos = 1, postTest = true;
            } else if (m == 3) {
                if (g + 2 < n && isRegHazard(C, slot, r, infos[g + 2], dist)) return 3;
                if (producer(g + 1)) pIndex = g + 1, pPos = 1, postTest = true;
            } else if (m == 1) {
                if (producer(g + 1)) pIndex = g + 1, pPos = 1;
            } else if (m == 0) {
                if (producer(g)) pIndex = g, pPos = 0, postTest = true, reduAdjust = true;
            }
            if (pIndex == SIZE_MAX && m != 0 && producer(g)) pIndex = g, pPos = 0;
            if (pIndex == SIZE_MAX) {
                e += getMIIssueTime(g);
                continue;
            }
            const UINT128& pw = words[g];
            if (postTest && (be_post_ild_V7Q(pw) || be_post_sfu_V7Q(pw) || be_post_smp_V7Q(pw) || be_uav_V7Q(pw) ||
                             be_sm_rw_V7Q(pw) || be_post_redu_V7Q(pw)))
                break;
            int l = getRegReadWriteMode(infos[pIndex], g, true, pPos, 0);
            if (slot == 1 && getOpcodeForDECUse(words[c], pPos) == 40) b = 1;
            int64_t h = CRF_RAW_DelayIssueCycle[l][b];
            if (h == 0) {
                traceLog << "##DEC_Err_Log: illegal CRF read/write mode.\n";
                print_err(108, int64_t(a));
                break;
            }
            if (reduAdjust && be_sm_redu_V7Q(words[c])) {
                h -= slot;
                if (h <= 0) break;
            }
            if (e < h) {
                if (h == 3) return 3;
                best = std::max(best, int(h));
            }
            break;
        }
    }
    return best;
}

int64_t CASMParser::getFinalDelayIssue(size_t a, int slot, int64_t v, bool indexRead) {
    size_t first, last, c;
    int pos;
    if (getBasicBlockIndexRange(a, first, last) == 0xFFFFFFFFu || !consumerWord(a, c, pos)) return 0;
    const SINGLE_INSTR_INFO& C = infos[a];
    const size_t n = words.size();
    const operand_use& so = slotOperand(C, slot);
    int kind = int(so.kind);
    int64_t reps = (slot == 4 || so.da) ? 0 : rpt(C);
    int e = slot == 4 ? 0 : getRegReadWriteMode(C, c, false, pos, slot);
    int t = checkCombineType(c);
    int subs = getSubNum(e);
    int64_t step = e == 0 ? 6 : (e == 4 && C.two_dst && !C.double_dst) ? 3 : 1;
    // The second instruction of a combination led by an accumulator ALU starts
    // after the accumulator's repetitions; each of its own repetitions is still
    // examined once.
    int64_t accLead = (t >= 2 && pos == 1 && a >= 1 && be_ACC_ALU_V7Q(words[c])) ? rpt(infos[a - 1]) : 0;
    int64_t acc = 0;
    int64_t result = v;
    for (int s = 0; s < subs; ++s) {
        for (int64_t r = 0; r <= reps; ++r) {
            result = v;
            if (!(indexRead || isIndex(kind))) {
                if (t == 1 && a == c + 1)
                    result -= getInterCombineIssueTime(c, 0) + step * (r + acc);
                else if (t >= 2)
                    result -= step * (r + accLead + acc);
                else
                    result -= step * (r + acc);
            }
            bool repetitionDone = false;
            for (size_t i = c; i-- > first && result > 0 && !repetitionDone;) {
                if (words[i].empty()) continue;
                int64_t it = getMIIssueTime(i);
                int pt = checkCombineType(i);
                bool ret = false;
                int64_t out = 0;
                auto examine = [&](size_t pi, int ppos) {
                    if (ret || pi >= n) return;
                    const SINGLE_INSTR_INFO& P = infos[pi];
                    int64_t dist = 0;
                    if (kind == LPC_REGISTER && P.lp_op != 0 && checkLPCUpdate(C, slot, r, P, result)) {
                        ret = true, out = std::max<int64_t>(result, 0);
                        return;
                    }
                    if (pt == 0 && loopWriter(C) && isRegHazard(C, slot, r, P, dist)) {
                        ret = true, out = std::max<int64_t>(result - dist, 0);
                        return;
                    }
                    if (P.dst.present && isRegHazard(C, slot, r, P, dist)) {
                        bool plain = kind == 3 || kind == 4 || kind == 7 || kind == 19 || kind == 20 || kind == 35 ||
                                     kind == 36 || deailMismatch(C) ||
                                     (pt == 0 && slot == 3 && (C.dst.kind == 19 || C.dst.kind == 20));
                        if (plain) {
                            ret = true, out = std::max<int64_t>(result - dist, 0);
                            return;
                        }
                        int m = getRegReadWriteMode(P, i, true, ppos, 0);
                        int64_t gap = getGapIssue(getSubNum(m), subs, s, dist, P, m);
                        if (pt >= 2) {
                            result -= gap;
                            if (be_sm_wr_V7Q(words[i])) {
                                int64_t w = int64_t(GET_VALUE_V7Q(words[i], 116, 2));
                                int64_t nn = rpt(C) + 1;
                                if (nn < w + 2) result += nn - w - 2;
                            }
                            ret = true, out = std::max<int64_t>(result, 0);
                        } else {
                            ret = true, out = std::max<int64_t>(result - gap, 0);
                        }
                    }
                };
                if (pt == 0) {
                    examine(i, 0);
                    if (ret) return out;
                    result -= it;
                } else if (pt == 1) {
                    examine(i + 1, 1);
                    if (ret) return out;
                    result -= getInterCombineIssueTime(i, 1);
                    if (result <= 0) {
                        repetitionDone = true;
                        break;
                    }
                    examine(i, 0);
                    if (ret) return out;
                    result -= getInterCombineIssueTime(i, 0);
                } else if (pt <= 3) {
                    examine(i, 0);
                    examine(i + 1, 1);
                    if (pt == 3) examine(i + 2, 2);
                    if (ret) return out;
                    result -= it;
                }
                if (getField(words[i], kDec) == 0) result -= 1;
            }
            result = 0;
        }
        acc += reps + 1;
    }
    return std::max<int64_t>(result, 0);
}

}  // namespace oclasm

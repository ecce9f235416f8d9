// Waits for long-latency operations, block by block. A producer whose result
// (or source registers) another instruction depends on carries a completion
// tag (GE for results, SRE for sources); the first instruction that must not
// run before it completes gets a CHECK for its unit in front, in its own word
// where the word has room. Which producers are tagged and which waits are
// needed follows from their completion counters (post_counters.cpp).
#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "bec/codegen/post_pass.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kGeneralLimit = 208;
constexpr uint32_t kVoidRegister = 240;
constexpr uint32_t kIntegerForward = 246;

bool isGeneral(const PostOperand& o) { return o.bank == 0 && o.reg < kGeneralLimit && o.count > 0; }
bool isLsUnit(uint32_t op) { return postInRange(op, EU_LDU, EU_GM_FLUSH); }

bool readsGeneral(const PostInstr& in) {
    for (const PostOperand& s : in.src)
        if (isGeneral(s)) return true;
    return false;
}

int32_t growUses(ScmDataStruct* ds, PostState* st) {
    const uint64_t capacity = uint64_t(st->useCapacityNow ? st->useCapacityNow : 1) * 2;
    if (capacity > UINT32_MAX) return SCM_E_OUTOFMEMORY;
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, capacity * sizeof(PostUse), &p))) return SCM_E_OUTOFMEMORY;
    std::memset(p, 0, capacity * sizeof(PostUse));
    if (st->uses) std::memcpy(p, st->uses, uint64_t(st->useCount) * sizeof(PostUse));
    irFree(ds->context, st->uses);
    st->uses = static_cast<PostUse*>(p);
    st->useCapacityNow = uint32_t(capacity);
    return SCM_OK;
}

void appendUse(PostState* st, PostDef& def, uint32_t index) {
    if (def.firstUse < 0) {
        def.firstUse = int32_t(index);
        return;
    }
    int32_t k = def.firstUse;
    while (st->uses[k].next >= 0) k = st->uses[k].next;
    st->uses[k].next = int32_t(index);
}

bool sourceReads(const PostOperand& s, uint32_t reg) { return reg >= s.reg && reg < s.reg + s.count; }

// The first reader of one register written in group g, in the block.
bool findFirstUse(const PostState* st, const PostBlock& b, const PostDef& def, PostUse* use) {
    for (uint32_t h = def.group + 1; h <= b.last; ++h) {
        const PostGroup& grp = st->groups[h];
        for (uint32_t k = 0; k < grp.instrCount; ++k) {
            for (const PostOperand& s : grp.instrs[k].src) {
                if (!s.count || s.bank == 2) continue;
                const bool general = def.bank == 0 && def.reg < kGeneralLimit && sourceReads(s, def.reg);
                const bool relative = def.bank == 1 && h == def.group + 1;
                if (!general && !relative) continue;
                *use = PostUse{h, s.reg, s.bank, -1};
                return true;
            }
        }
    }
    return false;
}

int32_t findDef(const PostState* st, uint32_t reg, uint32_t bank, uint32_t group) {
    for (uint32_t i = 0; i < st->defCount; ++i)
        if (st->defs[i].reg == reg && st->defs[i].bank == bank && st->defs[i].group == group) return int32_t(i);
    return -1;
}

uint32_t earliestUse(const PostState* st, const PostBlock& b, int32_t def, uint32_t group) {
    if (def < 0) return b.last;
    const PostDef& d = st->defs[def];
    uint32_t f = b.last;
    bool found = false;
    for (int32_t u = d.firstUse; u >= 0; u = st->uses[u].next) {
        if (st->uses[u].group > group && (!found || st->uses[u].group < f)) f = st->uses[u].group;
        found = true;
    }
    // The register is written again before it is read: the producer must
    // finish before that write.
    for (uint32_t i = 0; i < st->defCount; ++i) {
        const PostDef& o = st->defs[i];
        if (o.reg == d.reg && o.bank == d.bank && o.group > group && o.group < f) f = o.group;
    }
    return f;
}

bool groupHas(const PostGroup& g, uint32_t op) {
    for (uint32_t k = 0; k < g.instrCount; ++k)
        if (g.instrs[k].op == op) return true;
    return false;
}

// The first group in (g, last] that touches the relatively addressed bank.
uint32_t findBankOneAccess(const PostState* st, uint32_t g, uint32_t last) {
    for (uint32_t h = g + 1; h <= last; ++h) {
        const PostGroup& grp = st->groups[h];
        for (uint32_t k = 0; k < grp.instrCount; ++k) {
            const PostInstr& in = grp.instrs[k];
            if (in.dst.count && in.dst.bank == 1 && in.dst.reg < kGeneralLimit) return h;
            for (const PostOperand& s : in.src)
                if (s.count && s.bank == 1 && s.reg < kGeneralLimit) return h;
        }
    }
    return last;
}

// The first group after g that overwrites what the producer still reads.
int64_t findSourceOverwrite(const PostState* st, const PostBlock& b, uint32_t g, const PostInstr& producer) {
    const bool sample = postIsSample(producer.op);
    for (uint32_t h = g + 1; h <= b.last; ++h) {
        const PostGroup& grp = st->groups[h];
        for (uint32_t k = 0; k < grp.instrCount; ++k) {
            const PostInstr& in = grp.instrs[k];
            if ((sample && postIsSample(in.op)) || (!sample && isLsUnit(in.op))) continue;
            if (in.op == EU_CHECK || in.op == EU_NOP || in.key == 0 || !in.dst.count) continue;
            if (in.dst.bank == 1 && in.dst.reg < kGeneralLimit) return h;
            if (!isGeneral(in.dst)) continue;
            for (const PostOperand& s : producer.src) {
                if (!isGeneral(s)) continue;
                const uint32_t lo = in.dst.reg, hi = in.dst.reg + in.dst.count;
                if (s.reg < hi && lo < s.reg + s.count) return h;
            }
        }
    }
    return -1;
}

// The group before which the producer in group g must have finished; -1
// when nothing in the block depends on it.
int64_t waitGroup(const PostState* st, const PostBlock& b, uint32_t g, const PostInstr& in, uint32_t type) {
    int64_t w;
    if (type <= POST_ILD) {
        uint32_t f = b.last;
        for (uint32_t c = 0; c < in.dst.count; ++c) {
            const uint32_t e = earliestUse(st, b, findDef(st, in.dst.reg + c, in.dst.bank, g), g);
            if (e < f) f = e;
        }
        w = f;
        if (g < f) {
            const uint32_t bankOne = findBankOneAccess(st, g, f);
            if (bankOne < w) w = bankOne;
        }
    } else {
        w = findSourceOverwrite(st, b, g, in);
        if (w < 0) {
            const bool store = in.op == EU_GM_ST || in.op == EU_PM_WR || in.op == EU_STU || in.op == EU_STT;
            if (type == POST_SMPSRC || (!store && !(in.dst.count && in.dst.reg == kVoidRegister))) return -1;
            w = b.last;
        }
    }
    for (int64_t h = w; h > int64_t(g); --h) {
        if (!groupHas(st->groups[h], EU_EMITMSK)) continue;
        w = h;
        break;
    }
    if (in.op == EU_ILD_SGV && type == POST_ILD) {
        for (int64_t h = g + 1; h < w; ++h) {
            const PostGroup& grp = st->groups[h];
            bool ild = false, sgv = false;
            for (uint32_t k = 0; k < grp.instrCount; ++k) {
                ild |= postInRange(grp.instrs[k].op, EU_ILD, EU_ILD_SGV);
                sgv |= grp.instrs[k].op == EU_ILD_SGV;
            }
            if (!ild) continue;
            if (!sgv) w = h;
            break;
        }
    }
    for (int64_t h = w; h > int64_t(g); --h) {
        if (!groupHas(st->groups[h], EU_JUMP)) continue;
        if (type == POST_LSSRC) return -1;
        w = h;
        break;
    }
    return w;
}

// A group whose word can take the CHECK in its high slot.
bool canCombine(const PostGroup& x) {
    const PostInstr& first = x.instrs[0];
    if (!postIsAluOp(first.op) || postInRange(first.op, EU_B, EU_IFALLI)) return false;
    if (x.instrCount == 1) return true;
    return x.instrCount == 2 && x.instrs[1].op == EU_CHECK && x.instrs[1].checkAll;
}

// The group whose word took the wait, or -1.
int64_t tryCombine(PostState* st, uint32_t o, uint32_t b, uint32_t type) {
    for (uint32_t x = o; x > b && x + 1 >= o; --x) {
        PostGroup& g = st->groups[x];
        if (x != o && g.instrs[0].repeat > 1) return -1;
        if (!canCombine(g)) continue;
        PostWaitNode* front = postFindNode(g, 1);
        if (!g.checkInGroup) {
            g.checkInGroup = 1;
            postAddWaitNode(st, x, type, 1);
            // The CHECK shares the group's word: no word is added.
            --st->addedCheckWords;
            return x;
        }
        if (front && !(front->mask & (1u << type))) {
            front->mask |= 1u << type;
            return x;
        }
        return -1;
    }
    return -1;
}

// Places one wait of `type` before group o for the tagged producer in b.
void placeWait(PostState* st, uint32_t o, uint32_t b, uint32_t type) {
    if (o > b) {
        const int64_t x = tryCombine(st, o, b, type);
        if (x >= 0) return;
    }
    PostGroup& g = st->groups[o];
    const bool readsIntegerForward = g.instrCount == 2 && [&] {
        for (const PostOperand& s : g.instrs[1].src)
            if (s.count && s.bank == 0 && s.reg == kIntegerForward) return true;
        return false;
    }();
    if (g.instrCount == 2 && g.separatePair && !readsIntegerForward && !g.checkInGroup) {
        g.checkInGroup = 1;
        g.displaceHigh = 1;
    }
    postAddWaitNode(st, o, type, 1);
}

// The producers of one type in group order with a wait point each; a type
// whose first producer needs no wait is left alone in this block (n 0).
uint32_t collectProducers(const PostState* st, const PostBlock& b, uint32_t type, PostProducer* p, PostWaitPoint* w) {
    uint32_t n = 0;
    bool first = true;
    for (uint32_t g = b.first; g <= b.last; ++g) {
        for (uint32_t k = 0; k < st->groups[g].instrCount; ++k) {
            const PostInstr& in = st->groups[g].instrs[k];
            if (postCheckType(in, type) != type) continue;
            const int64_t wait = waitGroup(st, b, g, in, type);
            if (wait < 0 && first) return 0;
            first = false;
            // A dropped producer needs neither tag nor wait.
            if (wait < 0) continue;
            p[n] = PostProducer{g, int32_t(n), -1, 0, 0, type};
            w[n] = PostWaitPoint{int32_t(wait), int32_t(n), -1, 0, type};
            ++n;
        }
    }
    return n;
}

// Tags the last producer of every run and places the needed waits.
void attachChecks(PostState* st, const PostBlock& b, const PostProducer* p, const PostWaitPoint* w, uint32_t n,
                  uint32_t type) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i].isRunEnd) st->groups[p[i].group].tagTypes |= 1u << type;
    for (uint32_t i = 0; i < n; ++i) {
        if (!w[i].needed) continue;
        const uint32_t o = uint32_t(w[i].group);
        const uint32_t v = p[w[i].producer].group;
        if (v == b.last && o == b.last) {
            postAddWaitNode(st, o, type, 0);
            continue;
        }
        uint32_t tagged = v;
        for (uint32_t k = 0; k < n; ++k) {
            if (!p[k].isRunEnd || p[k].counter != w[i].counter || p[k].group < v || p[k].group >= o) continue;
            tagged = p[k].group;
            break;
        }
        placeWait(st, o, tagged, type);
    }
}

// The waits of one check type in one block.
int32_t placeType(ScmDataStruct* ds, PostState* st, const PostBlock& b, uint32_t type) {
    uint32_t count = 0;
    for (uint32_t g = b.first; g <= b.last; ++g)
        for (uint32_t k = 0; k < st->groups[g].instrCount; ++k)
            if (postCheckType(st->groups[g].instrs[k], type) == type) ++count;
    if (count == 0) return SCM_OK;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(count) * (sizeof(PostProducer) + sizeof(PostWaitPoint)), &mem)))
        return SCM_E_OUTOFMEMORY;
    auto* producers = static_cast<PostProducer*>(mem);
    auto* waits = reinterpret_cast<PostWaitPoint*>(producers + count);
    const uint32_t n = collectProducers(st, b, type, producers, waits);
    int32_t hr = postNumberProducers(ds, producers, waits, n);
    if (!scmFailed(hr)) attachChecks(st, b, producers, waits, n, type);
    irFree(ds->context, mem);
    return hr;
}

}  // namespace

PostWaitNode* postFindNode(const PostGroup& g, uint32_t placement) {
    for (PostWaitNode* n = g.waitNodes; n; n = n->next)
        if (n->placement == placement) return n;
    return nullptr;
}

PostWaitNode* postAddWaitNode(PostState* st, uint32_t group, uint32_t type, uint32_t placement) {
    PostGroup& g = st->groups[group];
    if (PostWaitNode* n = postFindNode(g, placement)) {
        n->mask |= 1u << type;
        return n;
    }
    if (st->waitNodeCount >= st->poolCapacity) return nullptr;
    PostWaitNode* n = &st->waitNodePool[st->waitNodeCount++];
    *n = PostWaitNode{placement, nullptr, 1u << type};
    PostWaitNode** tail = &g.waitNodes;
    while (*tail) tail = &(*tail)->next;
    *tail = n;
    ++st->addedCheckWords;
    return n;
}

uint32_t postCheckType(const PostInstr& in, uint32_t type) {
    const uint32_t op = in.op;
    bool producer = false;
    switch (type) {
    case POST_SMP: producer = postIsSample(op) && isGeneral(in.dst); break;
    case POST_SFU: producer = postInRange(op, EU_RCP, EU_COS) && isGeneral(in.dst); break;
    case POST_SM: producer = (op == EU_SM_RD || op == EU_SM_REDU) && isGeneral(in.dst); break;
    case POST_LS:
        producer = (op == EU_LDU || op == EU_LDT || op == EU_REDUU || op == EU_REDUT || op == EU_GM_LD ||
                    op == EU_PM_RD || op == EU_GM_REDU) &&
                   isGeneral(in.dst);
        break;
    case POST_ILD: producer = postInRange(op, EU_ILD, EU_ILD_SGV) && isGeneral(in.dst); break;
    case POST_SMPSRC: producer = postIsSample(op) && readsGeneral(in); break;
    case POST_LSSRC: producer = isLsUnit(op) && readsGeneral(in); break;
    default: break;
    }
    return producer ? type : POST_NO_TYPE;
}

int32_t postBuildDefUse(ScmDataStruct* ds, PostState* st, const PostBlock& b) {
    st->defCount = 0;
    st->useCount = 0;
    for (uint32_t g = b.first; g <= b.last; ++g) {
        const PostGroup& grp = st->groups[g];
        for (uint32_t k = 0; k < grp.instrCount; ++k) {
            const PostInstr& in = grp.instrs[k];
            if (postIsStore(in.op) || in.op == EU_NOP || !in.dst.count) continue;
            for (uint32_t c = 0; c < in.dst.count; ++c) {
                if (st->defCount >= st->destCapacity) return SCM_OK;
                PostDef& d = st->defs[st->defCount++];
                d = PostDef{g, k, in.dst.reg + c, in.dst.bank, -1, in.dst.half, 0};
                if (in.dst.half) d.halfIndex = in.dst.highHalf + 2 * in.dst.reg + c;
                PostUse use{};
                if (!findFirstUse(st, b, d, &use)) continue;
                if (st->useCount + 1 >= st->useCapacityNow && scmFailed(growUses(ds, st))) return SCM_E_OUTOFMEMORY;
                st->uses[st->useCount] = use;
                appendUse(st, d, st->useCount++);
            }
        }
    }
    return SCM_OK;
}

void postCheckFlushAtBlockEnd(PostState* st, const PostBlock& b) {
    PostGroup& last = st->groups[b.last];
    if (!groupHas(last, EU_GM_FLUSH)) return;
    last.tagTypes |= 1u << POST_LS;
    postAddWaitNode(st, b.last, POST_LS, 0);
}

int32_t postPlaceChecksInBlock(ScmDataStruct* ds, PostState* st, const PostBlock& b) {
    for (uint32_t type = POST_SMP; type <= POST_LSSRC; ++type) {
        if (type == POST_BLD) continue;
        // Without room for a type's tables the rest of the block is left.
        if (scmFailed(placeType(ds, st, b, type))) return SCM_E_OUTOFMEMORY;
    }
    postCheckFlushAtBlockEnd(st, b);
    return SCM_OK;
}

// Predicated flattening of programs with subroutines: every block that runs
// under a condition gets an execution predicate, the conditional branches
// become predicate computations, every instruction is guarded by its
// block's predicate and each function becomes one block. Callees that run
// under a condition get an entry predicate their callers set.
#include "bec/opt/lower_flatten.h"

#include <cstring>
#include <initializer_list>

#include "bec/codegen/eu_isa_table.h"
#include "bec/ir/ir_instr.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/prg_blocks.h"
#include "bec/ir/prg_graph_walks.h"
#include "bec/opt/df_framework.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kEntryPredicateBase = 768;
constexpr uint32_t kAllLanes = IR_ENTRY_PREDICATE;  // the predicate of every running lane
constexpr uint32_t kComplementTemp = 6400;
constexpr uint32_t kDirectGuardLimit = 6145;
constexpr uint32_t kCallOperand = 44384;
constexpr uint32_t kPixelShader = 0xFFFF;
constexpr uint32_t kPredicateUseSlot = 5;  // a use record's slot: read for a predicate
constexpr uint8_t kInserted = 0x01;        // branchMark: made here, never guarded
constexpr uint8_t kIrChanged = 0x80;
constexpr uint8_t kFunctionSkipped = 0x20;  // flags2: its only instruction was removed
constexpr uint8_t kSavesEntry = 0x02;       // flags
constexpr uint32_t kMaxConstructs = 256;
constexpr uint32_t kIdleRunMinimum = 9;
constexpr uint32_t kIdleSlotLimit = 64;

IrProgram& prog(ScmDataStruct* ds) { return *ds->program; }
bool live(const IrBlock& b) { return b.inUse && !b.dead; }
// A model 4/5 loop head carries the second mark; such a loop is left only
// through its breaks, which block forming has bound to the loop's end, so
// it is flattened like every other construct: kept whole, its back branch
// would take the lanes round again after every break.
bool sm4LoopHead(const IrBlock& b) { return b.flowKind == 6 && b.closeMark; }
bool flattensConstruct(const IrBlock& b) { return !b.closeMark || sm4LoopHead(b); }
uint32_t blockEnd(const IrFunction& f) {
    uint32_t n = IR_FIRST_BLOCK;
    while (f.blocks && n < f.blockCapacity && f.blocks[n].inUse) ++n;
    return n;
}
bool pixel(const ScmDataStruct* ds) { return (ds->versionToken >> 16) == kPixelShader; }
uint32_t absValue(int32_t v) { return v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v); }

template <typename T>
T* allocZeroed(ScmDataStruct* ds, uint64_t count) {
    void* mem = nullptr;
    if (count == 0) count = 1;
    if (scmFailed(irAlloc(ds->context, count * sizeof(T), &mem))) return nullptr;
    std::memset(mem, 0, count * sizeof(T));
    return static_cast<T*>(mem);
}

// Gives back the step's arrays (null ones included).
void freeAll(ScmDataStruct* ds, std::initializer_list<void*> arrays) {
    for (void* a : arrays) irFree(ds->context, a);
}

// ---- Bit sets over predicate numbers.
struct Bits {
    uint64_t* w = nullptr;
    uint32_t words = 0;
    bool has(uint32_t n) const { return n / 64 < words && ((w[n / 64] >> (n % 64)) & 1); }
    void set(uint32_t n) {
        if (n / 64 < words) w[n / 64] |= 1ull << (n % 64);
    }
    void clear() {
        if (w) std::memset(w, 0, words * sizeof(uint64_t));
    }
};

// ---- The registers an instruction names.
// The four-component registers first..last of one register kind an
// operand or a target covers (every component of a register it touches).
struct Span {
    uint32_t type, first, last;
};
bool registerKind(uint32_t type) { return type == IR_REG_GENERAL || type == IR_REG_PREDICATE; }
Span targetSpan(const IrInstr* i) {
    if (!registerKind(i->dstType)) return Span{IR_REG_VOID, 1, 0};
    return Span{i->dstType, i->dstReg / 4, (i->dstReg + i->repeat) / 4};
}
Span sourceSpan(const IrInstr* i, const IrOperand& o) {
    if (!registerKind(o.opType)) return Span{IR_REG_VOID, 1, 0};
    uint32_t count = (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o);
    if (!(o.elemFlags & IR_NO_REPEAT) && i->repeat + 1 > count) count = i->repeat + 1;
    return Span{o.opType, o.reg / 4, (o.reg + count - 1) / 4};
}
bool overlaps(const Span& a, const Span& b) {
    return a.type == b.type && a.first <= a.last && a.first <= b.last && b.first <= a.last;
}

// ---- Building instructions.
IrOperand predOperand(uint32_t reg, bool negate) {
    IrOperand o{};
    o.opType = IR_REG_PREDICATE;
    o.reg = reg;
    o.mods = negate ? 1 : 0;
    o.indexReg = IR_NO_INDEX;
    return o;
}
IrOperand immOperand(uint32_t value) {
    IrOperand o{};
    o.opType = IR_REG_IMMEDIATE;
    o.reg = value;
    o.indexReg = IR_NO_INDEX;
    return o;
}
IrOperand voidOperand() {
    IrOperand o{};
    o.opType = IR_REG_VOID;
    o.indexReg = IR_NO_INDEX;
    return o;
}

// Turns an instruction into a write of a predicate: no target, no flow.
void intoPredicateWrite(IrInstr* i, uint32_t op, uint32_t reg) {
    i->opcode = op;
    i->dstType = IR_REG_PREDICATE;
    i->dstReg = reg;
    i->dstFlags &= uint8_t(~0x18);
    i->target = nullptr;
    i->targetSeq = IR_NONE;
    i->flowKind = 0;
    i->repeat = 0;
}

// A new instruction before or after `at` in its block (it becomes the
// block's last instruction when inserted after the last one).
IrInstr* insert(ScmDataStruct* ds, IrInstr* at, uint32_t before) {
    IrInstr* pos = at;
    if (scmFailed(irInsertInstrInBlock(&pos, ds, nullptr, before))) return nullptr;
    pos->branchMark = kInserted;
    pos->dstIndexReg = IR_NO_INDEX;
    for (IrOperand& o : pos->src) o = voidOperand();
    pos->targetSeq = IR_NONE;
    return pos;
}
IrInstr* insertPredMove(ScmDataStruct* ds, IrInstr* at, uint32_t before, uint32_t dst, IrOperand from) {
    IrInstr* i = insert(ds, at, before);
    if (!i) return nullptr;
    intoPredicateWrite(i, EU_MOV, dst);
    i->src[0] = from;
    return i;
}
IrInstr* insertPredImm(ScmDataStruct* ds, IrInstr* at, uint32_t before, uint32_t dst, uint32_t value) {
    IrInstr* i = insert(ds, at, before);
    if (!i) return nullptr;
    intoPredicateWrite(i, EU_MOVIMM, dst);
    i->src[0] = immOperand(value);
    return i;
}
IrInstr* insertPredOp(ScmDataStruct* ds, IrInstr* at, uint32_t before, uint32_t op, uint32_t dst, IrOperand a,
                      IrOperand b) {
    IrInstr* i = insert(ds, at, before);
    if (!i) return nullptr;
    intoPredicateWrite(i, op, dst);
    i->src[0] = a;
    i->src[1] = b;
    return i;
}
// All lanes: an immediate of all ones in pixel shaders, else the entry
// predicate of the running lanes.
IrInstr* insertAllLanes(ScmDataStruct* ds, IrInstr* at, uint32_t before, uint32_t dst) {
    if (pixel(ds)) return insertPredImm(ds, at, before, dst, 0xFFFFFFFFu);
    return insertPredMove(ds, at, before, dst, predOperand(kAllLanes, false));
}

// A copy of `from` reads what `from` reads: class-0 use records (predicate
// slot) in every definition that reaches `from`, for each component read.
int32_t linkCopiedReads(ScmDataStruct* ds, const IrInstr* from, IrInstr* copy) {
    for (const IrOperand& o : from->src) {
        if (o.opType != IR_REG_GENERAL) continue;
        uint32_t count = (o.elemFlags & IR_NO_REPEAT) ? 1 : irOperandCount(o);
        if (!(o.elemFlags & IR_NO_REPEAT) && from->repeat + 1 > count) count = from->repeat + 1;
        for (uint32_t k = 0; k < count && k < 4; ++k) {
            const uint32_t reg = dfSourceComponent(o.reg, k);
            uint32_t def = DF_NONE, use = DF_NONE;
            for (uint32_t more = dfFindUse(ds, reg, from, &def, &use); more;
                 more = dfNextUse(ds, reg, from, &def, &use)) {
                uint32_t index = DF_NONE;
                DfUse* u = dfNewUse(ds, &index);
                if (!u) return SCM_E_OUTOFMEMORY;
                u->instr = copy;
                u->slot = kPredicateUseSlot;
                u->component = uint8_t(k);
                dfLinkUse(ds, def, index);
            }
        }
    }
    return SCM_OK;
}

}  // namespace

// ---- Link-record lists.

int32_t lowerLinkRecordValue(const IrLinkArray* links, uint32_t index) {
    return index < links->used ? links->records[index].value : int32_t(IR_NONE);
}
uint32_t lowerLinkRecordNext(const IrLinkArray* links, uint32_t index) {
    return index < links->used ? links->records[index].next : IR_NONE;
}

namespace {
// Walks a list: at most as many steps as the array holds records, so a list
// whose chain loops back still ends.
template <typename Visit>
void eachRecord(const IrLinkArray* links, const IrLinkList& list, Visit visit) {
    uint32_t k = list.count ? list.head : IR_NONE;
    for (uint32_t n = 0; n < list.count && k < links->used; ++n, k = links->records[k].next)
        if (!visit(k, links->records[k])) return;
}
}  // namespace

void lowerLinkListRemove(IrLinkArray* links, IrLinkList* list, int32_t value) {
    uint32_t prev = IR_NONE;
    uint32_t k = list->count ? list->head : IR_NONE;
    for (uint32_t n = 0; n < list->count && k < links->used; ++n) {
        IrLinkRecord& r = links->records[k];
        if (r.value == value) {
            if (prev == IR_NONE)
                list->head = r.next;
            else
                links->records[prev].next = r.next;
            if (list->tail == k) list->tail = prev;
            --list->count;
            return;
        }
        prev = k;
        k = r.next;
    }
}

uint32_t lowerLinkListHas(const IrLinkArray* links, const IrLinkList* list, int32_t value) {
    bool found = false;
    eachRecord(links, *list, [&](uint32_t, const IrLinkRecord& r) { return !(found = r.value == value); });
    return found ? 1 : 0;
}

uint32_t lowerLinkListSubset(const IrLinkArray* links, const IrLinkList* a, const IrLinkList* b) {
    bool all = true;
    eachRecord(links, *a, [&](uint32_t, const IrLinkRecord& r) { return all = lowerLinkListHas(links, b, r.value); });
    return all ? 1 : 0;
}

void lowerLinkListIntersect(IrLinkArray* links, IrLinkList* a, const IrLinkList* b) {
    for (bool removed = true; removed;) {
        removed = false;
        int32_t drop = 0;
        eachRecord(links, *a, [&](uint32_t, const IrLinkRecord& r) {
            if (lowerLinkListHas(links, b, r.value)) return true;
            drop = r.value;
            removed = true;
            return false;
        });
        if (removed) lowerLinkListRemove(links, a, drop);
    }
}

int32_t lowerLinkListCopy(ScmDataStruct* ds, IrLinkArray* links, IrLinkList* a, const IrLinkList* b) {
    if (b->count == 0) {
        a->count = 0;
        return SCM_OK;
    }
    // Indices stay valid while the array grows; records are read by index.
    uint32_t kb = b->head, ka = a->head, last = IR_NONE, head = IR_NONE;
    const uint32_t total = b->count;
    for (uint32_t n = 0; n < total && kb < links->used; ++n) {
        const IrLinkRecord src = links->records[kb];
        if (ka < links->used) {
            links->records[ka].value = src.value;
            links->records[ka].extra = src.extra;
            last = ka;
            ka = links->records[ka].next;
        } else {
            IrLinkList tail{n, head, last};
            if (scmFailed(lowerAppendLinkRecord(ds, links, &tail, src.value, src.extra))) return SCM_E_OUTOFMEMORY;
            last = tail.tail;
            ka = IR_NONE;
        }
        if (n == 0) head = last;
        kb = src.next;
    }
    if (last != IR_NONE) links->records[last].next = IR_NONE;
    *a = IrLinkList{total, head, last};
    return SCM_OK;
}

uint32_t lowerLinkListEqual(const IrLinkArray* links, const IrLinkList* a, const IrLinkList* b) {
    return a->count == b->count && lowerLinkListSubset(links, a, b);
}

uint32_t lowerLinkListCovered(const IrLinkArray* links, const IrLinkList* a, const IrLinkList* b) {
    if (b->count < a->count) return 0;
    return lowerLinkListSubset(links, a, b);
}

uint32_t lowerLinkListCoveredNegated(const IrLinkArray* links, const IrLinkList* a, const IrLinkList* b) {
    if (b->count < a->count) return 0;
    bool all = true;
    eachRecord(links, *a, [&](uint32_t, const IrLinkRecord& r) {
        return all = lowerLinkListHas(links, b, int32_t(-int64_t(r.value)));
    });
    return all ? 1 : 0;
}

uint32_t lowerLinkListLookup(const IrLinkArray* links, const IrLinkList* list, int32_t value) {
    uint32_t result = 0;
    eachRecord(links, *list, [&](uint32_t, const IrLinkRecord& r) {
        if (value != 0 && r.value == int32_t(-int64_t(value))) {
            result = 2;
            return false;
        }
        if (r.value == value) {
            result = r.extra ? 4 : 1;
            return false;
        }
        return true;
    });
    return result;
}

// ---- Structured edges.

namespace {
void addPredecessor(IrBlock& b, uint32_t p) {
    for (uint32_t& slot : b.preds)
        if (slot == p) return;
    for (uint32_t& slot : b.preds)
        if (slot == IR_NONE) {
            slot = p;
            return;
        }
    b.preds[0] = p;
}
void removePredecessor(IrBlock& b, uint32_t p) {
    for (uint32_t& slot : b.preds)
        if (slot == p) slot = IR_NONE;
}
}  // namespace

int32_t lowerFixStructuredEdges(ScmDataStruct* ds) {
    IrProgram& p = prog(ds);
    for (uint32_t fi = 0; fi < p.funcCount; ++fi) {
        IrFunction& f = p.functions[fi];
        if (!f.blocks) continue;
        const uint32_t end = blockEnd(f);
        // Open constructs and their pending returns (a break out of one).
        uint32_t* pending = allocZeroed<uint32_t>(ds, end);
        uint32_t* owner = allocZeroed<uint32_t>(ds, end);
        uint32_t* stack = allocZeroed<uint32_t>(ds, kMaxConstructs);
        if (!pending || !owner || !stack) {
            freeAll(ds, {pending, owner, stack});
            return SCM_E_OUTOFMEMORY;
        }
        uint32_t depth = 0, pendingCount = 0;
        for (uint32_t b = IR_FIRST_BLOCK; b < end; ++b) {
            IrBlock& blk = f.blocks[b];
            if (!live(blk)) continue;
            const uint32_t kind = blk.flowKind;
            if (kind == IR_FLOW_RETURN && depth > 0) {
                pending[pendingCount] = b;
                owner[pendingCount++] = depth;
                if (blk.succ[0] == IR_EXIT_BLOCK) removePredecessor(f.blocks[IR_EXIT_BLOCK], b);
                if (blk.succ[0] == f.blockCount + 2 && f.blockCount + 1 < f.blockCapacity)
                    removePredecessor(f.blocks[f.blockCount + 1], b);
            }
            if ((kind == 7 || kind == 9) && depth > 0) {
                while (pendingCount > 0 && owner[pendingCount - 1] == depth) {
                    IrBlock& r = f.blocks[pending[--pendingCount]];
                    r.succ[0] = b;
                    addPredecessor(blk, pending[pendingCount]);
                }
                --depth;
            }
            if ((kind == 6 || kind == 8) && depth < kMaxConstructs) stack[depth++] = b;
            if ((kind == 18 || kind == 19) && blk.succ[1] != IR_NONE && blk.succ[1] < end) {
                const uint32_t s = blk.succ[1];
                IrBlock& sb = f.blocks[s];
                const uint32_t old = blk.succ[0];
                IrBlock& from = sb.dead && old < end ? f.blocks[old] : sb;
                if (from.lastIr) blk.lastIr = from.lastIr;
                blk.flowKind = sb.flowKind;
                const uint32_t after = sb.succ[0];
                blk.succ[0] = after;
                blk.succ[1] = IR_NONE;
                if (after != IR_NONE && after < end) {
                    removePredecessor(f.blocks[after], old);
                    for (uint32_t& slot : f.blocks[after].preds)
                        if (slot == s) slot = b;
                }
                sb.dead = 1;
                if (old < end && old >= IR_FIRST_BLOCK) f.blocks[old].dead = 1;
            }
        }
        freeAll(ds, {pending, owner, stack});
    }
    return SCM_OK;
}

// ---- Control dependence.

int32_t lowerControlDependence(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = prog(ds).functions[func];
    IrLinkArray* links = &f.links;
    const uint32_t end = blockEnd(f);
    for (uint32_t k = IR_FIRST_BLOCK; k < end; ++k) {
        IrBlock& b = f.blocks[k];
        // A model 4/5 loop head is the construct its body depends on: the
        // body runs under the lanes still in the loop.
        // A uniform branch decides for every lane at once: its blocks are
        // jumped over, not predicated.
        if (!live(b) || (b.closeMark && !sm4LoopHead(b)) || b.uniform) continue;
        const uint32_t stop = b.ipdomList.count ? uint32_t(lowerLinkRecordValue(links, b.ipdomList.head)) : IR_NONE;
        for (uint32_t n = 0; n < 2; ++n) {
            const uint32_t s = b.succ[n];
            if (s == IR_NONE || s >= end || lowerLinkListHas(links, &b.pdomList, int32_t(s))) continue;
            const int32_t value = n == 0 ? int32_t(k) : -int32_t(k);
            uint32_t at = s;
            for (uint32_t steps = 0; at != stop && at < end && at != IR_EXIT_BLOCK && steps < end; ++steps) {
                // The walk around a loop comes back to its head, which runs
                // under the lanes that enter the loop, not under itself.
                if (at == k) break;
                if (scmFailed(lowerAppendLinkRecord(ds, links, &f.blocks[at].cdList, value, 0)))
                    return SCM_E_OUTOFMEMORY;
                const IrLinkList& up = f.blocks[at].ipdomList;
                at = up.count ? uint32_t(lowerLinkRecordValue(links, up.head)) : IR_NONE;
            }
        }
    }
    return SCM_OK;
}

// ---- Predicate numbers.

namespace {
// The entry predicate of a callee whose block 0 has none yet.
void giveEntryPredicate(IrProgram& p, uint32_t g, uint32_t* a, uint32_t step) {
    if (g >= p.funcCount || !p.functions[g].blocks) return;
    IrBlock& entry = p.functions[g].blocks[IR_ENTRY_BLOCK];
    if (entry.hasEntryPred) return;
    entry.hasEntryPred = 1;
    entry.entryPredNum = kEntryPredicateBase + *a;
    ++p.functions[g].predCount;
    *a += step;
}
}  // namespace

int32_t lowerNumberPredicates(ScmDataStruct* ds, uint32_t func, uint32_t* running) {
    IrProgram& p = prog(ds);
    IrFunction& f = p.functions[func];
    IrLinkArray* links = &f.links;
    const uint32_t end = blockEnd(f);
    uint32_t a = *running;
    const uint32_t start = a;
    for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
        IrBlock& b = f.blocks[bi];
        if (!live(b) || b.cdList.count == 0) continue;
        bool found = false;
        for (uint32_t gi = IR_FIRST_BLOCK; gi < end && !found; ++gi) {
            const IrBlock& g = f.blocks[gi];
            if (gi == bi || !live(g) || !g.hasPred || g.groupList.count < b.cdList.count) continue;
            if (lowerLinkListSubset(links, &b.cdList, &g.groupList)) {
                b.predNum = g.predNum;
                found = true;
            } else if (lowerLinkListCoveredNegated(links, &b.cdList, &g.groupList)) {
                b.predNum = g.predNum + 1;
                found = true;
            }
        }
        if (!found) {
            b.predNum = a;
            a += 2;
        }
        b.hasPred = 1;
        if (scmFailed(lowerLinkListCopy(ds, links, &b.groupList, &b.cdList))) return SCM_E_OUTOFMEMORY;
    }
    f.predCount += a - start;
    for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
        IrBlock& b = f.blocks[bi];
        if (!live(b) || !b.lastIr) continue;
        const IrInstr* call = b.lastIr;
        const bool conditionalCall = b.flowKind == IR_FLOW_CALL_COND;
        const bool guardedCall =
            b.flowKind == IR_FLOW_CALL && (b.hasPred || f.blocks[IR_ENTRY_BLOCK].hasEntryPred || call->pred[1].enabled);
        if (conditionalCall || guardedCall) {
            uint32_t cursor = IR_NONE, g = 0;
            for (uint32_t n = 0;
                 n < p.funcCount && prgResolveInterfaceCall(ds, call->ifaceIndex, &cursor, call->callSite, &g); ++n)
                giveEntryPredicate(p, g, &a, 2);
        }
        if (b.flowKind == IR_FLOW_RETURN && b.hasPred) {
            giveEntryPredicate(p, func, &a, 1);
            b.lastIr->branchMark &= uint8_t(~kInserted);
        }
        // The lanes still in a model 4/5 loop: set once before the loop,
        // cleared by each break, tested by the back branch.
        if (sm4LoopHead(b) && !b.hasEntryPred) {
            b.hasEntryPred = 1;
            b.entryPredNum = kEntryPredicateBase + a;
            ++f.predCount;
            a += 2;
        }
    }
    *running = (a + 1) & ~1u;
    return SCM_OK;
}

// ---- Predicates live at entry.

int32_t lowerEntryLivePredicates(ScmDataStruct* ds, uint32_t func) {
    IrProgram& p = prog(ds);
    IrFunction& f = p.functions[func];
    IrLinkArray* links = &f.links;
    const uint32_t end = blockEnd(f);
    // The distinct predicate numbers and each block's index among them.
    uint32_t* preds = allocZeroed<uint32_t>(ds, end);
    uint32_t* order = allocZeroed<uint32_t>(ds, end);
    if (!preds || !order) {
        freeAll(ds, {preds, order});
        return SCM_E_OUTOFMEMORY;
    }
    uint32_t distinct = 0;
    for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
        const IrBlock& b = f.blocks[bi];
        if (!live(b) || !b.hasPred) continue;
        bool seen = false;
        for (uint32_t k = 0; k < distinct; ++k) seen |= preds[k] == b.predNum;
        if (!seen) preds[distinct++] = b.predNum;
    }
    int32_t status = SCM_OK;
    if (distinct > 0) {
        const uint32_t words = (distinct + 31) / 32;
        // A (read), B (decided) and C (live at the end) per block record.
        uint32_t* vec = allocZeroed<uint32_t>(ds, uint64_t(end) * words * 3);
        uint32_t* queued = allocZeroed<uint32_t>(ds, end);
        uint32_t count = 0;
        for (uint32_t b = 0; b < end; ++b) f.blocks[b].visited = 0;
        if (!vec || !queued) {
            status = SCM_E_OUTOFMEMORY;
        } else {
            status = prgDfsPreorderFrom(ds, func, IR_ENTRY_BLOCK, order, &count, 0, 0);
        }
        auto A = [&](uint32_t b) { return vec + (uint64_t(b) * 3 + 0) * words; };
        auto B = [&](uint32_t b) { return vec + (uint64_t(b) * 3 + 1) * words; };
        auto C = [&](uint32_t b) { return vec + (uint64_t(b) * 3 + 2) * words; };
        auto index = [&](uint32_t n) {
            for (uint32_t k = 0; k < distinct; ++k)
                if (preds[k] == n) return k;
            return IR_NONE;
        };
        if (!scmFailed(status)) {
            for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
                const IrBlock& b = f.blocks[bi];
                if (!live(b) || !b.hasPred) continue;
                const uint32_t k = index(b.predNum);
                A(bi)[k / 32] |= 1u << (k % 32);
                B(bi)[k / 32] |= 1u << (k % 32);
            }
            if (func == 0) {
                for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
                    const IrBlock& m = f.blocks[bi];
                    if (!live(m) || !m.hasPred) continue;
                    const uint32_t k = index(m.predNum);
                    eachRecord(links, m.groupList, [&](uint32_t, const IrLinkRecord& r) {
                        const uint32_t u = absValue(r.value);
                        if (u < end && !f.blocks[u].hasPred) {
                            B(u)[k / 32] |= 1u << (k % 32);
                            A(u)[k / 32] &= ~(1u << (k % 32));
                        }
                        return true;
                    });
                }
            }
            // Backward union to a fixed point, over the reversed preorder.
            for (uint32_t k = 0; k < count; ++k) queued[order[k]] = 1;
            for (bool again = true; again;) {
                again = false;
                for (uint32_t n = count; n-- > 0;) {
                    const uint32_t bi = order[n];
                    if (!queued[bi]) continue;
                    queued[bi] = 0;
                    const IrBlock& b = f.blocks[bi];
                    bool changed = false;
                    for (uint32_t w = 0; w < words; ++w) {
                        uint32_t v = 0;
                        for (uint32_t s : b.succ) {
                            if (s == IR_NONE || s >= end) continue;
                            v |= (A(s)[w] & B(s)[w]) | (C(s)[w] & ~B(s)[w]);
                            if (s == IR_EXIT_BLOCK) v = ~0u;
                        }
                        if ((C(bi)[w] | v) != C(bi)[w]) {
                            C(bi)[w] |= v;
                            changed = true;
                        }
                    }
                    if (!changed) continue;
                    for (uint32_t pr : b.preds) {
                        if (pr == IR_NONE || pr == IR_ENTRY_BLOCK || pr >= end) continue;
                        const uint32_t kind = f.blocks[pr].flowKind;
                        if (kind == 7 || kind == 9) continue;
                        queued[pr] = 1;
                        again = true;
                    }
                }
            }
            // What is live where block 2 starts is read before it is set.
            const uint32_t b2 = IR_FIRST_BLOCK;
            for (uint32_t k = 0; k < distinct && b2 < end && !scmFailed(status); ++k) {
                const uint32_t bit = 1u << (k % 32), w = k / 32;
                const bool liveIn = (B(b2)[w] & bit) ? (A(b2)[w] & bit) : (C(b2)[w] & bit);
                if (!liveIn) continue;
                for (uint32_t bi = IR_FIRST_BLOCK; bi < end && !scmFailed(status); ++bi) {
                    IrBlock& b = f.blocks[bi];
                    if (live(b) && b.hasPred && b.predNum == preds[k])
                        status = lowerAppendLinkRecord(ds, links, &b.groupList, 0, 1);
                }
            }
        }
        freeAll(ds, {vec, queued});
    }
    freeAll(ds, {preds, order});
    return status;
}

// ---- Shared predicates.

void lowerShareChainPredicates(ScmDataStruct* ds, uint32_t func) {
    IrFunction& f = prog(ds).functions[func];
    const uint32_t end = blockEnd(f);
    for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
        const IrBlock& b = f.blocks[bi];
        if (!live(b) || b.chainFirst == IR_NONE || (!b.hasEntryPred && !b.hasPred)) continue;
        const uint32_t n = b.hasEntryPred ? b.entryPredNum : b.predNum;
        for (uint32_t m = b.chainFirst, steps = 0; m < end && steps < end; m = f.blocks[m].chainNext, ++steps) {
            IrBlock& c = f.blocks[m];
            if (c.hasPred) continue;
            c.hasPred = 1;
            c.predNum = n;
        }
    }
}

// ---- Flattening of one function.

namespace {

struct Flattener {
    ScmDataStruct* ds;
    IrProgram& p;
    uint32_t func;
    IrFunction& f;
    uint32_t base;
    Bits setInFunction, setAtBranch;
    uint32_t* initPreds = nullptr;
    uint32_t* initModes = nullptr;
    uint32_t initCount = 0;
    uint32_t end;
    // A lane that returned early runs no more of the function: the blocks
    // that no branch decides run under the function's entry predicate,
    // which the return clears, rather than under every lane.
    bool underEntry = false;

    uint32_t reg(uint32_t n) const { return n < kDirectGuardLimit ? base + n : n; }
    uint32_t entryReg() const { return reg(f.blocks[IR_ENTRY_BLOCK].entryPredNum); }
    // The lanes that run a block without a predicate of its own.
    IrOperand unguardedLanes() const { return predOperand(underEntry ? entryReg() : kAllLanes, false); }
    IrInstr* insertUnguardedLanes(IrInstr* at, uint32_t before, uint32_t dst) {
        return underEntry ? insertPredMove(ds, at, before, dst, unguardedLanes()) : insertAllLanes(ds, at, before, dst);
    }
    IrLinkArray* links() { return &f.links; }
    uint32_t lookup(const IrBlock& b, int32_t v) { return lowerLinkListLookup(links(), &b.groupList, v); }

    // Held-until marks of the blocks the branch at block q jumps over.
    void holdUntil(uint32_t q, const IrInstr* branch, uint32_t from, int32_t value, uint32_t want) {
        const IrInstr* t = branch ? branch->target : nullptr;
        if (!t) return;
        for (uint32_t e = from; e < end; ++e) {
            IrBlock& b = f.blocks[e];
            if (!live(b) || !b.hasPred || !b.firstIr || b.firstIr->blockIndex >= t->blockIndex) continue;
            if (lookup(b, value) != want) continue;
            b.heldFlag = 1;
            b.heldUntil = t->blockIndex;
            b.heldReturn = b.flowKind == IR_FLOW_RETURN;
        }
        (void)q;
    }

    // The first branch block a block depends on (its lowest block number).
    uint32_t firstDependence(const IrBlock& b) {
        uint32_t first = IR_NONE;
        eachRecord(links(), b.groupList, [&](uint32_t, const IrLinkRecord& r) {
            if (r.value != 0 && absValue(r.value) < first) first = absValue(r.value);
            return true;
        });
        return first;
    }

    // The operand a block's instructions are guarded by (as the guarding
    // below gives it).
    IrOperand blockGuard(const IrBlock& b) const {
        const uint32_t n = b.predNum;
        if (n >= kDirectGuardLimit) return predOperand(n, false);
        if (!setInFunction.has(n) && setInFunction.has(n ^ 1))
            return predOperand(base + (n ^ 1), b.takeComplement == 0);
        return predOperand(base + n, b.takeComplement != 0);
    }

    // The instruction P of block qb that computes the condition its branch
    // B reads: the last write before B of the register B tests, found by
    // that register wherever it stands in the block (another pass may have
    // put instructions between the two). Null when there is none, or when
    // an instruction between them changes what P reads (a copy of P at the
    // branch would read that) or reads what P writes (inverting P's compare
    // would change what it reads).
    static IrInstr* conditionWriter(const IrBlock& qb, IrInstr* b) {
        const IrOperand& c = b->src[0];
        if (c.opType != IR_REG_GENERAL && c.opType != IR_REG_PREDICATE) return nullptr;
        const Span tested{c.opType, c.reg / 4, c.reg / 4};
        IrInstr* p = nullptr;
        for (IrInstr* i = b == qb.firstIr ? nullptr : b->prev; i; i = i == qb.firstIr ? nullptr : i->prev)
            if (overlaps(targetSpan(i), tested)) {
                p = i;
                break;
            }
        if (!p || p->dstType != c.opType || p->dstReg != c.reg) return nullptr;
        const Span written = targetSpan(p);
        for (IrInstr* k = p->next; k && k != b; k = k->next) {
            for (const IrOperand& o : k->src)
                if (overlaps(sourceSpan(k, o), written)) return nullptr;
            if (written.type == IR_REG_PREDICATE)
                for (const IrPredSlot& g : k->pred)
                    if (g.enabled) return nullptr;
            const Span target = targetSpan(k);
            for (const IrOperand& o : p->src) {
                if (o.opType == IR_REG_GENERAL && o.indexReg != IR_NO_INDEX) return nullptr;
                if (overlaps(target, sourceSpan(p, o))) return nullptr;
            }
        }
        return p;
    }

    // Kinds 1, 3, 12: the condition P computes goes into the predicates of
    // the blocks that depend on the branch: the condition for the blocks
    // the taken branch reaches, its negation for those it falls through to.
    int32_t conditionalBranch(uint32_t q) {
        IrBlock& qb = f.blocks[q];
        IrInstr* b = qb.lastIr;
        IrInstr* cond = conditionWriter(qb, b);
        holdUntil(q, b, q + 1, int32_t(q), 1);
        bool first = true;
        const IrOperand condition = b->src[0];
        const uint32_t condCode = b->subOp;
        // P computes the condition B reads; its compare code is taken
        // before the first dependent inverts it.
        const bool fromP = cond != nullptr;
        const uint32_t pCode = cond ? cond->subOp : 0;
        const bool invertible = pCode >= 1 && pCode <= 6;
        for (uint32_t d = q + 1; d < end; ++d) {
            IrBlock& db = f.blocks[d];
            if (!live(db) || !db.hasPred) continue;
            const uint32_t onQ = lowerLinkListHas(links(), &db.groupList, int32_t(q));
            const uint32_t onNotQ = lowerLinkListHas(links(), &db.groupList, -int32_t(q));
            if (!onQ && !onNotQ) continue;
            if (db.flowKind == 11 && db.firstIr == db.lastIr) continue;
            if (setAtBranch.has(db.predNum)) continue;
            const uint32_t complement = db.predNum ^ 1;
            IrOperand src = condition;
            if (setAtBranch.has(complement)) {
                // The complement is already set at this branch: this
                // predicate is its negation, for every block that shares it.
                src = predOperand(reg(complement), true);
            } else if (!first && fromP) {
                // A copy of P of its own, into a new temporary.
                IrInstr* copy = insert(ds, qb.lastIr, 0);
                if (!copy) return SCM_E_OUTOFMEMORY;
                const uint8_t mark = copy->branchMark;
                irCopyInstr(cond, copy);
                copy->branchMark = mark;
                copy->dstType = IR_REG_GENERAL;
                copy->dstReg = (++p.lowerTemp - 37800) * 4;
                copy->subOp = onQ && invertible ? 7 - pCode : pCode;
                if (scmFailed(linkCopiedReads(ds, cond, copy))) return SCM_E_OUTOFMEMORY;
                src = IrOperand{};
                src.opType = IR_REG_GENERAL;
                src.reg = copy->dstReg;
                src.indexReg = IR_NO_INDEX;
                if (onQ && !invertible) src.mods ^= 1;
            } else if (onQ) {
                if (src.opType == IR_REG_IMMEDIATE)
                    src.reg = ~src.reg;
                else if (fromP && invertible)
                    cond->subOp = 7 - pCode;
                else
                    src.mods ^= 1;
            }
            // A block reached past more than one branch (the join after
            // an if whose body breaks) is set by the first of them and
            // gains the lanes each later one lets through; set at every
            // branch, it would hold the last one's lanes alone.
            const bool gains = setInFunction.has(db.predNum) && firstDependence(db) < q;
            const uint32_t dst = gains ? kComplementTemp : reg(db.predNum);
            IrInstr* mov = nullptr;
            if (first) {
                mov = b;
                intoPredicateWrite(b, EU_MOV, dst);
                b->src[0] = src;
                b->src[1] = voidOperand();
                b->subOp = condCode;
                first = false;
            } else {
                mov = insertPredMove(ds, qb.lastIr, 0, dst, src);
                if (!mov) return SCM_E_OUTOFMEMORY;
            }
            // Limited to the running lanes; inserted instructions are not
            // guarded, so theirs also to the lanes that run the branch block.
            const bool limit = gains || ((!pixel(ds) || underEntry) && !qb.hasPred) || (qb.hasPred && mov != b);
            const IrOperand lanes = qb.hasPred ? blockGuard(qb) : unguardedLanes();
            if (limit && !insertPredOp(ds, qb.lastIr, 0, EU_AND, dst, predOperand(dst, false), lanes))
                return SCM_E_OUTOFMEMORY;
            if (gains && !insertPredOp(ds, qb.lastIr, 0, EU_OR, reg(db.predNum), predOperand(reg(db.predNum), false),
                                       predOperand(dst, false)))
                return SCM_E_OUTOFMEMORY;
            setAtBranch.set(db.predNum);
            setInFunction.set(db.predNum);
        }
        return SCM_OK;
    }

    // Kind 4: B itself is the condition.
    int32_t selfBranch(uint32_t q) {
        IrBlock& qb = f.blocks[q];
        IrInstr* b = qb.lastIr;
        const IrOperand condition = b->src[0];
        bool first = true;
        for (uint32_t d = q + 1; d < end; ++d) {
            IrBlock& db = f.blocks[d];
            if (!live(db) || !db.hasPred) continue;
            const bool onQ = lowerLinkListHas(links(), &db.groupList, int32_t(q));
            if (!onQ && !lowerLinkListHas(links(), &db.groupList, -int32_t(q))) continue;
            IrOperand src = condition;
            uint32_t op = EU_MOV;
            if (onQ)
                src.mods ^= 1;
            else
                op = EU_NOR;
            if (first) {
                intoPredicateWrite(b, op, reg(db.predNum));
                b->src[0] = src;
                b->src[1] = op == EU_NOR ? src : voidOperand();
                first = false;
            } else if (!insertPredOp(ds, qb.lastIr, 0, op, reg(db.predNum), src, op == EU_NOR ? src : voidOperand())) {
                return SCM_E_OUTOFMEMORY;
            }
            setAtBranch.set(db.predNum);
            setInFunction.set(db.predNum);
        }
        return SCM_OK;
    }

    // Kinds 6 and 8: the construct's own comparison sets the predicates of
    // the blocks inside it.
    int32_t openConstruct(uint32_t q) {
        IrBlock& qb = f.blocks[q];
        IrInstr* b = qb.lastIr;
        const IrInstr original = *b;
        holdUntil(q, b, q, int32_t(q), 1);
        if (sm4LoopHead(qb)) return openLoopSm4(q);
        bool first = true, andedAll = false, flipped = false;
        for (uint32_t d = q; d < end; ++d) {
            IrBlock& db = f.blocks[d];
            if (!live(db) || !db.hasPred) continue;
            const uint32_t l = lookup(db, int32_t(q));
            if (l != 1 && l != 2) continue;
            if (setAtBranch.has(db.predNum)) continue;
            IrInstr* mov = nullptr;
            if (first) {
                mov = b;
                intoPredicateWrite(b, EU_MOV, reg(db.predNum));
                first = false;
            } else if (original.subOp != 0) {
                mov = insert(ds, qb.lastIr, 0);
                if (!mov) return SCM_E_OUTOFMEMORY;
                intoPredicateWrite(mov, EU_MOV, reg(db.predNum));
                mov->src[0] = original.src[0];
                mov->src[1] = original.src[1];
                mov->subOp = original.subOp;
            }
            if (!mov) continue;
            if (l == 1 && !flipped && qb.firstIr) {
                IrInstr* head = qb.firstIr;
                if (head->subOp >= 1 && head->subOp <= 6) head->subOp = 7 - head->subOp;
                flipped = true;
            }
            if (qb.hasPred && reg(qb.predNum) != mov->dstReg) {
                if (!insertPredOp(ds, qb.lastIr, 0, EU_AND, mov->dstReg, predOperand(mov->dstReg, false),
                                  predOperand(reg(qb.predNum), false)))
                    return SCM_E_OUTOFMEMORY;
            } else if (!qb.hasPred && (!pixel(ds) || underEntry) && !andedAll) {
                if (!insertPredOp(ds, qb.lastIr, 0, EU_AND, mov->dstReg, predOperand(mov->dstReg, false),
                                  unguardedLanes()))
                    return SCM_E_OUTOFMEMORY;
                andedAll = true;
            }
            setAtBranch.set(db.predNum);
            setInFunction.set(db.predNum);
        }
        if (qb.hasEntryPred) {
            IrInstr* at = qb.lastIr;
            const bool headIsTarget = (at->branchMark & IR_BRANCH_TARGET) != 0;
            IrInstr* set = qb.hasPred
                               ? insertPredMove(ds, at, 1, reg(qb.entryPredNum), predOperand(reg(qb.predNum), false))
                               : insertUnguardedLanes(at, 1, reg(qb.entryPredNum));
            if (!set) return SCM_E_OUTOFMEMORY;
            // The lanes enter once: the back branch keeps coming to the
            // head, after the setting.
            if (headIsTarget) {
                set->branchMark |= IR_BRANCH_TARGET;
                irMoveBranchTargetFlag(&f, set, at);
            }
        } else {
            qb.entryPredNum = qb.predNum;
        }
        return SCM_OK;
    }

    // A model 4/5 loop head: its comparison never holds, and the blocks that
    // depend on it run on each pass under the lanes still in the loop (its
    // entry predicate, set once before the loop and cleared by the breaks).
    // Their predicates are written for every lane, so a lane that does not
    // come to the loop (or left it on an earlier visit) never keeps a stale
    // one.
    int32_t openLoopSm4(uint32_t q) {
        IrBlock& qb = f.blocks[q];
        IrInstr* b = qb.lastIr;
        const uint32_t lanes = reg(qb.entryPredNum);
        bool first = true;
        for (uint32_t d = q + 1; d < end; ++d) {
            IrBlock& db = f.blocks[d];
            if (!live(db) || !db.hasPred || setAtBranch.has(db.predNum)) continue;
            const uint32_t l = lookup(db, int32_t(q));
            if (l != 1 && l != 2) continue;
            if (first) {
                intoPredicateWrite(b, EU_MOV, reg(db.predNum));
                b->src[0] = predOperand(lanes, false);
                b->src[1] = voidOperand();
                b->subOp = 0;
                b->branchMark |= kInserted;
                first = false;
            } else if (!insertPredMove(ds, qb.lastIr, 0, reg(db.predNum), predOperand(lanes, false))) {
                return SCM_E_OUTOFMEMORY;
            }
            setAtBranch.set(db.predNum);
            setInFunction.set(db.predNum);
        }
        const bool headIsTarget = (b->branchMark & IR_BRANCH_TARGET) != 0;
        IrInstr* set = qb.hasPred ? insertPredMove(ds, b, 1, lanes, predOperand(reg(qb.predNum), false))
                                  : insertUnguardedLanes(b, 1, lanes);
        if (!set) return SCM_E_OUTOFMEMORY;
        // The lanes enter once: the back branch comes to the head, after
        // the setting.
        if (headIsTarget) {
            set->branchMark |= IR_BRANCH_TARGET;
            irMoveBranchTargetFlag(&f, set, b);
        }
        return SCM_OK;
    }

    // Kind 10: a break clears the construct's predicate and leaves when no
    // lane is left.
    int32_t breakOut(uint32_t q, uint32_t construct) {
        IrBlock& qb = f.blocks[q];
        IrInstr* b = qb.lastIr;
        IrInstr* target = b->target;
        const uint32_t pred = reg(f.blocks[construct].entryPredNum);
        intoPredicateWrite(b, EU_MOVIMM, pred);
        b->src[0] = immOperand(0);
        b->src[1] = voidOperand();
        IrInstr* jump = insert(ds, b, 0);
        if (!jump) return SCM_E_OUTOFMEMORY;
        jump->opcode = EU_IFALL;
        jump->src[0] = predOperand(pred, true);
        jump->target = target;
        jump->targetSeq = target ? target->blockIndex : IR_NONE;
        jump->flowKind = 18;
        return SCM_OK;
    }

    // Kind 15: the callees' entry predicates are set before the call.
    int32_t call(uint32_t q) {
        IrBlock& qb = f.blocks[q];
        IrInstr* c = qb.lastIr;
        uint32_t cursor = IR_NONE, g = 0;
        for (uint32_t n = 0; n < p.funcCount && prgResolveInterfaceCall(ds, c->ifaceIndex, &cursor, c->callSite, &g);
             ++n) {
            if (g >= p.funcCount || !p.functions[g].blocks) continue;
            const IrBlock& entry = p.functions[g].blocks[IR_ENTRY_BLOCK];
            if (!entry.hasEntryPred) continue;
            const uint32_t e = reg(entry.entryPredNum);
            const bool hasP = qb.hasPred, hasG = c->pred[1].enabled;
            const IrOperand pp = hasP ? blockGuard(qb) : predOperand(0, false);
            const IrOperand gp = predOperand(c->pred[1].reg, false);
            const bool gNot = c->pred[1].negated != 0;
            bool ok = true;
            if (hasP && hasG) {
                if (gNot) {
                    ok = insertPredOp(ds, c, 1, EU_NOR, e, gp, gp) &&
                         insertPredOp(ds, c, 1, EU_AND, e, predOperand(e, false), pp);
                } else {
                    ok = insertPredOp(ds, c, 1, EU_AND, e, pp, gp);
                }
            } else if (hasP) {
                ok = insertPredMove(ds, c, 1, e, pp);
            } else if (hasG) {
                ok = gNot ? insertPredOp(ds, c, 1, EU_NOR, e, gp, gp) : insertPredMove(ds, c, 1, e, gp);
                if (ok && underEntry) ok = insertPredOp(ds, c, 1, EU_AND, e, predOperand(e, false), unguardedLanes());
            } else {
                ok = insertUnguardedLanes(c, 1, e);
            }
            if (!ok) return SCM_E_OUTOFMEMORY;
            if (f.flags & kSavesEntry) return saveEntryAcrossCall(q);
        }
        return SCM_OK;
    }

    // The caller's own entry predicate rides along in the call's save and
    // restore of private memory.
    int32_t saveEntryAcrossCall(uint32_t q) {
        const IrBlock& entry = f.blocks[IR_ENTRY_BLOCK];
        if (!entry.hasEntryPred) return SCM_OK;
        const uint32_t e = reg(entry.entryPredNum);
        IrBlock& qb = f.blocks[q];
        IrInstr* write = nullptr;
        for (IrInstr* i = qb.firstIr; i; i = i->prev)
            if (i->opcode == EU_PM_WR) {
                write = i;
                break;
            }
        IrInstr* read = nullptr;
        for (IrInstr* i = qb.lastIr ? qb.lastIr->next : nullptr; i; i = i->next)
            if (i->opcode == EU_PM_RD) {
                read = i;
                break;
            }
        if (write) {
            ++write->repeat;
            IrInstr* mov = insert(ds, write, 1);
            if (!mov) return SCM_E_OUTOFMEMORY;
            mov->opcode = EU_MOV;
            mov->dstType = IR_REG_GENERAL;
            mov->dstReg = write->src[0].reg + 1;
            mov->src[0] = predOperand(e, false);
        }
        if (read) {
            ++read->repeat;
            read->dstFlags = uint8_t((read->dstFlags & ~0x18) | 1 << 3);
            IrInstr* back = insert(ds, read, 0);
            if (!back) return SCM_E_OUTOFMEMORY;
            intoPredicateWrite(back, EU_MOV, e);
            back->src[0] = IrOperand{};
            back->src[0].opType = IR_REG_GENERAL;
            back->src[0].reg = read->dstReg + 1;
            back->src[0].indexReg = IR_NO_INDEX;
        }
        return SCM_OK;
    }

    // Kind 16: the condition of the call goes into the callee's entry
    // predicate.
    int32_t conditionalCall(uint32_t q) {
        IrBlock& qb = f.blocks[q];
        IrInstr* c = qb.lastIr;
        IrInstr* cond = c->prev && c->prev->blockIndex == q ? c->prev : nullptr;
        uint32_t cursor = IR_NONE, g = 0;
        if (!prgResolveInterfaceCall(ds, c->ifaceIndex, &cursor, c->callSite, &g) || g >= p.funcCount ||
            !p.functions[g].blocks || !cond)
            return SCM_OK;
        const IrBlock& entry = p.functions[g].blocks[IR_ENTRY_BLOCK];
        if (!entry.hasEntryPred) return SCM_OK;
        const uint32_t e = reg(entry.entryPredNum);
        IrInstr* cmp = insertPredOp(ds, cond, 1, EU_FCMP, e, cond->src[0], cond->src[1]);
        if (!cmp) return SCM_E_OUTOFMEMORY;
        cmp->subOp = cond->subOp;
        if ((qb.hasPred || underEntry) &&
            !insertPredOp(ds, c, 1, EU_AND, e, predOperand(e, false),
                          qb.hasPred ? predOperand(reg(qb.predNum), false) : unguardedLanes()))
            return SCM_E_OUTOFMEMORY;
        if (c->pred[1].enabled) {
            IrOperand gp = predOperand(c->pred[1].reg, false);
            if (c->pred[1].negated) {
                if (!insertPredOp(ds, c, 1, EU_NOR, kComplementTemp, gp, gp)) return SCM_E_OUTOFMEMORY;
                gp = predOperand(kComplementTemp, false);
            }
            if (!insertPredOp(ds, c, 1, EU_AND, e, predOperand(e, false), gp)) return SCM_E_OUTOFMEMORY;
        }
        IrOperand link{};
        link.opType = IR_REG_GENERAL;
        link.reg = kCallOperand;
        link.indexReg = IR_NO_INDEX;
        c->src[0] = c->src[1] = link;
        c->subOp = 7;
        return SCM_OK;
    }

    // The lanes that return leave the constructs around the return and the
    // blocks after it. Guarded by the return's predicate like the return
    // itself: cleared for every lane, a loop around the return would end
    // for the lanes that stay, and an else arm whose predicate is already
    // set would not run.
    IrInstr* clearForReturningLanes(IrInstr* at, uint32_t n) {
        IrInstr* i = insertPredImm(ds, at, 0, reg(n), 0);
        if (i && underEntry) i->branchMark &= uint8_t(~kInserted);
        return i;
    }

    // Kind 17: a return under a predicate turns its lanes off.
    int32_t ret(uint32_t q, const uint32_t* stack, uint32_t depth) {
        IrBlock& qb = f.blocks[q];
        IrInstr* b = qb.lastIr;
        if (b == f.lastIr) b->branchMark |= kInserted;
        if (!qb.hasPred || (b->branchMark & kInserted)) {
            if (func == 0) {
                b->opcode = EU_JUMP;
                b->src[0] = immOperand(0);
                b->flowKind = IR_FLOW_PROGRAM_END;
            }
            return SCM_OK;
        }
        const IrBlock& entry = f.blocks[IR_ENTRY_BLOCK];
        intoPredicateWrite(b, EU_MOVIMM, reg(entry.entryPredNum));
        b->src[0] = immOperand(0);
        b->src[1] = voidOperand();
        setInFunction.set(entry.entryPredNum);
        for (uint32_t k = depth; k-- > 0;) {
            const uint32_t n = f.blocks[stack[k]].entryPredNum;
            if (!clearForReturningLanes(qb.lastIr, n)) return SCM_E_OUTOFMEMORY;
            setInFunction.set(n);
        }
        if (depth > 0) {
            const IrLinkList& up = f.blocks[stack[0]].ipdomList;
            const uint32_t from = up.count ? uint32_t(lowerLinkRecordValue(links(), up.head)) : end;
            for (uint32_t d = from; d < end; ++d) {
                const IrBlock& db = f.blocks[d];
                if (!live(db) || !db.hasPred || db.flowKind == IR_FLOW_RETURN) continue;
                if (!clearForReturningLanes(qb.lastIr, db.predNum)) return SCM_E_OUTOFMEMORY;
            }
        }
        if (pixel(ds) && ((ds->versionToken >> 8) & 0xFF) > 3 && q > IR_FIRST_BLOCK) rewriteEmits(q - 1);
        // A pixel program's outputs leave at its end, for the lanes that
        // returned too.
        if (underEntry && func == 0 && !pixel(ds) && scmFailed(endWhenAllReturned(qb))) return SCM_E_OUTOFMEMORY;
        return SCM_OK;
    }

    // The program ends once no lane is left: a jump to its closing jump
    // when every lane has returned.
    int32_t endWhenAllReturned(IrBlock& qb) {
        IrInstr* end = f.lastIr;
        if (!end || end == qb.lastIr) return SCM_OK;
        IrInstr* jump = insert(ds, qb.lastIr, 0);
        if (!jump) return SCM_E_OUTOFMEMORY;
        jump->opcode = EU_IFALL;
        jump->src[0] = predOperand(entryReg(), true);
        jump->target = end;
        jump->targetSeq = end->blockIndex;
        jump->flowKind = 18;
        jump->pred[IR_RESOLVED_PRED] = IrPredSlot{kAllLanes, 1, 0, 0};
        end->branchMark |= IR_BRANCH_TARGET;
        return SCM_OK;
    }

    // The output writes before a return become writes of the output
    // registers.
    void rewriteEmits(uint32_t bi) {
        IrBlock& b = f.blocks[bi];
        for (IrInstr *i = b.firstIr, *next = nullptr; i; i = next) {
            next = i == b.lastIr ? nullptr : i->next;
            if (i->opcode != EU_EMITZ && i->opcode != EU_EMITALPHA && i->opcode != EU_EMITCLR) continue;
            const uint32_t slot = i->subOp & 0xFFFF;
            const uint32_t comp = i->opcode == EU_EMITALPHA ? 3 : (i->subOp >> 16) & 3;
            const IrOperand& s = i->src[0];
            if (s.opType == IR_REG_GENERAL && s.reg >= 0xC7000 && i->dstReg < 0xC9000) {
                irRemoveInstr(ds, func, &b, i);
                continue;
            }
            i->opcode = s.opType == IR_REG_IMMEDIATE ? EU_MOVIMM : EU_FMOV;
            i->dstType = IR_REG_GENERAL;
            i->dstReg = 0xC7000 + 4 * slot + comp;
            i->suffixFlags[0] &= uint8_t(~IR_LONG_LATENCY);
        }
    }

    // A pixel program exports once, at its end, what its output registers
    // hold: the values of a lane that returned were written there at its
    // return.
    bool pixelExport(const IrInstr* i) const {
        return pixel(ds) && (i->opcode == EU_EMITZ || i->opcode == EU_EMITALPHA || i->opcode == EU_EMITCLR);
    }

    void guardUnderEntry(IrInstr* i, uint32_t mode) {
        // As a predicated block's select and find-first-bit take theirs.
        if (mode == IR_GUARD_OPERAND && i->opcode == EU_SEL) {
            i->src[2] = predOperand(entryReg(), true);
        } else if (mode == IR_GUARD_OPERAND && i->opcode == EU_FFB) {
            i->src[0] = predOperand(entryReg(), false);
        } else {
            i->pred[2] = IrPredSlot{entryReg(), 1, 0, 0};
        }
    }

    // Guarding, then the function becomes block 2.
    void guardAndMerge() {
        for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
            IrBlock& b = f.blocks[bi];
            if (!live(b)) continue;
            for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next) {
                if (i->branchMark & kInserted) {
                    i->pred[1].enabled = i->pred[2].enabled = 0;
                    continue;
                }
                const uint32_t mode = irGuardMode(i);
                if (mode == IR_GUARD_NONE) continue;
                if (!b.hasPred) {
                    // Branches and the program's end keep running for every
                    // lane; what they pass runs for the lanes left.
                    if (underEntry && i->flowKind == 0 && !i->target && !pixelExport(i)) guardUnderEntry(i, mode);
                    continue;
                }
                const uint32_t n = b.predNum;
                if (n < kDirectGuardLimit) {
                    IrPredSlot& g = i->pred[2];
                    g.enabled = 1;
                    g.reg = base + n;
                    g.negated = 0;
                    if (!setInFunction.has(n) && setInFunction.has(n ^ 1)) {
                        g.reg = base + (n ^ 1);
                        g.negated = 1;
                    }
                    if (b.takeComplement) g.negated ^= 1;
                    // A select chooses by the predicate, and a find-first-bit
                    // searches its lanes, instead of running under it.
                    if (mode == IR_GUARD_OPERAND && (i->opcode == EU_SEL || i->opcode == EU_FFB)) {
                        if (i->opcode == EU_SEL)
                            i->src[2] = predOperand(g.reg, g.negated == 0);
                        else
                            i->src[0] = predOperand(g.reg, g.negated != 0);
                        g.enabled = 0;
                    }
                } else {
                    i->pred[1] = IrPredSlot{n, 1, 0, 0};
                }
            }
        }
        IrBlock& first = f.blocks[IR_FIRST_BLOCK];
        for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
            IrBlock& b = f.blocks[bi];
            if (!live(b)) continue;
            for (IrInstr *i = b.firstIr, *next = nullptr; i; i = next) {
                next = i == b.lastIr ? nullptr : i->next;
                const uint32_t k = i->flowKind;
                const bool dropped = (k == 5 || k == 11 || k == 13 || k == 14) && !b.closeMark && !b.uniform &&
                                     !(i->branchMark & kInserted) && i == b.lastIr;
                if (dropped) {
                    if (i->prev && i->prev->flowKind == 7) i->prev->splitFlags |= 0x04;
                    if (i->branchMark & IR_BRANCH_TARGET) {
                        IrInstr* to = i->target ? i->target : i->next;
                        for (IrInstr* j = f.firstIr; j; j = j == f.lastIr ? nullptr : j->next) {
                            if (j->target != i) continue;
                            j->target = j->opcode == EU_IFALL ? i->next : to;
                            if (j->target) j->target->branchMark |= IR_BRANCH_TARGET;
                        }
                    }
                    irRemoveInstr(ds, func, &b, i);
                    continue;
                }
                i->blockIndex = IR_FIRST_BLOCK;
            }
        }
        first.firstIr = f.firstIr;
        first.lastIr = f.lastIr;
        for (uint32_t bi = IR_FIRST_BLOCK + 1; bi < end; ++bi) {
            IrBlock& b = f.blocks[bi];
            b.firstIr = b.lastIr = nullptr;
            b.dead = 1;
            b.succ[0] = b.succ[1] = IR_NONE;
            for (uint32_t& s : b.preds) s = IR_NONE;
        }
        first.flowKind = 0;
        first.succ[0] = IR_EXIT_BLOCK;
        first.succ[1] = IR_NONE;
        for (uint32_t& s : first.preds) s = IR_NONE;
    }

    // Predicates read before anything sets them start cleared (or, by their
    // mode, with every lane).
    int32_t initialise() {
        for (uint32_t k = 0; k < initCount; ++k) {
            const uint32_t a = base + initPreds[k];
            IrInstr* found = nullptr;
            IrInstr* lastIfall = nullptr;
            for (IrInstr* i = f.firstIr; i; i = i == f.lastIr ? nullptr : i->next) {
                if (i->opcode == EU_MOVIMM) continue;
                if (i->opcode == EU_IFALL && i->src[0].opType == IR_REG_PREDICATE && i->src[0].reg == a) {
                    found = i;
                    break;
                }
                if ((i->dstType == IR_REG_PREDICATE && i->dstReg == a) || (i->pred[2].enabled && i->pred[2].reg == a)) {
                    found = i;
                    break;
                }
                if (i->opcode == EU_IFALL) lastIfall = i;
            }
            if (!found) continue;
            if (found->dstType == IR_REG_PREDICATE && found->dstReg == a && !found->pred[2].enabled) continue;
            if (scmFailed(initBefore(found, a, initModes[k]))) return SCM_E_OUTOFMEMORY;
            if (lastIfall && found->opcode != EU_IFALL &&
                (lastIfall->target == found || (found->pred[2].enabled && found->pred[2].reg == lastIfall->src[0].reg)))
                if (scmFailed(initBefore(lastIfall, a, initModes[k]))) return SCM_E_OUTOFMEMORY;
        }
        return SCM_OK;
    }

    int32_t initBefore(IrInstr* at, uint32_t a, uint32_t mode) {
        const bool wasFirst = at == f.firstIr;
        const bool wasTarget = at->branchMark & IR_BRANCH_TARGET;
        IrInstr* init = nullptr;
        if (mode == 2) {
            init = insertAllLanes(ds, at, 1, a);
            if (!init) return SCM_E_OUTOFMEMORY;
            const IrBlock& entry = f.blocks[IR_ENTRY_BLOCK];
            if (entry.hasEntryPred) {
                init->pred[2] = IrPredSlot{reg(entry.entryPredNum), 1, 0, 0};
                if (!insertPredImm(ds, init, 1, a, 0)) return SCM_E_OUTOFMEMORY;
            }
            return SCM_OK;
        }
        init = insertPredImm(ds, at, 1, a, 0);
        if (!init) return SCM_E_OUTOFMEMORY;
        if (mode == 0 && wasTarget) {
            for (IrInstr* j = f.firstIr; j; j = j == f.lastIr ? nullptr : j->next)
                if (j->target == at) j->target = init;
            init->branchMark |= IR_BRANCH_TARGET;
            at->branchMark &= uint8_t(~IR_BRANCH_TARGET);
        }
        if (wasFirst) {
            f.firstIr = init;
            f.blocks[IR_FIRST_BLOCK].firstIr = init;
        }
        return widen(init, a);
    }

    // A cleared predicate at the head of a construct that is entered again
    // (its next instruction is a branch target) starts instead with the
    // lanes of the first guarded instruction of the construct.
    int32_t widen(IrInstr* init, uint32_t a) {
        IrInstr* next = init->next;
        if (!next || !(next->branchMark & IR_BRANCH_TARGET) || !next->constructOpen) return SCM_OK;
        const IrPredSlot* g = nullptr;
        for (IrInstr* i = next->constructOpen; i && !g; i = i == f.lastIr ? nullptr : i->next)
            if (!(i->branchMark & kInserted) && i->pred[2].enabled) g = &i->pred[2];
        if (!g) return SCM_OK;
        const IrOperand guard = predOperand(g->reg, g->negated != 0);
        if (pixel(ds)) {
            init->src[0] = immOperand(0xFFFFFFFFu);
        } else {
            init->opcode = EU_MOV;
            init->src[0] = predOperand(kAllLanes, false);
        }
        if (!insertPredOp(ds, init, 0, EU_AND, a, predOperand(a, false), guard)) return SCM_E_OUTOFMEMORY;
        return SCM_OK;
    }

    int32_t run() {
        // Branches name the first instruction of their target block.
        for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
            IrBlock& b = f.blocks[bi];
            if (!live(b) || irIsCallOrReturnKind(b.flowKind) || b.closeMark) continue;
            for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next)
                if (i->target && i->targetSeq < end && f.blocks[i->targetSeq].firstIr)
                    i->target = f.blocks[i->targetSeq].firstIr;
        }
        if (f.predCount == 0) f.predCount = 1;
        for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi)
            underEntry |= live(f.blocks[bi]) && f.blocks[bi].flowKind == IR_FLOW_RETURN && f.blocks[bi].hasPred;
        underEntry = underEntry && f.blocks[IR_ENTRY_BLOCK].hasEntryPred;
        // Predicates set in the function, and at the current branch.
        uint64_t largest = 0;
        for (uint32_t g = 0; g < p.funcCount; ++g) largest += p.functions[g].predCount;
        largest = 2 * largest + kEntryPredicateBase + 2 * p.funcCount + 2;
        const IrBlock& own = f.blocks[IR_ENTRY_BLOCK];
        if (own.hasEntryPred && own.entryPredNum + 2 > largest) largest = own.entryPredNum + 2;
        for (uint32_t bi = 0; bi < end; ++bi) {
            const IrBlock& b = f.blocks[bi];
            if (b.hasPred && b.predNum + 2 > largest) largest = b.predNum + 2;
            if (b.hasEntryPred && b.entryPredNum + 2 > largest) largest = b.entryPredNum + 2;
        }
        for (uint32_t g = 0; g < p.funcCount; ++g) {
            const IrFunction& h = p.functions[g];
            if (h.blocks && h.blocks[IR_ENTRY_BLOCK].hasEntryPred &&
                h.blocks[IR_ENTRY_BLOCK].entryPredNum + 2 > largest)
                largest = h.blocks[IR_ENTRY_BLOCK].entryPredNum + 2;
        }
        const uint32_t words = uint32_t((largest + 63) / 64 + 1);
        setInFunction.words = setAtBranch.words = words;
        setInFunction.w = allocZeroed<uint64_t>(ds, words);
        setAtBranch.w = allocZeroed<uint64_t>(ds, words);
        initPreds = allocZeroed<uint32_t>(ds, f.predCount + end);
        initModes = allocZeroed<uint32_t>(ds, f.predCount + end);
        if (!setInFunction.w || !setAtBranch.w || !initPreds || !initModes) return SCM_E_OUTOFMEMORY;
        for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
            const IrBlock& b = f.blocks[bi];
            if (!live(b) || !b.hasPred || lowerLinkListLookup(links(), &b.groupList, 0) != 4) continue;
            bool seen = false;
            for (uint32_t k = 0; k < initCount; ++k) seen |= initPreds[k] == b.predNum;
            if (seen) continue;
            initPreds[initCount] = b.predNum;
            initModes[initCount++] = b.chainFirst == IR_NONE ? 0 : b.groupList.count < 3 ? 2 : 1;
        }
        uint32_t stack[kMaxConstructs];
        IrInstr* openers[kMaxConstructs];
        uint32_t depth = 0;
        for (uint32_t q = IR_FIRST_BLOCK; q < end; ++q) {
            IrBlock& qb = f.blocks[q];
            if (!live(qb) || !qb.lastIr) continue;
            // Each instruction knows the instruction that opens the
            // innermost construct around it.
            if (depth > 0)
                for (IrInstr* i = qb.firstIr; i; i = i == qb.lastIr ? nullptr : i->next)
                    i->constructOpen = openers[depth - 1];
            IrInstr* const opener = qb.lastIr;
            setAtBranch.clear();
            const uint32_t kind = qb.flowKind;
            int32_t s = SCM_OK;
            if ((kind == 1 && !qb.closeMark) || kind == 3 || kind == 12) {
                s = conditionalBranch(q);
            } else if (kind == 4) {
                s = selfBranch(q);
            } else if (kind == 5 && !qb.closeMark && !qb.uniform) {
                holdUntil(q, qb.lastIr, q + 1, 0, 2);
            } else if (kind == 10 && depth > 0) {
                s = breakOut(q, stack[depth - 1]);
            } else if (kind == IR_FLOW_CALL) {
                s = call(q);
            } else if (kind == IR_FLOW_CALL_COND) {
                s = conditionalCall(q);
            } else if (kind == IR_FLOW_RETURN) {
                s = ret(q, stack, depth);
            } else if ((kind == 6 || kind == 8) && flattensConstruct(qb)) {
                s = openConstruct(q);
            }
            if (scmFailed(s)) return s;
            if (kind == 6 || kind == 8) {
                if (depth < kMaxConstructs) {
                    openers[depth] = opener;
                    stack[depth++] = q;
                }
            } else if ((kind == 7 || kind == 9) && depth > 0) {
                const uint32_t open = stack[--depth];
                if (flattensConstruct(f.blocks[open])) {
                    IrInstr* b = qb.lastIr;
                    b->opcode = EU_IFANY;
                    b->src[0] = predOperand(reg(f.blocks[open].entryPredNum), false);
                    b->src[1] = voidOperand();
                    b->flowKind = 19;
                    b->branchMark |= kInserted;
                    if (!pixel(ds)) b->pred[IR_RESOLVED_PRED] = IrPredSlot{kAllLanes, 1, 0, 0};
                }
            }
        }
        if ((ds->optionFlags >> 10) & 1) {
            const int32_t s = lowerJumpOverIdleRuns(ds, func, base, &setInFunction.w[0], setInFunction.words);
            if (scmFailed(s)) return s;
        }
        guardAndMerge();
        if (scmFailed(initialise())) return SCM_E_OUTOFMEMORY;
        if (func == 0 && f.blocks[IR_ENTRY_BLOCK].hasEntryPred && f.firstIr) {
            IrInstr* all = insertAllLanes(ds, f.firstIr, 1, reg(f.blocks[IR_ENTRY_BLOCK].entryPredNum));
            if (!all) return SCM_E_OUTOFMEMORY;
            f.firstIr = f.blocks[IR_FIRST_BLOCK].firstIr = all;
        }
        return SCM_OK;
    }

    void release() { freeAll(ds, {setInFunction.w, setAtBranch.w, initPreds, initModes}); }
};

}  // namespace

int32_t lowerFlattenFunction(ScmDataStruct* ds, uint32_t func, uint32_t base) {
    IrProgram& p = prog(ds);
    if (func >= p.funcCount || !p.functions[func].blocks) return SCM_OK;
    IrFunction& f = p.functions[func];
    Flattener fl{ds, p, func, f, base, {}, {}, nullptr, nullptr, 0, blockEnd(f)};
    const int32_t s = fl.run();
    fl.release();
    return s;
}

// ---- Jumps over idle runs.

int32_t lowerJumpOverIdleRuns(ScmDataStruct* ds, uint32_t func, uint32_t base, const uint64_t* setInFunction,
                              uint32_t setWords) {
    IrProgram& p = prog(ds);
    IrFunction& f = p.functions[func];
    const uint32_t slots = f.predCount;
    if (slots == 0 || slots > kIdleSlotLimit) return SCM_OK;
    struct Slot {
        IrInstr* jump;
        IrInstr* end;
        uint32_t covered;
        bool open;
    };
    Slot table[kIdleSlotLimit] = {};
    const uint32_t end = blockEnd(f);
    auto wasSet = [&](uint32_t n) { return n / 64 < setWords && ((setInFunction[n / 64] >> (n % 64)) & 1); };
    auto slotOf = [&](const IrBlock& b) { return (b.predNum + (b.takeComplement ? 1 : 0)) % slots; };
    for (uint32_t bi = IR_FIRST_BLOCK; bi < end; ++bi) {
        IrBlock& b = f.blocks[bi];
        if (!live(b) || !b.hasPred || !b.firstIr) continue;
        const uint32_t s = slotOf(b);
        uint32_t size = 0;
        for (IrInstr* i = b.firstIr; i; i = i == b.lastIr ? nullptr : i->next) size += i->repeat + 1;
        if (b.heldFlag && size > 5 && !table[s].open && b.heldUntil < end && f.blocks[b.heldUntil].firstIr) {
            IrInstr* first = b.firstIr;
            IrInstr* jump = nullptr;
            const uint32_t g = b.predNum + (b.takeComplement ? 1 : 0);
            const IrOperand test = wasSet(g) ? predOperand(base + b.predNum, true) : predOperand(base + (s ^ 1), false);
            IrInstr* pos = first;
            if (scmFailed(irInsertInstr(&pos, ds, nullptr, 1))) return SCM_E_OUTOFMEMORY;
            jump = pos;
            jump->branchMark = kInserted;
            jump->opcode = EU_IFALL;
            for (IrOperand& o : jump->src) o = voidOperand();
            jump->src[0] = test;
            jump->target = f.blocks[b.heldUntil].firstIr;
            jump->targetSeq = b.heldUntil;
            jump->flowKind = 18;
            jump->dstIndexReg = IR_NO_INDEX;
            if (!pixel(ds)) jump->pred[IR_RESOLVED_PRED] = IrPredSlot{kAllLanes, 1, 0, 0};
            // The jump closes the block before k.
            uint32_t prevBlock = IR_NONE;
            for (uint32_t k = bi; k-- > IR_FIRST_BLOCK;)
                if (live(f.blocks[k]) && f.blocks[k].lastIr) {
                    prevBlock = k;
                    break;
                }
            if (prevBlock != IR_NONE) {
                jump->blockIndex = prevBlock;
                f.blocks[prevBlock].lastIr = jump;
            } else {
                jump->blockIndex = bi;
                b.firstIr = jump;
                if (f.firstIr == first) f.firstIr = jump;
            }
            table[s] = Slot{jump, jump->target, first->repeat + 1, true};
            if (table[s ^ 1].open) table[s ^ 1].end = first;
            if (b.heldReturn && (f.flags & kSavesEntry)) {
                IrInstr* back = insert(ds, b.lastIr, 0);
                if (!back) return SCM_E_OUTOFMEMORY;
                back->opcode = EU_IFALL;
                back->src[0] = test;
                back->src[0].mods ^= 1;
                back->target = f.lastIr;
                back->flowKind = 18;
                if (!pixel(ds)) back->pred[IR_RESOLVED_PRED] = IrPredSlot{kAllLanes, 1, 0, 0};
            }
            for (IrInstr* i = first->next; i && i->blockIndex == bi; i = i == b.lastIr ? nullptr : i->next)
                table[s].covered += i->repeat + 1;
        } else if (table[s].open) {
            table[s].covered += size;
        }
    }
    for (uint32_t s = 0; s < slots; ++s) {
        Slot& t = table[s];
        if (!t.open) continue;
        IrInstr* j = t.jump;
        bool drop = t.covered < kIdleRunMinimum;
        const uint32_t jb = j->blockIndex;
        if (!drop && jb < end && f.blocks[jb].hasPred && t.end) {
            uint32_t limit = jb;
            if (jb + 1 < end && f.blocks[jb + 1].hasPred &&
                (f.blocks[jb].predNum >> 1) == (f.blocks[jb + 1].predNum >> 1))
                --limit;
            for (uint32_t d = jb + 1; d < end && d < t.end->blockIndex && !drop; ++d) {
                const IrBlock& db = f.blocks[d];
                if (!live(db) || !db.hasPred) continue;
                eachRecord(&f.links, db.cdList, [&](uint32_t, const IrLinkRecord& r) {
                    const uint32_t v = absValue(r.value);
                    if (v != 0 && v < limit) drop = true;
                    return !drop;
                });
            }
        }
        if (drop) {
            irRemoveInstr(ds, func, &f.blocks[jb < end ? jb : IR_FIRST_BLOCK], j);
        } else if (t.end) {
            t.end->branchMark |= IR_BRANCH_TARGET;
        }
    }
    return SCM_OK;
}

// ---- The step.

int32_t lowerFlattenProgram(ScmDataStruct* ds) {
    if (!ds || !ds->program) return SCM_OK;
    IrProgram& p = prog(ds);
    p.progFlags &= uint8_t(~kIrChanged);
    dfSelectRegClass(ds, DF_CLASS_GENERAL);
    dfFreeChains(ds);
    int32_t status = dfResetChains(ds);
    if (!scmFailed(status)) status = dfBuildChains(ds);
    dfFreeLiveSets(ds);
    if (scmFailed(status)) return status;
    if (scmFailed(status = lowerFixStructuredEdges(ds))) return status;
    uint32_t* order = allocZeroed<uint32_t>(ds, p.funcCount);
    if (!order) return SCM_E_OUTOFMEMORY;
    for (uint32_t g = 0; g < p.funcCount; ++g) p.functions[g].visitMark = 0;
    uint32_t count = 0;
    prgCallOrder(ds, 0, order, &count);
    p.extraPredicates = (p.extraPredicates + 1) & ~1u;
    const uint32_t base = p.extraPredicates;
    uint32_t running = 0;
    for (uint32_t k = 0; k < count && !scmFailed(status); ++k) {
        const uint32_t g = order[k];
        if (g >= p.funcCount || !p.functions[g].blocks) continue;
        IrFunction& f = p.functions[g];
        f.links = IrLinkArray{nullptr, 0, 0};
        if (scmFailed(status = prgComputeBlockSets(ds, g, &f.links))) break;
        prgAddEdge(ds, IR_ENTRY_BLOCK, IR_EXIT_BLOCK, 1, g);
        status = lowerControlDependence(ds, g);
        prgRemoveEdge(ds, IR_ENTRY_BLOCK, IR_EXIT_BLOCK, 1, g);
        if (scmFailed(status)) break;
        if (scmFailed(status = lowerNumberPredicates(ds, g, &running))) break;
        if (scmFailed(status = lowerEntryLivePredicates(ds, g))) break;
        lowerShareChainPredicates(ds, g);
    }
    if (!scmFailed(status)) {
        for (uint32_t g = 0; g < p.funcCount && !scmFailed(status); ++g)
            if (!(p.functions[g].flags2 & kFunctionSkipped)) status = lowerFlattenFunction(ds, g, base);
        if (!scmFailed(status)) p.extraPredicates += (running + 1) & ~1u;
    }
    irFree(ds->context, order);
    for (uint32_t g = 0; g < p.funcCount; ++g) {
        IrFunction& f = p.functions[g];
        irFree(ds->context, f.links.records);
        f.links = IrLinkArray{nullptr, 0, 0};
        // The lists named records of that array.
        for (uint32_t b = 0; f.blocks && b < f.blockCapacity && (b < IR_FIRST_BLOCK || f.blocks[b].inUse); ++b)
            for (IrLinkList* l :
                 {&f.blocks[b].pdomList, &f.blocks[b].ipdomList, &f.blocks[b].cdList, &f.blocks[b].groupList})
                *l = IrLinkList{0, IR_NONE, IR_NONE};
    }
    return status;
}

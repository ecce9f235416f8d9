// Z-cull configuration of a draw: from the normalised key and the decision
// byte to the status byte and the three masked register writes, cached per
// key in the server's instance cache.
#include <cstring>

#include "core/chip/cmd_words.h"
#include "core/chip/zcull.h"
#include "core/services/apm_patch.h"
#include "core/server/server_v7q.h"
#include "core/services/utl_instance_cache.h"

namespace {

static_assert(cmdRegWriteMasked(hwreg::Zs_Req_Ctrl) == 0x43012A02);
static_assert(cmdRegWriteMasked(hwreg::Ff_0x05) == 0x43001602);
static_assert(cmdRegWriteMasked(hwreg::Zs_Ctl) == 0x43012E02);

// The application whose depth ranges the range test gets wrong.
constexpr uint32_t kAppNoRangeTest = 20;

constexpr uint32_t kCountMask = 0x3FFFFFFF;

constexpr uint32_t bitOf(uint32_t value, uint32_t n) { return (value >> n) & 1; }
// Negation of a 0/1 value.
constexpr uint32_t inv(uint32_t bit) { return bit ^ 1; }

bool sameKey(const STM_ZLX_STATEKEY_V7Q& a, const STM_ZLX_STATEKEY_V7Q& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool rangeTestOff(const CIL2Server_v7q* server) {
    if (server->options.ZL1RangeTestOFF) return true;
    return server->pAppPatch && server->pAppPatch->recordNumber == kAppNoRangeTest;
}

// The three masked writes from the translated key and the status.
void buildWords(const CIL2Server_v7q* server, const STM_ZLX_STATEKEY_V7Q& key, uint32_t s, uint32_t* words) {
    const uint32_t b0 = key.w[0], b1 = key.w[1], b2 = key.w[2], b3 = key.w[3];
    const uint32_t k4 = key.k4, k5 = key.k5, k6 = key.k6;

    const uint32_t e = bitOf(b0, 5) & bitOf(s, 5);
    const uint32_t dS = bitOf(s, 4);
    const uint32_t m = inv(bitOf(b0, 1) | bitOf(b0, 2));
    const uint32_t t = (m & bitOf(s, 5)) | dS;
    const uint32_t h = bitOf(b1, 4) | bitOf(b1, 5);
    const uint32_t g = (bitOf(b1, 1) & (inv(bitOf(b1, 4)) | bitOf(b2, 0))) |
                       (bitOf(b1, 0) & inv((bitOf(b1, 5) & inv(bitOf(b2, 1))) | (bitOf(b1, 6) & inv(bitOf(b2, 2)))));
    uint32_t v = bitOf(s, 6) & (h | bitOf(b1, 6));
    const uint32_t x = inv(g) & bitOf(s, 6);

    const uint32_t a = (inv(v) & x) << 22 | (inv(e) & t) << 21;

    uint32_t b0s = bitOf(s, 0);
    uint32_t c = e & b0s & inv(bitOf(s, 1));
    uint32_t f = dS, fl2 = 1, fl3 = 0, fl4 = 0, keep = 0, nb = 0;
    if (bitOf(s, 1)) {
        if (bitOf(k5, 2)) {
            b0s = 1;
            c = e;
        } else {
            keep = dS;
            fl3 = e;
            fl4 = 1;
            f = 0;
        }
    } else {
        nb = inv(b0s);
        fl2 = b0s;
    }

    uint32_t d4 = bitOf(s, 2), gg, ff, ee;
    if (bitOf(s, 3)) {
        gg = 0;
        ff = 1;
        ee = 0;
        if (bitOf(k5, 2)) {
            d4 = 1;
            gg = v;
            v = 0;
            ee = 1;
        }
    } else {
        gg = v & d4;
        v = 0;
        ff = d4;
        ee = 1;
    }

    uint32_t hh = inv(ff & fl2 & (bitOf(b1, 6) | bitOf(b3, 1))) & inv(bitOf(k5, 1) | ((k4 & 0x30) != 0) | nb);
    if (rangeTestOff(server)) hh = 0;

    const uint32_t i = bitOf(k6, 4) & bitOf(k6, 3);
    const uint32_t k = ((inv(i | bitOf(k5, 2) | bitOf(s, 1) | bitOf(k5, 1))) | inv(bitOf(k4, 7))) & ee;
    const uint32_t o = bitOf(k6, 5) | bitOf(k4, 3) | bitOf(k4, 0) | bitOf(k4, 1);
    const uint32_t l = k ? 0 : (inv(i) & (bitOf(k4, 4) | o | bitOf(k4, 2) | bitOf(k5, 1)));

    const uint32_t mWord = t | (t | e) << 2 | ((v | gg | x) & ff) << 3 | k << 4 | l << 5 | (inv(e) & dS) << 6 | f << 7 |
                           keep << 8 | hh << 9 | b0s << 10 | fl4 << 11 | d4 << 12 | (inv(ee)) << 13 | c << 14 |
                           fl3 << 15 | gg << 16 | v << 17 | bitOf(k4, 6) << 21 | bitOf(k4, 2) << 22 |
                           bitOf(k4, 4) << 23 | bitOf(k4, 3) << 24 | (bitOf(k4, 0) | bitOf(k4, 1)) << 25;

    words[0] = cmdRegWriteMasked(hwreg::Zs_Req_Ctrl);
    words[1] = mWord;
    words[2] = STM_ZLX_MASK_4A;
    words[3] = cmdRegWriteMasked(hwreg::Ff_0x05);
    words[4] = x << 13;
    words[5] = STM_ZLX_MASK_05;
    words[6] = cmdRegWriteMasked(hwreg::Zs_Ctl);
    words[7] = a;
    words[8] = STM_ZLX_MASK_4B;
}

// Only the status bits that select a different configuration of the
// neighbouring state writers make them write again.
constexpr uint8_t kStatusShared = 0x3C;

void writeInstance(CIL2Server_v7q* server, const STM_ZLX_INSTANCE_V7Q& instance, uint32_t** pos) {
    if (uint8_t(instance.status ^ server->zlx.lastStatus) & kStatusShared) {
        server->stmDirty.stateDirty |= STM_DIRTY_ZLX_STATUS;
        server->stmDirty.secondDirty |= STM_DIRTY2_ZLX;
    }
    uint32_t count = instance.count & kCountMask;
    if (count > STM_ZLX_WORDS) count = STM_ZLX_WORDS;
    if (pos && *pos) {
        std::memcpy(*pos, instance.words, count * sizeof(uint32_t));
        *pos += count;
    }
    server->zlx.lastStatus = instance.status;
}

}  // namespace

extern "C" {

void stmiZldtTranslateDecision_v7q(CIL2Server_v7q* /*server*/, STM_ZLDT_ENTRY_V7Q* decision,
                                   STM_ZLX_STATUS_V7Q* status) {
    if (!decision || !status) return;
    uint32_t d = *decision;
    uint32_t s = *status;

    const uint32_t before = s;
    s |= 0x60;
    if (!(d & 4)) {
        switch (d & 7) {
        case 0: s &= ~0x23u; break;
        case 1: s = (before & 0x9C) | 0x61; break;
        case 2: s = (s & ~1u) | 2; break;
        default: s |= 3; break;
        }
    }

    switch ((d >> 3) & 3) {
    case 0: s &= ~0x4Cu; break;
    case 1: s = (s & ~0xCu) | 0x4; break;
    case 2: s = (s & ~0xCu) | 0x8; break;
    default: s |= 0xC; break;
    }

    // Depth test and compression modes that disagree fall back to the mode
    // both support.
    if ((d & 7) && (d & 0x18) && ((d >> 3) & 3) != (d & 7)) {
        d = (d & ~0x1Fu) | 0x10 | 2;
        s = (s & ~0xFu) | 0x8 | 2;
    }

    switch ((d >> 5) & 3) {
    case 0: s &= ~0x10u; break;
    case 1:
    case 2: s |= 0x10; break;
    default: break;
    }

    *decision = STM_ZLDT_ENTRY_V7Q(d);
    *status = STM_ZLX_STATUS_V7Q(s);
}

void stmiUpdateZlxState_v7q(CIL2Server_v7q* server, STM_ZLX_INSTANCE_V7Q* instance) {
    if (!server || !instance) return;
    std::memset(instance->words, 0, sizeof instance->words);

    // The instance keeps its normalised key; the translation works on a copy.
    STM_ZLX_STATEKEY_V7Q key = instance->key;
    STM_ZLDT_STATEKEY_V7Q index = 0;
    stmiZldtTranslateStateKey_v7q(&key, &index);
    STM_ZLDT_ENTRY_V7Q decision = 0;
    stmiZldtGetDecision_v7q(&index, &decision);
    if ((key.k4 & 0x40) && (decision & 0x18)) decision = STM_ZLDT_ENTRY_V7Q((decision & ~0x18) | 0x10);
    STM_ZLX_STATUS_V7Q status = instance->status;
    stmiZldtTranslateDecision_v7q(server, &decision, &status);

    uint32_t words[STM_ZLX_WORDS];
    buildWords(server, key, status, words);
    std::memcpy(instance->words, words, sizeof words);
    instance->count = STM_ZLX_WORDS;
    instance->status = status;
}

STM_ZLX_STATEKEY_V7Q* stmGetCurZlxStateKey_v7q(CIL2Server_v7q* server) {
    return server ? &server->zlx.current : nullptr;
}

void stmUpdateZlx_v7q(CIL2Server_v7q* server, const STM_ZLX_UPDATE_ARG_V7Q* arg) {
    if (!server || !arg) return;
    STM_ZLX_STATE_V7Q& zlx = server->zlx;

    zlx.current.k6 = uint8_t((zlx.current.k6 & ~0x2) | (zlx.layerFlag ? 0x2 : 0));
    stmiUpdateZlxStateKey_v7q(arg->pOmState, arg->pPixelShader, &zlx.current);

    STM_ZLX_STATEKEY_V7Q key = zlx.current;
    stmiProcessZlxStateKey_v7q(&key);
    if (!sameKey(key, zlx.normalised)) {
        zlx.normalised = key;
        server->stmDirty.stateDirty |= STM_DIRTY_ZLX_KEY;
    }
    if (!(server->stmDirty.stateDirty & STM_DIRTY_ZLX_KEY)) return;

    UTL_INSTANCE_CACHE* cache = server->pInstanceCache;
    uint32_t index = UTL_INSTANCE_NONE;
    const uint32_t found = cache ? utlLookupInstance(cache, &key, &index) : UTL_INSTANCE_FAILED;
    auto* instance = (found == UTL_INSTANCE_NEW || found == UTL_INSTANCE_FOUND)
                         ? static_cast<STM_ZLX_INSTANCE_V7Q*>(utlGetInstance(cache, index))
                         : nullptr;
    if (!instance) {
        // No room to keep the words: work them out for this draw alone, so
        // the chip still gets the configuration the key asks for.
        if (cache) utlReleaseInstance(cache, 0);
        STM_ZLX_INSTANCE_V7Q local{};
        local.key = key;
        stmiUpdateZlxState_v7q(server, &local);
        writeInstance(server, local, arg->ppWritePos);
        zlx.lastInstance = 0;
        return;
    }
    if (found == UTL_INSTANCE_NEW) {
        instance->key = key;
        stmiUpdateZlxState_v7q(server, instance);
    } else if (zlx.lastInstance == index + 1) {
        utlReleaseInstance(cache, 0);
        return;
    }
    writeInstance(server, *instance, arg->ppWritePos);
    zlx.lastInstance = index + 1;
    utlReleaseInstance(cache, 0);
}

}  // extern "C"

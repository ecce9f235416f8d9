// Z-cull key: normalisation (states that configure Z-cull alike become one
// key, so the instance cache holds one entry for them) and translation of a
// normalised key into the decision-table index.
#include <array>

#include "core/chip/zcull.h"

namespace {

constexpr uint32_t bit(uint32_t n) { return 1u << n; }

// Depth-test column of the index from W bits 0-4; other codes have none.
constexpr std::array<uint8_t, 32> kT9 = [] {
    std::array<uint8_t, 32> t{};
    t[1] = 1;
    t[3] = 2;
    t[5] = 3;
    t[9] = 4;
    t[17] = 5;
    return t;
}();

// Index bits 7-8 from W bits 7-9.
constexpr std::array<uint8_t, 8> kT10 = {0, 1, 0, 2, 0, 3, 0, 0};

// Class of the index (bits 0-2) from the shader and output bits.
uint32_t indexClass(const STM_ZLX_STATEKEY_V7Q& key) {
    const bool any = (key.k4 & 0x0F) != 0;
    const uint32_t output = (key.k4 >> 4) & 3;
    if (key.k5 & bit(1)) return any ? 7 : 6;
    if (output == 0) return any ? 1 : 0;
    if (key.k5 & bit(0)) return any ? 7 : 6;
    if (output == 2) return any ? 5 : 3;
    return any ? 4 : 2;
}

}  // namespace

extern "C" {

void stmiUpdateZlxStateKey_v7q(const STM_OM_STATE_V7Q* om, const STM_PSHADER_V7Q* ps, STM_ZLX_STATEKEY_V7Q* key) {
    if (!key) return;
    const uint8_t colorMask = om ? om->colorWriteRtMask : 0;
    const uint8_t secondMask = om ? om->secondRtMask : 0;
    const uint8_t firstFlags = om ? om->flagByte[0] : 0;
    const STM_PS_SHADER_INFO_V7Q* info = ps ? ps->pShaderInfo : nullptr;

    uint8_t k6 = key->k6 & uint8_t(~(bit(2) | bit(3) | bit(4) | bit(5)));
    if (secondMask) k6 |= bit(2);
    // A shader that writes no colour leaves the bound targets untouched.
    if (colorMask && (!info || info->outputFlag)) k6 |= bit(3);
    if (firstFlags & secondMask) k6 |= bit(4);
    if (info && (info->flagWord3 & 1)) k6 |= bit(5);
    key->k6 = k6;

    uint8_t k4 = key->k4 & 0x74;
    uint8_t k5 = key->k5 & uint8_t(~bit(2));
    if (info) {
        const uint8_t f = info->flagByte;
        k4 = uint8_t((k4 & ~(bit(0) | bit(1) | bit(3) | bit(6))) | ((f >> 2) & 1) | ((f >> 3) & 1) << 1 |
                     ((f >> 4) & 1) << 3 | ((f >> 1) & 1) << 6 | bit(7));
        if (info->flagByte2 & bit(6)) k5 |= bit(2);
    }
    key->k4 = k4;
    key->k5 = k5;
}

void stmiProcessZlxStateKey_v7q(STM_ZLX_STATEKEY_V7Q* key) {
    if (!key) return;
    const uint8_t b0 = key->w[0];
    const uint8_t k5 = key->k5;
    // The depth unit has nothing to do (so the key's word goes) when no
    // depth-bounds test runs, the depth test is off or passes everything
    // without writing, and no occlusion query needs its samples counted
    // (byte 5 bit 5). The request word built from this key is the only place
    // the depth test and depth writes are switched on: with any one of these
    // conditions alone clearing the word, ordinary depth-tested draws would
    // neither test nor write depth.
    const bool a = !(k5 & bit(5)) && !(b0 & bit(6)) && !((b0 & bit(0)) && (b0 & 0x22) != 2);
    const bool both = (k5 & 0x18) == 0x18;

    if ((b0 & bit(7)) && (k5 & bit(6))) {
        if (both) {
            stmZlxSetKeyWord(*key, 0);
            return;
        }
        if (key->k6 & bit(0)) {
            key->w[3] &= 0xC4;
            key->w[2] &= 0x78;
            key->w[1] &= 0x8F;
            key->k6 &= uint8_t(~bit(0));
        }
        if (a) {
            key->k5 &= uint8_t(~bit(5));
            key->w[0] &= 0xC0;
            return;
        }
    } else {
        if (a || both) {
            stmZlxSetKeyWord(*key, 0);
            return;
        }
        key->w[2] = 0;
        key->k5 &= 0xA7;
        key->w[3] &= 0xC0;
        key->w[1] = 0;
        key->w[0] &= uint8_t(~bit(7));
    }

    if (key->k5 & bit(7)) {
        key->k5 &= uint8_t(~bit(7));
        key->w[0] &= uint8_t(~bit(5));
    }
}

void stmiZldtTranslateStateKey_v7q(STM_ZLX_STATEKEY_V7Q* key, STM_ZLDT_STATEKEY_V7Q* index) {
    if (!key) return;
    uint32_t w = stmZlxKeyWord(*key);

    const uint32_t v = w | ((w & 0x600C00) >> 2);
    w = (v & bit(8)) ? ((v & 0xFF9FE3FF) | 0x10000) : (v & 0xFF99F3FF);

    if (w & bit(19)) {
        w = (w & ~bit(23)) | bit(27);
    } else {
        w &= ~(bit(28) | bit(29));
    }
    if (w & bit(9)) {
        w = (w & ~(7u << 13)) | bit(17) | bit(18);
    } else {
        w &= ~bit(16);
    }
    if (w & bit(20)) {
        w = (w & ~(7u << 24)) | bit(28) | bit(29);
    } else {
        w &= ~bit(27);
    }

    if (key->k5 & bit(3)) {
        w = (w & ~(0x1FFu << 8)) | ((w >> 19) & 0x1FF) << 8;
    } else if (!(key->k5 & bit(4))) {
        const uint32_t t = (w & 0x0FF80000) >> 11;
        w = (w | (t & 0x7000)) & (t | 0xFFFE70FF);
    }
    w &= ~(0x1FFu << 19);
    stmZlxSetKeyWord(*key, w);

    if (!index) return;
    *index = STM_ZLDT_STATEKEY_V7Q(indexClass(*key) | uint32_t(kT9[w & 0x1F]) << 3 | ((w >> 5) & 1) << 6 |
                                   uint32_t(kT10[(w >> 7) & 7]) << 7 | ((w >> 14) & 1) << 9 | ((w >> 13) & 1) << 10 |
                                   ((w >> 12) & 1) << 11 | ((w >> 15) & 1) << 12 | ((w >> 6) & 1) << 13);
}

}  // extern "C"

// Initial reference lists of H.264 pictures, frame and field decoding, and
// the list modification commands of a slice header.
#include "Server/vpm/Video/vpm_h264_reflists.h"

#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_dxva_h264.h"

namespace {

constexpr uint32_t kTop = 1;
constexpr uint32_t kBottom = 2;

using RecordList = const H264RefRecord * [H264_MAX_REFS * 2];

void append(uint8_t* list, uint32_t* count, const H264FieldRecord& field) {
    if (*count >= H264_LIST_BYTES) return;
    list[(*count)++] = uint8_t((field.bufferIndex & 0x7F) | (field.bottomField ? 0x80 : 0));
}

// The records of one kind whose both fields are references (frame lists).
uint32_t frames(const H264RefRecord* records, uint32_t count, RecordList out) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (records[i].refFlags == 3) out[n++] = &records[i];
    return n;
}

uint32_t all(const H264RefRecord* records, uint32_t count, RecordList out) {
    for (uint32_t i = 0; i < count; ++i) out[i] = &records[i];
    return count;
}

template <typename Less>
void sortRecords(RecordList list, uint32_t count, Less less) {
    std::sort(list, list + count, less);
}

// MaxFrameNum of the stream. The exponent is at most 16 in a stream the
// picture checks accept; a record that skipped them cannot shift past that.
int32_t h264MaxFrameNum(const DXVA_PicParams_H264* p) {
    return int32_t(1) << (std::min<uint32_t>(p->log2_max_frame_num_minus4, 12) + 4);
}

bool sameListEntries(const uint8_t* a, uint32_t countA, const uint8_t* b, uint32_t countB) {
    return countA == countB && memcmp(a, b, countA) == 0;
}

void writeInfo(H264RefInfo* info, const H264RefRecord& r, const H264FieldRecord& field, bool longTerm, bool fieldPic) {
    if (field.bufferIndex >= H264_REF_INFO_ENTRIES) return;  // no entry for such an index
    H264RefInfo& e = info[field.bufferIndex];
    e.kind = uint32_t(r.kind);
    e.bufferIndex = field.bufferIndex;
    e.refBits = uint8_t(((r.refFlags * 2) & 7) + (longTerm ? 1 : 0));
    if (!fieldPic) {
        e.topNum = e.bottomNum = longTerm ? r.frame.longTermPicNum : r.frame.picNum;
        return;
    }
    if (r.refFlags & 1) e.topNum = longTerm ? r.top.longTermPicNum : r.top.picNum;
    if (r.refFlags & 2) e.bottomNum = longTerm ? r.bottom.longTermPicNum : r.bottom.picNum;
}

}  // namespace

uint32_t vpmi9_CeilLog2(uint32_t n) {
    uint32_t v = n - 1;
    uint32_t bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

void vpmi9_H264BuildDpb(H264Dpb* dpb, const DXVA_PicParams_H264* p, const uint8_t refBufferIndex[16],
                        uint8_t currBufferIndex, H264RefInfo info[H264_REF_INFO_ENTRIES]) {
    const bool fieldPic = p->field_pic();
    const uint32_t parity = (p->CurrPic & 0x80) ? kBottom : kTop;
    const int32_t otherKind = parity == kTop ? 2 : 1;
    const int32_t maxFrameNum = h264MaxFrameNum(p);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t entry = p->RefFrameList[i];
        const uint8_t buffer = refBufferIndex[i];
        const int32_t f = int32_t((p->UsedForReferenceFlags >> (2 * i)) & 3);
        if (entry == 0xFF || buffer == H264_NO_BUFFER || f == 0) continue;
        const bool sameFrame = fieldPic && buffer == currBufferIndex;
        const int32_t topPoc = p->FieldOrderCntList[i][0];
        const int32_t bottomPoc = p->FieldOrderCntList[i][1];
        if (entry & 0x80) {
            if (dpb->longCount >= H264_MAX_REFS) continue;
            H264RefRecord& r = dpb->longTerm[dpb->longCount++];
            const int32_t idx = p->FrameNumList[i];
            r.kind = 3;
            r.refFlags = r.refFlagsCopy = f;
            r.longTermFrameIdx = idx;
            if (!fieldPic) {
                r.frame.bufferIndex = buffer;
                r.frame.isLongTerm = 1;
                r.frame.longTermFrameIdx = idx;
                r.frame.longTermPicNum = idx;
                continue;
            }
            if (sameFrame) r.kind = otherKind;
            r.top.bufferIndex = r.bottom.bufferIndex = buffer;
            r.bottom.bottomField = 1;
            for (uint32_t field = kTop; field <= kBottom; ++field) {
                if (!(f & int32_t(field))) continue;
                H264FieldRecord& fr = field == kTop ? r.top : r.bottom;
                fr.isLongTerm = 1;
                fr.isReference = 1;
                fr.longTermFrameIdx = idx;
                fr.longTermPicNum = 2 * idx + (field == parity ? 1 : 0);
            }
            continue;
        }
        if (dpb->shortCount >= H264_MAX_REFS) continue;
        H264RefRecord& r = dpb->shortTerm[dpb->shortCount++];
        r.kind = 3;
        r.refFlags = f;
        r.frameNum = p->FrameNumList[i];
        r.frameNumWrap = r.frameNum > int32_t(p->frame_num) ? r.frameNum - maxFrameNum : r.frameNum;
        r.framePoc = std::min(topPoc, bottomPoc);
        if (!fieldPic) {
            r.frame.bufferIndex = buffer;
            r.frame.poc = r.frame.pocCopy = r.framePoc;
            r.frame.picNum = r.frameNumWrap;
            r.frame.isReference = 1;
            continue;
        }
        if (sameFrame) {
            r.framePoc = parity == kTop ? bottomPoc : topPoc;
            r.kind = otherKind;
        }
        r.top.bufferIndex = r.bottom.bufferIndex = buffer;
        r.bottom.bottomField = 1;
        for (uint32_t field = kTop; field <= kBottom; ++field) {
            if (!(f & int32_t(field))) continue;
            H264FieldRecord& fr = field == kTop ? r.top : r.bottom;
            fr.isReference = 1;
            fr.picNum = 2 * r.frameNumWrap + (field == parity ? 1 : 0);
            fr.poc = field == kTop ? topPoc : bottomPoc;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        const bool longTerm = pass == 1;
        const H264RefRecord* records = longTerm ? dpb->longTerm : dpb->shortTerm;
        const uint32_t count = longTerm ? dpb->longCount : dpb->shortCount;
        for (uint32_t i = 0; i < count; ++i) {
            const H264RefRecord& r = records[i];
            if (!fieldPic) {
                writeInfo(info, r, r.frame, longTerm, false);
                continue;
            }
            if (r.refFlags & 1) writeInfo(info, r, r.top, longTerm, true);
            if (r.refFlags & 2) writeInfo(info, r, r.bottom, longTerm, true);
        }
    }
}

void vpmi9_H264InterleaveFields(uint32_t parity, const H264RefRecord* const* sorted, uint32_t count, uint8_t* list,
                                uint32_t* listCount, bool longTerm) {
    auto usable = [longTerm](const H264FieldRecord& f) {
        return f.isReference && (longTerm ? f.isLongTerm != 0 : f.isLongTerm == 0);
    };
    auto fieldOf = [](const H264RefRecord* r, uint32_t which) -> const H264FieldRecord& {
        return which == kTop ? r->top : r->bottom;
    };
    const uint32_t other = parity == kTop ? kBottom : kTop;
    uint32_t same = 0, opposite = 0;
    // Each cursor stops on its next usable field; count means exhausted.
    auto advance = [&](uint32_t& cursor, uint32_t which) {
        while (cursor < count && !usable(fieldOf(sorted[cursor], which))) ++cursor;
    };
    advance(same, parity);
    advance(opposite, other);
    while (same < count || opposite < count) {
        if (same < count) {
            append(list, listCount, fieldOf(sorted[same++], parity));
            advance(same, parity);
        }
        if (opposite < count) {
            append(list, listCount, fieldOf(sorted[opposite++], other));
            advance(opposite, other);
        }
    }
}

uint32_t vpmi9_H264InitRefLists(const H264Dpb* dpb, const DXVA_PicParams_H264* p, H264InitialLists* lists) {
    uint8_t* listP = lists->entries;
    uint8_t* list0 = lists->entries + H264_LIST_BYTES;
    uint8_t* list1 = lists->entries + 2 * H264_LIST_BYTES;
    uint32_t& countP = lists->counts[0];
    uint32_t& count0 = lists->counts[1];
    uint32_t& count1 = lists->counts[2];
    RecordList st, lt, low, high;

    if (!p->field_pic()) {
        const uint32_t ns = frames(dpb->shortTerm, dpb->shortCount, st);
        const uint32_t nl = frames(dpb->longTerm, dpb->longCount, lt);
        sortRecords(lt, nl, [](auto a, auto b) { return a->frame.longTermPicNum < b->frame.longTermPicNum; });
        // List P: descending picture number, then the long-term frames.
        RecordList byNum;
        std::copy(st, st + ns, byNum);
        sortRecords(byNum, ns, [](auto a, auto b) { return a->frame.picNum > b->frame.picNum; });
        for (uint32_t i = 0; i < ns; ++i) append(listP, &countP, byNum[i]->frame);
        for (uint32_t i = 0; i < nl; ++i) append(listP, &countP, lt[i]->frame);
        // B lists: by picture order count around the current picture's.
        const int32_t current = std::min(p->CurrFieldOrderCnt[0], p->CurrFieldOrderCnt[1]);
        uint32_t nLow = 0, nHigh = 0;
        for (uint32_t i = 0; i < ns; ++i) {
            if (st[i]->framePoc < current) low[nLow++] = st[i];
            if (st[i]->framePoc > current) high[nHigh++] = st[i];
        }
        sortRecords(low, nLow, [](auto a, auto b) { return a->framePoc > b->framePoc; });
        sortRecords(high, nHigh, [](auto a, auto b) { return a->framePoc < b->framePoc; });
        for (uint32_t i = 0; i < nLow; ++i) append(list0, &count0, low[i]->frame);
        for (uint32_t i = 0; i < nHigh; ++i) append(list0, &count0, high[i]->frame);
        for (uint32_t i = 0; i < nHigh; ++i) append(list1, &count1, high[i]->frame);
        for (uint32_t i = 0; i < nLow; ++i) append(list1, &count1, low[i]->frame);
        for (uint32_t i = 0; i < nl; ++i) {
            append(list0, &count0, lt[i]->frame);
            append(list1, &count1, lt[i]->frame);
        }
    } else {
        const uint32_t parity = (p->CurrPic & 0x80) ? kBottom : kTop;
        const uint32_t ns = all(dpb->shortTerm, dpb->shortCount, st);
        const uint32_t nl = all(dpb->longTerm, dpb->longCount, lt);
        sortRecords(lt, nl, [](auto a, auto b) { return a->longTermFrameIdx < b->longTermFrameIdx; });
        RecordList byWrap;
        std::copy(st, st + ns, byWrap);
        sortRecords(byWrap, ns, [](auto a, auto b) { return a->frameNumWrap > b->frameNumWrap; });
        vpmi9_H264InterleaveFields(parity, byWrap, ns, listP, &countP, false);
        vpmi9_H264InterleaveFields(parity, lt, nl, listP, &countP, true);

        const int32_t current = parity == kTop ? p->CurrFieldOrderCnt[0] : p->CurrFieldOrderCnt[1];
        uint32_t nLow = 0, nHigh = 0;
        for (uint32_t i = 0; i < ns; ++i) {
            if (st[i]->framePoc <= current)
                low[nLow++] = st[i];
            else
                high[nHigh++] = st[i];
        }
        sortRecords(low, nLow, [](auto a, auto b) { return a->framePoc > b->framePoc; });
        sortRecords(high, nHigh, [](auto a, auto b) { return a->framePoc < b->framePoc; });
        RecordList ordered0, ordered1;
        std::copy(low, low + nLow, ordered0);
        std::copy(high, high + nHigh, ordered0 + nLow);
        std::copy(high, high + nHigh, ordered1);
        std::copy(low, low + nLow, ordered1 + nHigh);
        vpmi9_H264InterleaveFields(parity, ordered0, ns, list0, &count0, false);
        vpmi9_H264InterleaveFields(parity, lt, nl, list0, &count0, true);
        vpmi9_H264InterleaveFields(parity, ordered1, ns, list1, &count1, false);
        vpmi9_H264InterleaveFields(parity, lt, nl, list1, &count1, true);
    }
    if (count1 > 1 && sameListEntries(list0, count0, list1, count1)) std::swap(list1[0], list1[1]);
    return 0;
}

namespace {

// The entry of the reference table naming a picture number, or 0xFF.
uint8_t findPicture(const H264RefInfo* table, bool fieldPic, bool longTerm, int32_t number) {
    for (uint32_t i = 0; i < H264_MAX_REFS; ++i) {
        const H264RefInfo& e = table[i];
        if (!e.kind || bool(e.refBits & 1) != longTerm) continue;
        const bool top = e.refBits & 2, bottom = e.refBits & 4;
        if (!fieldPic) {
            if (top && bottom && e.topNum == number) return e.bufferIndex;
            continue;
        }
        if (top && e.topNum == number) return e.bufferIndex;
        if (bottom && e.bottomNum == number) return uint8_t(e.bufferIndex | 0x80);
    }
    return 0xFF;
}

}  // namespace

void vpmi9_H264_SW(uint8_t* list, uint32_t* length, const DXVA_PicParams_H264* p, const H264RefInfo* table,
                   uint32_t numRefIdxActiveMinus1, const uint32_t* idc, const uint32_t* absDiffPicNumMinus1,
                   const uint32_t* longTermPicNum) {
    const uint32_t n = std::min(numRefIdxActiveMinus1 + 1, H264_LIST_BYTES - 1);
    const bool fieldPic = p->field_pic();
    int32_t maxPicNum = h264MaxFrameNum(p);
    int32_t currPicNum = p->frame_num;
    if (fieldPic) {
        maxPicNum *= 2;
        currPicNum = currPicNum * 2 + 1;
    }
    int32_t picNumPred = currPicNum;
    uint32_t refIdx = 0;
    for (uint32_t c = 0; idc[c] != 3 && refIdx < n; ++c) {
        uint32_t command = idc[c];
        if (command > 3) {
            vpmi9_DebugPrintf("vpmi9_H264_SW: Invalid remapping_of_pic_nums_idc command!");
            command = 2;
        }
        uint8_t entry;
        if (command < 2) {
            const int32_t diff = int32_t(absDiffPicNumMinus1[c]) + 1;
            int32_t noWrap;
            if (command == 0) {
                noWrap = picNumPred - diff;
                if (noWrap < 0) noWrap += maxPicNum;
            } else {
                noWrap = picNumPred + diff;
                if (noWrap >= maxPicNum) noWrap -= maxPicNum;
            }
            picNumPred = noWrap;
            const int32_t picNum = noWrap > currPicNum ? noWrap - maxPicNum : noWrap;
            entry = findPicture(table, fieldPic, false, picNum);
        } else {
            entry = findPicture(table, fieldPic, true, int32_t(longTermPicNum[c]));
        }
        // Insert at refIdx, then drop later entries naming the same picture.
        for (uint32_t i = n; i > refIdx; --i) list[i] = list[i - 1];
        list[refIdx++] = entry;
        uint32_t next = refIdx;
        for (uint32_t i = refIdx; i <= n; ++i)
            if (list[i] != entry) list[next++] = list[i];
    }
    *length = n;
}

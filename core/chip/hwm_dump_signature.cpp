// Signature captures written as CSV files: one row per issued signature, or
// per draw from the per-draw signature buffer.
#include <cstdio>

#include "core/chip/counter_names.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_dump_writer.h"
#include "core/chip/mm_chip.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
// Each register pair fills two words of a signature item.
constexpr uint32_t kSignatureWords = 2 * HWM_SIGNATURE_REGISTERS;
constexpr uint32_t kPerDrawWords = 2 * HWM_PER_DRAW_SIGNATURES;

// The per-draw signature buffer, locked for the CPU for the scope (after the
// GPU finished writing it); null words when it cannot be had.
class LockedBuffer {
public:
    LockedBuffer(CIL2Server_v7q* server, MM_ALLOCATION_V7Q& buffer) : server_(server), handle_(buffer.hAllocation) {
        if (!handle_) return;
        MMARG_LOCK lock{};
        lock.allocation = handle_;
        lock.flagsL = MM_LOCK_L_SYNC;
        if (coreFailed(mmLock_v7q(server, &lock))) {
            handle_ = nullptr;
            return;
        }
        words_ = reinterpret_cast<const uint32_t*>(uintptr_t(lock.cpuAddress));
        count_ = words_ ? buffer.desc.size / 4 : 0;
    }
    ~LockedBuffer() {
        if (!handle_) return;
        MMARG_UNLOCK unlock{1, &handle_};
        mmUnlock_v7q(server_, &unlock);
    }
    LockedBuffer(const LockedBuffer&) = delete;
    LockedBuffer& operator=(const LockedBuffer&) = delete;

    // The n words from first, or null when the buffer does not hold them.
    const uint32_t* at(uint64_t first, uint32_t n) const {
        return words_ && first + n <= count_ ? words_ + first : nullptr;
    }

private:
    CIL2Server_v7q* server_;
    __SvcAllocation* handle_;
    const uint32_t* words_ = nullptr;
    uint64_t count_ = 0;
};

}  // namespace

extern "C" {

void hwmDumpSignature_v7q(CIL2Server_v7q* server) {
    if (!server || server->options.PerDrawSignatureDump || !server->pSignatureList) return;
    hwmdump::DumpText f;
    f.setPath("%sSIG.CSV", server->options.ChipImage_Command_Dump_Path);
    // The file holds what was collected since the last call.
    hwmdump::HeaderText h;
    h.add("Num,");
    for (uint32_t i = 0; i < HWM_SIGNATURE_REGISTERS; ++i)
        h.add("%s,%s,", hwmSignatureNames()[i], hwmSignatureNames()[i]);
    h.add("%s", kLineEnd);
    f.header(h.text());

    int row = 0;
    hwmdump::walkList<HWM_SIGNATURE_RECORD_V7Q>(server, server->pSignatureList, HWM_POOL_SIGNATURE,
                                                [&](const HWM_SIGNATURE_RECORD_V7Q&, const uint32_t* item) {
                                                    if (!item) return;  // a per-draw signature: not in this file
                                                    f.add("%d,", row++);
                                                    for (uint32_t w = 0; w < kSignatureWords; ++w)
                                                        f.add("0x%08x,", item[w]);
                                                    f.add("%s", kLineEnd);
                                                });
}

void hwmDumpPerDrawSignature_v7q(CIL2Server_v7q* server) {
    if (!server || !server->pSignatureList) return;
    char name[HWM_DUMP_PATH_BYTES];
    hwmdump::scriptName(server, name, sizeof name);
    hwmdump::DumpText f;
    f.setPath("%sDUMP/SIG_%s_BRIDGE%04d.CSV", server->options.ChipImage_Command_Dump_Path, name,
              int(server->counters.frameNumber));
    hwmdump::HeaderText h;
    h.add("DrawNum, DrawType, DrawLineNum,");
    for (uint32_t i = 0; i < HWM_PER_DRAW_SIGNATURES; ++i)
        h.add("%s,%s,", hwmPerDrawSignatureNames()[i], hwmPerDrawSignatureNames()[i]);
    h.add("%s", kLineEnd);
    f.header(h.text());

    if (server->pService) cmFlush(server->pService, 0);  // the GPU fills the buffer before it is read
    LockedBuffer buffer(server, server->perDrawSignature);
    uint64_t element = 0;
    hwmdump::walkList<HWM_SIGNATURE_RECORD_V7Q>(
        server, server->pSignatureList, HWM_POOL_SIGNATURE, [&](const HWM_SIGNATURE_RECORD_V7Q& r, const uint32_t*) {
            // Element i's words sit at i x 24; the buffer bounds how many draws it holds.
            const uint32_t* words = buffer.at(element++ * kPerDrawWords, kPerDrawWords);
            if (!words) return;
            f.add("%d,%d,%d,", int(r.drawNumber), int(r.drawType), int(r.drawLine));
            for (uint32_t w = 0; w < kPerDrawWords; ++w) f.add("0x%08x,", words[w]);
            f.add("%s", kLineEnd);
        });
}

}  // extern "C"

// Hardware-context image dumps: "tmp/DRAW%04d.IMG" under the chip-image dump
// folder, one file per call, numbered across the process. The file holds a
// header, the region table that tells a reader which registers sit where,
// and the image bytes.
#include <atomic>
#include <cstdio>

#include "core/chip/stm_hwctx.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

// Numbers of the dump files; skipped numbers are possible (a failed lock
// still takes one).
std::atomic<uint32_t> g_stmDumpNumber{0};

// The dump folder comes from a setting and always ends in '/'.
constexpr char kDumpName[] = "%stmp/DRAW%04u.IMG";
constexpr size_t kDumpPathBytes = sizeof(CIL2_REGOPTIONS_V7Q::ChipImage_Command_Dump_Path) + 32;

bool imageInside(const MM_ALLOCATION_V7Q* a, uint32_t offset) {
    return uint64_t(offset) + STM_HWCTX_IMAGE_BYTES <= a->desc.size;
}

}  // namespace

extern "C" {

void stmSaveContextBufferToFile_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation, uint32_t offset) {
    if (!server || !server->options.DumpChipImagePerDraw || !allocation || !allocation->hAllocation) return;
    // An image that would run past its allocation is not read.
    if (!imageInside(allocation, offset)) return;

    cmFlush(server->pService, 0);
    cmCModelFlushEngine(server->pService, 1);

    char path[kDumpPathBytes];
    const uint32_t number = g_stmDumpNumber.fetch_add(1);
    const int n = std::snprintf(path, sizeof path, kDumpName, server->options.ChipImage_Command_Dump_Path, number);
    if (n < 0 || size_t(n) >= sizeof path) return;

    MMARG_LOCK lock{};
    lock.allocation = allocation->hAllocation;
    lock.flagsL = MM_LOCK_L_SYNC;
    if (coreFailed(mmLock_v7q(server, &lock))) return;
    __SvcAllocation* locked = allocation->hAllocation;
    MMARG_UNLOCK unlock{1, &locked};
    if (!lock.cpuAddress) {
        mmUnlock_v7q(server, &unlock);
        return;
    }

    const STM_HWCTX_DUMP_HEADER header{STM_HWCTX_DUMP_MAGIC, STM_HWCTX_DUMP_VERSION, STM_HWCTX_IMAGE_BYTES,
                                       uint32_t(kStmHwCtxDumpRegions.size())};
    const auto* image = reinterpret_cast<const uint8_t*>(uintptr_t(lock.cpuAddress)) + offset;
    if (osDumpDataFile(path, &header, sizeof header, 0) &&
        osDumpDataFile(path, kStmHwCtxDumpRegions.data(),
                       uint32_t(sizeof(STM_HWCTX_DUMP_REGION) * kStmHwCtxDumpRegions.size()), 1))
        osDumpDataFile(path, image, STM_HWCTX_IMAGE_BYTES, 1);

    mmUnlock_v7q(server, &unlock);
}

}  // extern "C"

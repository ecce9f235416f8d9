// What the dump writers share: the file text they collect, the names their
// files take and the walk over a capture list.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "core/chip/hwm.h"
#include "core/chip/hwm_dump.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"
#include "core/services/txt_buffer.h"
#include "core/services/utl_array_list.h"

namespace hwmdump {

// Text of one dump file: a header written straight (starting the file
// afresh) and rows collected in a buffer that goes out, appended, when full
// and at the end.
class DumpText {
public:
    DumpText() { BufferInit(&buffer_, HWM_DUMP_BUFFER_BYTES); }
    ~DumpText() {
        flush();
        BufferDeinit(&buffer_);
    }
    DumpText(const DumpText&) = delete;
    DumpText& operator=(const DumpText&) = delete;

    // False when the name does not fit (nothing is then written).
    bool setPath(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* path() const { return path_; }

    // Starts the file afresh with the text.
    void header(const char* text) {
        if (valid_) hwmDumpDataFile(buffer_, path_, text, uint32_t(std::strlen(text)), 0, 0);
    }
    // Adds formatted text to the buffer.
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void flush() {
        if (valid_ && buffer_ && buffer_->used) hwmDumpDataFile(buffer_, path_, "", 0, 1, 1);
    }

private:
    BufferStr* buffer_ = nullptr;
    char path_[HWM_DUMP_PATH_BYTES] = {};
    bool valid_ = false;
};

// A header line assembled piece by piece before it is written.
class HeaderText {
public:
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* text() const { return text_; }
    bool complete() const { return !cut_; }

private:
    char text_[HWM_DUMP_BUFFER_BYTES] = {};
    uint32_t used_ = 0;
    bool cut_ = false;
};

// The script name of the file names ("%p" of the server when empty), with
// folder separators replaced so the name stays inside the dump folder.
void scriptName(const CIL2Server_v7q* server, char* out, uint32_t size);
// The executable's name (the per-application record's, else the process's).
void applicationName(const CIL2Server_v7q* server, char* out, uint32_t size);
// A name piece made safe for a file name: every '/' becomes '_'.
void keepInFolder(char* name);
// Number of GPCs in use (non-zero 4-bit groups 0-2 of the slice mask).
uint32_t gpcsInUse(uint32_t sliceMask);

inline uint64_t read64(const uint32_t* words, uint32_t index) {
    uint64_t v;
    std::memcpy(&v, words + index, sizeof v);
    return v;
}

// Whether a record owns a pool item: a per-draw signature points at the
// signature buffer instead.
template <class Record>
bool hasItem(const Record&) {
    return true;
}
inline bool hasItem(const HWM_SIGNATURE_RECORD_V7Q& record) { return record.pBuffer == nullptr; }

// Walks a capture list in order: the GPU is given everything submitted so
// far, each record whose item maps is handed to row with the item's words,
// every item is given back, and the list is destroyed. A record without an
// item (a per-draw signature) is handed over with null words; one whose pool
// is gone gives no row.
template <class Record, class Row>
void walkList(CIL2Server_v7q* server, UTL_ARRAYLIST*& list, uint32_t poolIndex, Row&& row) {
    if (!list) return;
    if (server->pService) cmFlush(server->pService, 0);
    HWM_ALLOC_POOL_V7Q* pool = poolIndex < HWM_POOL_COUNT ? server->pPool[poolIndex] : nullptr;
    const uint32_t count = utlArrayListGetCount(list);
    int32_t index = utlArrayListGetHead(list);
    for (uint32_t n = 0; n < count && index >= 0; ++n) {
        const auto* record = static_cast<const Record*>(utlArrayListGetAt(list, index));
        if (!record) break;
        if (!hasItem(*record)) {
            row(*record, nullptr);
        } else if (pool) {
            void* cpu = nullptr;
            if (!coreFailed(hwmAllocPoolGetData_v7q(server, pool, record->block, record->item, &cpu)) && cpu) {
                row(*record, static_cast<const uint32_t*>(cpu));
                hwmAllocPoolReleaseData_v7q(server, pool, record->block, record->item, &cpu, 1);
            }
            hwmAllocPoolDelete_v7q(server, pool, record->block, record->item);
        }
        index = utlArrayListGetNext(list, index);
    }
    utlArrayListDestroy(list);
    list = nullptr;
}

}  // namespace hwmdump

// Result dumps and the dump-information thread of the video drivers.
//
// The result digests: DumpResultMD5 hashes a surface or caller memory with
// MD5 and either hands the 32 hexadecimal digits to the caller (types 5 and
// 6, the extension function's requests) or appends them as a line to a file
// of the type's name under the dump root (types 0 to 4). The dump threads
// stay off for now: their switches read as off and no thread, fifo or file
// is made, so the decode and image paths ask for no digest
// (qv_get_dump_result_mode is 0).
#pragma once

#include <cstdint>
#include <pthread.h>

struct qvdrv_device;
struct qvdrv_surface;

enum : int32_t {
    QV_DUMP_DECODER = 0,
    QV_DUMP_PUT_SURFACE = 1,
    QV_DUMP_PUT_IMAGE = 2,
    QV_DUMP_GET_IMAGE = 3,
    QV_DUMP_QUERY_SURFACE_ATTRIBUTES = 4,
    QV_DUMP_RESOURCE_MD5 = 5,  // a surface's digest into the caller's text
    QV_DUMP_BUFFER_MD5 = 6,    // caller memory's digest into the caller's text
};

// One digest request, filled by the caller.
struct DumpResultRecord {
    char* text;          // types 5 and 6: receives 32 digits and a zero (33 bytes)
    const void* source;  // surface types: the qvdrv_surface; buffer types: the first byte
    int32_t width;       // bytes hashed per row
    int32_t height;      // rows
    int32_t pitch;       // distance between rows of buffer data
    uint32_t id;         // number in the dump file's name (type 0)
    int32_t frame;       // frame number of the dump line (type 0)
    int32_t format;
    int32_t type;          // QV_DUMP_*
    qvdrv_device* device;  // surface types: the device that maps the surface
    void* vpp_device;      // and its video-process device
};

// 0, or -1 (or the mapping's failure) with a message; a surface row or row
// count beyond what the mapping holds, negative sizes and missing data are
// refused before anything is read.
int32_t DumpResultMD5(DumpResultRecord* record);
// The 32 lower-case hexadecimal digits of the digest and a zero into out.
int32_t GetResourceMD5(DumpResultRecord* record, char out[33]);
int32_t GetBufferMD5(const DumpResultRecord* record, char out[33]);

int32_t StartDumpInfoThread(qvdrv_device* device, void* vppDevice);
int32_t StopDumpInfoThread(void);
int32_t StartDRThread(int32_t slot, uint32_t width, uint32_t height, qvdrv_device* device, void* vppDevice,
                      pthread_mutex_t* driverMutex, int32_t value);
int32_t StopDRThread(int32_t slot);
int32_t ExecDRThread(int32_t slot);
void qv_dump_info_record(int32_t kind, int32_t entry, int32_t delta);
int32_t qv_get_dump_result_mode(void);

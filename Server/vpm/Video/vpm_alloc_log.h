// The allocation log of the video devices: "Driver/Allocs.txt" under the
// dump root records the allocations and resources the driver creates or
// hands out, with the kernel's view of each allocation (size, layout,
// format, compression, segment, addresses) and the source position of the
// request; and the name tables that turn the kernel's codes into text.
//
// Every site logs only while the allocation-info bit of the video debug
// flags ("QV_Video_Alloc_Info") is set: a folder that happens to exist asks
// for nothing. The file is
// opened for appending and closed for every record; a record that cannot
// be written is dropped silently.
#pragma once

#include <cstdint>

struct __ServiceRec;
struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
struct VPM_CREATERESOURCE_ARG;

// "wrong format!" for codes outside a table or on one of its gaps.
const char* vpmi9_PoolName(uint32_t code);
const char* vpmi9_ResourceTypeName(uint32_t code);
const char* vpmi9_SegmentName(uint32_t code);
const char* vpmi9_CompressionName(uint32_t code);
const char* vpmi9_HwFormatName(uint32_t code);

// Asks the kernel about the allocation and appends the short form ("name
// handle (file:line)") or the long form of the record.
void vpmi9_DumpAllocInfo(__ServiceRec* service, const MM_ALLOCATION_V7Q* allocation, uint32_t shortForm,
                         const char* name, const char* file, int line);
// The long form of the resource's first allocation followed by the
// resource's pool, kind and size; always.
void PoolTypeHint(__ServiceRec* service, const RM_RESOURCE_V7Q* resource, const char* name, const char* file, int line);
// PoolTypeHint for the surface a front end just created, while the server's
// allocation-info bit is set (nothing when the creation gave no surface).
void PoolTypeHintForDevice(CIL2Server_v7q* server, const VPM_CREATERESOURCE_ARG* create, const char* name,
                           const char* file, int line);

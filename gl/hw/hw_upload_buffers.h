// Upload buffers: a few large driver-owned buffers that client vertex,
// index and indirect data is copied into before the GPU reads it. Space is
// handed out one request at a time with a linear cursor (each buffer's
// nextOffset and remaining); a request that does not fit restarts the
// buffer with a whole-buffer lock, and one larger than the buffer grows it
// to twice the request. The set belongs to the context's binding record.
#pragma once

#include <cstdint>

struct GLContext;
struct GLDevice;
struct HwBuffer;
struct HwContext;

struct HwUploadBuffers {
    HwBuffer* current;  // vertex requests use this one
    HwBuffer* first;    // double-buffered mode: the vertex pair (first == current)
    HwBuffer* second;
    HwBuffer* indexUpload;
    HwBuffer* spare0;
    HwBuffer* spare1;
    HwBuffer* auxiliary;  // sized on demand (indirect records from client memory)
};

// Initial sizes.
constexpr uint32_t kHwUploadPairBytes = 0x3FFC00;
constexpr uint32_t kHwUploadBytes = 0x7FF800;

struct HwUploadRequest {
    HwBuffer** slot;  // &current, &indexUpload or &auxiliary of the set
    uint32_t size;
    uint32_t offset;  // returned: where the caller's bytes go in the buffer
    void* pointer;    // returned: the CPU address of that place
};

// A new set into *out (double-buffered when the device says so): 1, or 0
// with nothing left allocated.
bool hwCreateUploadBuffers(GLContext* context, HwContext* hw, void** out);
// Reserves and maps the request's space: 1, or 0 with the buffer and its
// cursor unchanged. vertexSet: the device's double-buffered flag for the
// current slot, 0 for every other slot.
int hwUploadClientData(GLContext* context, HwContext* hw, HwUploadRequest* request, uint8_t vertexSet);
// Ends a request: unmaps the buffer now in the request's slot.
void hwUploadFinish(HwContext* hw, HwBuffer* buffer);
// The auxiliary buffer of at least size bytes: 1, or 0 with the slot empty.
int hwEnsureUploadSpace(HwContext* hw, uint32_t size);
// Releases every buffer of the set and the set; null is ignored.
void hwFreeUploadBuffers(GLDevice* device, HwUploadBuffers* set);

// Opening memory this layer did not allocate: a buffer another process or
// API shares by kernel handle, or an allocation of another resource of this
// process that a new resource is to be made over.
#pragma once

#include <cstdint>

struct HwContext;
struct HwSharedOpen;
struct __SvcAllocation;

// Opens what the request names and leaves the open information in
// `open->info`: 1, or 0 when nothing was opened (nothing is then held).
// The caller frees the information with svcFreeOpenResourceInfo on every
// path once its resource exists or failed; that also gives back the
// reference taken on an allocation of this process.
int hwOpenSharedResource(HwContext* hw, HwSharedOpen* open);

// The word that names an allocation to whoever opens or imports it: its
// kernel handle, or in virtual-machine mode the allocation's own handle
// word, which the machine's module resolves (the two differ for pieces of
// the allocation manager's pools). 0 for none. The allocation counts as
// exported from then on (see __SvcAllocation::exported).
uint32_t hwAllocationShareHandle(__SvcAllocation* allocation);

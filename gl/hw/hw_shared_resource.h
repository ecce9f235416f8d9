// Opening memory this layer did not allocate: a buffer another process or
// API shares by kernel handle, or an allocation of another resource of this
// process that a new resource is to be made over.
#pragma once

struct HwContext;
struct HwSharedOpen;

// Opens what the request names and leaves the open information in
// `open->info`: 1, or 0 when nothing was opened (nothing is then held).
// The caller frees the information with svcFreeOpenResourceInfo on every
// path once its resource exists or failed; that also gives back the
// reference taken on an allocation of this process.
int hwOpenSharedResource(HwContext* hw, HwSharedOpen* open);

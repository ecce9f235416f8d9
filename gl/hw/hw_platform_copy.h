// The copy routine of the buffer-creating uploads: the platform's own
// routine (the C library's "mesa_memcpy", found when the hardware context
// is made) on the one platform that has it, an ordinary memory copy
// everywhere else; and the two uploads that create a hardware buffer and
// fill it from client memory in one go.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLContext;
struct HwBuffer;
struct VertexBinding;

using PlatformCopyRoutine = void* (*)(void* destination, const void* source, size_t bytes);

// 1 when the first "CPU part" line of "/proc/cpuinfo" carries 0x660, else
// 0 (also when the file cannot be read, with a message).
int hwDetectCpuPart();
// The routine the uploads copy with.
PlatformCopyRoutine hwChooseCopyRoutine(const GLContext* context);

// A hardware buffer holding a client-memory binding's data, up to the end
// of the last attribute of the last vertex the draw reads (the draw
// description's last): 1 with *out set, or 0 with *out untouched.
int hwUploadWithPlatformCopy(GLContext* context, const VertexBinding* stream, HwBuffer** out);
// The same for the first draw's client indices.
int hwUploadIndicesWithPlatformCopy(GLContext* context, HwBuffer** out);

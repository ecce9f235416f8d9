// The calling convention between the OpenCL driver and an OpenCL C front end:
// the version and target record, the completion the driver hands in and the
// five entry points the driver resolves by name.
#pragma once

#include <cstdint>

namespace oclfe {

struct VersionTarget {
    uint32_t version;  // OpenCL C version code: 0x1000, 0x1100, 0x1200, 0x2000; 0 counts as 0x2000
    uint32_t target;   // instruction-set code of the device
};
static_assert(sizeof(VersionTarget) == 8, "two words, passed by address");

// Called once per call with one slot per handled device; mode 1 carries
// compiled objects, 0 executables (from a build or a link).
using Completion = void (*)(void* program, void* userData, uint32_t count, void* const* devices, void* const* results,
                            void* const* objects, const uint32_t* objectSizes, char* const* logs, uint32_t mode);

// Statuses the driver maps to OpenCL errors.
enum Status : uint32_t {
    kStatusOk = 0,
    kStatusBuildFailed = 3,
    kStatusCompileFailed = 4,
    kStatusLinkFailed = 5,
    kStatusOutOfMemory = 6,
    kStatusBadBuildOptions = 7,
    kStatusBadCompileOptions = 8,
    kStatusBadLinkOptions = 9,
};

// The head a compiled object carries: the bitcode magic and the word the
// driver's bitcode test looks for.
constexpr uint32_t kObjectMagic = 0xDEC04342u;
constexpr uint32_t kObjectTag = 3105u;
constexpr uint32_t kObjectHeadBytes = 8;

}  // namespace oclfe

extern "C" {

#define OCLFE_EXPORT __attribute__((visibility("default")))

OCLFE_EXPORT uint32_t __CLC_build_program_with_source_string(const oclfe::VersionTarget* record, uint32_t deviceCount,
                                                             void* const* devices, uint64_t sourceCount,
                                                             const char* const* sources, const char* options,
                                                             uint32_t synchronous, oclfe::Completion completion,
                                                             void* program, void* userData);

OCLFE_EXPORT uint32_t __CLC_compile_program_with_source_string(
    const oclfe::VersionTarget* record, uint32_t deviceCount, void* const* devices, uint64_t sourceCount,
    const char* const* sources, const char* options, uint32_t synchronous, uint32_t headerCount,
    const char* const* headers, const char* const* includeNames, oclfe::Completion completion, void* program,
    void* userData);

OCLFE_EXPORT uint32_t __CLC_link_program_with_bitcode(const oclfe::VersionTarget* record, uint32_t deviceCount,
                                                      void* const* devices, uint32_t objectCount,
                                                      const void* const* objects, const uint32_t* objectSizes,
                                                      const char* options, uint32_t synchronous,
                                                      oclfe::Completion completion, void* program, void* userData);

// Resolvable so that the driver's resolvers find every name; nothing calls
// them and they do nothing.
OCLFE_EXPORT uint32_t __CLC_rebuild_program_with_binary();
OCLFE_EXPORT uint32_t __CLC_free_wrap_memory();
}

// Which program loaded the driver: a short process name from the command
// line, its number in the built-in application table, the conformance cases
// that need the D3D-style api kind, and a probe of the application libraries
// an Android-style runtime maps. The GL and OpenCL drivers switch their
// workarounds on the number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/services/core_types.h"

// Room a caller gives svcGetAppName. The name written is at most 254
// characters, so callers that hold only 255 bytes are served as well.
constexpr uint32_t SVC_APP_NAME_BUFFER = 256;

// One row of the application table.
struct SvcAppRow {
    const char* name;
    uint32_t id;
    uint32_t reserved;  // kept with the row, read by nobody
};

constexpr uint32_t SVC_APP_TABLE_ROWS = 100;

// Application numbers the process-name rules produce.
enum : uint32_t {
    SVC_APP_ID_DEQP_TESTER = 63,
    SVC_APP_ID_KHR_ES_TESTER = 67,
    SVC_APP_ID_GLCTS45 = 95,
};

// The answers of svcGetAppId2 for the first and the second probe symbol.
enum : uint32_t {
    SVC_APP_ID2_FIRST = 61,
    SVC_APP_ID2_SECOND = 12,
};

// The table, in search order.
const SvcAppRow* svcAppTable(void);
// Identifiers of the two testers (rows 63 and 67).
const char* svcDeqpTesterName(void);
const char* svcKhrEsTesterName(void);

// Largest library svcGetAppId2 probes.
constexpr uint64_t SVC_PROBE_MAX_FILE = 15728639;

// Looks name up among the defined symbols of the dynamic symbol table of an
// ELF image (64-bit, little-endian) held in memory; every offset is checked
// against size. 1 when found, 0 when not or when the image is malformed.
int svciElfDefinesSymbol(const uint8_t* image, size_t size, const char* name);

extern "C" {

// Writes the process name into name (SVC_APP_NAME_BUFFER bytes); empty when
// the command line cannot be read.
void svcGetAppName(char* name);
// The application number of the process name; 0 when no row matches.
uint32_t svcGetAppId(void);
// 1 when the process runs one of the six projected-mipmap conformance cases.
uint32_t svcNeedFakeDXType(void);
// SVC_APP_ID2_FIRST or SVC_APP_ID2_SECOND when a mapped application library
// under "/data/app" defines the first or the second probe symbol, else 0.
// The libraries are read as files, never loaded.
uint32_t svcGetAppId2(void);

}  // extern "C"

// Result digests (MD5 through libcrypto) and the dump threads, whose
// switches stay off.
#include "Linux/video/common/qv_dump.h"

#include <atomic>
#include <cstdio>

#include "Linux/video/common/qv_md5.h"
#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// The file-name stems of the dump types that write files (0 to 4).
constexpr const char* kDumpNames[] = {"vaDecoder", "vaPutSurface", "vaPutImage", "vaGetImage",
                                      "vaQuerySurfaceAttributes"};
constexpr int32_t kFileTypes = 5;
// The line counters of the file types (type 0 numbers its lines itself).
std::atomic<int32_t> g_lineCounters[kFileTypes];

void hexDigest(const uint8_t digest[16], char out[33]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[32] = '\0';
}

// The rows a mapping of the surface holds: the chroma rows of the 4:2:0
// formats follow the luma rows.
uint32_t mappedRows(const qvdrv_surface& s) {
    const bool twoPlanes = s.format == QVDRV_FORMAT_NV12 || s.format == QVDRV_FORMAT_P010;
    return s.height + (twoPlanes ? (s.height + 1) / 2 : 0);
}

bool isSurfaceType(int32_t type) { return type == QV_DUMP_RESOURCE_MD5 || (type >= 0 && type <= QV_DUMP_GET_IMAGE); }

}  // namespace

int32_t GetResourceMD5(DumpResultRecord* record, char out[33]) {
    if (record->source == nullptr || record->device == nullptr || record->width < 0 || record->height < 0) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return -1;
    }
    auto* surface = const_cast<qvdrv_surface*>(static_cast<const qvdrv_surface*>(record->source));
    qvdrv_surface_param param{};
    param.vpp_device = record->vpp_device;
    param.surface = *surface;
    int32_t status = map_qvdrv_surface(record->device, &param);
    if (status != 0) {
        qv_log_error("map_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    *surface = param.surface;
    const bool fits = uint32_t(record->width) <= param.pitch && uint32_t(record->height) <= mappedRows(param.surface);
    if (fits) {
        MD5_CTX md5;
        md5_init(&md5);
        const auto* base = static_cast<const uint8_t*>(param.cpu_address);
        for (int32_t r = 0; r < record->height; ++r)
            md5_update(&md5, base + size_t(r) * param.pitch, uint32_t(record->width));
        uint8_t digest[16];
        md5_final(&md5, digest);
        hexDigest(digest, out);
    } else {
        qv_log_error("%d rows of %d bytes past the surface's %u rows of %u!" QV_AT, record->height, record->width,
                     mappedRows(param.surface), param.pitch, QV_WHERE);
    }
    // Read only: nothing is written back.
    param.no_copy = 1;
    status = unmap_qvdrv_surface(record->device, &param);
    if (status != 0) {
        qv_log_error("unmap_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    return fits ? 0 : -1;
}

int32_t GetBufferMD5(const DumpResultRecord* record, char out[33]) {
    const bool rows = record->height > 1;
    if (record->width < 0 || record->height < 0 || (record->width > 0 && record->height > 0 && !record->source) ||
        (rows && record->pitch < record->width)) {
        qv_log_error("invalid buffer: %d rows of %d bytes, pitch %d!" QV_AT, record->height, record->width,
                     record->pitch, QV_WHERE);
        return -1;
    }
    MD5_CTX md5;
    md5_init(&md5);
    const auto* base = static_cast<const uint8_t*>(record->source);
    for (int32_t r = 0; r < record->height && record->width > 0; ++r)
        md5_update(&md5, base + size_t(r) * size_t(record->pitch), uint32_t(record->width));
    uint8_t digest[16];
    md5_final(&md5, digest);
    hexDigest(digest, out);
    return 0;
}

int32_t DumpResultMD5(DumpResultRecord* record) {
    if (record == nullptr || record->type < 0 || record->type > QV_DUMP_BUFFER_MD5) {
        qv_log_error("unknown DUMP_RESULT_TYPE (MD5): %d" QV_AT, record ? record->type : -1, QV_WHERE);
        return -1;
    }
    const int32_t type = record->type;
    if (type == QV_DUMP_RESOURCE_MD5 || type == QV_DUMP_BUFFER_MD5) {
        if (record->text == nullptr) {
            qv_log_error("invalid input!" QV_AT, QV_WHERE);
            return -1;
        }
        const int32_t status =
            type == QV_DUMP_RESOURCE_MD5 ? GetResourceMD5(record, record->text) : GetBufferMD5(record, record->text);
        if (status != 0)
            qv_log_error("%s failed!" QV_AT, type == QV_DUMP_RESOURCE_MD5 ? "GetResourceMD5" : "GetBufferMD5",
                         QV_WHERE);
        return status;
    }
    char digest[33];
    const int32_t status = isSurfaceType(type) ? GetResourceMD5(record, digest) : GetBufferMD5(record, digest);
    if (status != 0) {
        qv_log_error("%s failed!" QV_AT, isSurfaceType(type) ? "GetResourceMD5" : "GetBufferMD5", QV_WHERE);
        return status;
    }
    uint32_t id = record->id;
    int32_t frame = record->frame;
    if (type != QV_DUMP_DECODER) {
        frame = g_lineCounters[type].fetch_add(1);
        id = 0;
    }
    // Under the dump root, never the client's working folder.
    const char* path = vpmi9_DumpPath("Result/%s-%x.md5", kDumpNames[type], id);
    FILE* file = vpmi9_OpenDumpFile(path, "a+");
    if (file == nullptr) {
        qv_log_error("open %s failed!" QV_AT, path, QV_WHERE);
        return -1;
    }
    const bool written = fprintf(file, "fno:%06d\tmd5:%s\n", frame, digest) > 0;
    if (fclose(file) != 0 || !written) {
        qv_log_error("write %s failed!" QV_AT, path, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t StartDumpInfoThread(qvdrv_device*, void*) {
    for (std::atomic<int32_t>& c : g_lineCounters) c.store(0);
    return 0;
}
int32_t StopDumpInfoThread(void) { return 0; }
int32_t StartDRThread(int32_t, uint32_t, uint32_t, qvdrv_device*, void*, pthread_mutex_t*, int32_t) { return 0; }
int32_t StopDRThread(int32_t) { return 0; }
int32_t ExecDRThread(int32_t) { return 0; }
void qv_dump_info_record(int32_t, int32_t, int32_t) {}
int32_t qv_get_dump_result_mode(void) { return 0; }

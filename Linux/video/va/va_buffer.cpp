// VA buffers: accepted types and classes, storage in CPU or device memory,
// recycling per class, map and unmap, and destruction.
#include <cstdlib>
#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_queue.h"
#include "Linux/video/common/qvdrv_codec.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/va/va_entry_bodies.h"
#include "Linux/video/va/va_objects.h"

namespace {

constexpr uint32_t kSliceDataGranule = 0x100000;
constexpr uint32_t kDeviceBufferRowBytes = 2048;

struct ClassRow {
    uint32_t type;
    int32_t bufferClass;
};
constexpr ClassRow kClasses[] = {
    {VAPictureParameterBufferType, 0},
    {VAIQMatrixBufferType, 1},
    {VABitPlaneBufferType, 2},
    {VASliceParameterBufferType, 3},
    {VASliceDataBufferType, 4},
    {VAHuffmanTableBufferType, 5},
    {VAQMatrixBufferType, 6},
    {VAEncSequenceParameterBufferType, 7},
    {VAEncPictureParameterBufferType, 8},
    {VAEncSliceParameterBufferType, 9},
    {VAEncMiscParameterBufferType, 10},
    {VAEncPackedHeaderDataBufferType, 11},
    {VAEncPackedHeaderParameterBufferType, 12},
    {VAProcPipelineParameterBufferType, 13},
    {VAProcFilterParameterBufferType, 14},
    {VAEncCodedBufferType, QV_BUFFER_CLASS_CODED},
    {VAImageBufferType, QV_BUFFER_CLASS_IMAGE},
};

bool acceptedType(uint32_t type) {
    return type <= 9 || (type >= 11 && type <= 13) || (type >= 21 && type <= 27) || type == 29 || type == 41 ||
           type == 42;
}

int32_t callingThread() { return int32_t(qv_gettid()); }

qv_buffer_object* lookup(qv_driver_data* driver, VABufferID id) {
    return reinterpret_cast<qv_buffer_object*>(qv_object_lookup(driver, QV_OBJECT_BUFFER, int32_t(id)));
}

// Copies data into a buffer's device surface through a CPU map.
int32_t copyIntoDevice(qv_driver_data* driver, qv_buffer_object* buffer, const void* data, uint32_t bytes) {
    qvdrv_surface_param param = qv_surface_request(driver, buffer->desc.output_surface);
    int32_t status = map_qvdrv_surface(driver->device, &param);
    if (status != 0) {
        qv_log_error("map_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    memcpy(param.cpu_address, data, bytes);
    status = unmap_qvdrv_surface(driver->device, &param);
    if (status != 0) {
        qv_log_error("unmap_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

// Finds a recycled buffer for a request: 0 with the id, or -1 in *id when a
// new buffer must be made; non-zero on failure.
int32_t CheckCreateBufferResource(qv_driver_data* driver, const void* data, uint32_t size, uint32_t count,
                                  uint32_t type, int32_t* id) {
    *id = -1;
    const int32_t bufferClass = qv_buffer_class(type);
    if (bufferClass > 15) return 0;
    const uint64_t bytes = uint64_t(size) * count;
    if (bytes == 0 || bytes > uint64_t(QV_MAX_BUFFER_BYTES)) {
        qv_log_error("buffer size is invalid: %d bytes!" QV_AT, int32_t(bytes > INT32_MAX ? INT32_MAX : bytes),
                     QV_WHERE);
        return -1;
    }
    auto* buffer =
        static_cast<qv_buffer_object*>(qv_unlimited_queue_get_element(driver->queues[bufferClass], nullptr, 1));
    if (buffer == nullptr) return 0;
    buffer->num_elements = count;
    buffer->size = size;
    buffer->data_size = int32_t(bytes);
    buffer->max_elements = count;
    if (buffer->capacity < buffer->data_size) {
        DestroyBufferResource(driver, buffer);
        buffer->storage_word = 0;
        const int32_t status = CreateBufferResource(driver, buffer, nullptr);
        if (status != 0) {
            qv_log_error("CreateBufferResource failed!" QV_AT, QV_WHERE);
            // Back into its queue: it stays a buffer of that class.
            qv_unlimited_queue(driver->queues[bufferClass], buffer);
            return status;
        }
    }
    if (data != nullptr) {
        if (buffer->data != nullptr) {
            memcpy(buffer->data, data, size_t(bytes));
        } else if (buffer->desc.output_surface.resource != nullptr) {
            const int32_t status = copyIntoDevice(driver, buffer, data, uint32_t(bytes));
            if (status != 0) return status;
        }
    }
    *id = buffer->base.id;
    return 0;
}

// Puts a recyclable buffer into its class queue: answer 0 when it is (or
// already was) queued, 1 when the caller must destroy it.
int32_t RecycleBufferResource(qv_driver_data* driver, qv_buffer_object* buffer, int32_t* answer) {
    const int32_t bufferClass = qv_buffer_class(buffer->type);
    if (bufferClass > 14) {
        *answer = 1;
        return 0;
    }
    qv_unlimited_queue_t* queue = driver->queues[bufferClass];
    if (qv_unlimited_queue_get_element(queue, buffer, 0) == nullptr) qv_unlimited_queue(queue, buffer);
    *answer = 0;
    return 0;
}

}  // namespace

int32_t qv_buffer_class(uint32_t type) {
    for (const ClassRow& row : kClasses)
        if (row.type == type) return row.bufferClass;
    return QV_BUFFER_CLASS_PLAIN;
}

int32_t CreateBufferResource(qv_driver_data* driver, qv_buffer_object* buffer, const void* data) {
    const int32_t bufferClass = qv_buffer_class(buffer->type);
    uint64_t storage = uint64_t(uint32_t(buffer->data_size));
    if (bufferClass == QV_BUFFER_CLASS_SLICE_DATA)
        storage = (storage + kSliceDataGranule - 1) / kSliceDataGranule * kSliceDataGranule;
    if (storage > uint64_t(QV_MAX_BUFFER_BYTES)) {
        qv_log_error("allocate buffer size is %d > MAX %d" QV_AT, int32_t(storage > INT32_MAX ? INT32_MAX : storage),
                     QV_MAX_BUFFER_BYTES, QV_WHERE);
        return -1;
    }
    const bool device =
        bufferClass == QV_BUFFER_CLASS_CODED || (bufferClass == QV_BUFFER_CLASS_SLICE_DATA && driver->dvb_mode != 0);
    if (device) {
        qvdrv_surface_param param{};
        param.surface.width = uint32_t((storage + kDeviceBufferRowBytes - 1) / kDeviceBufferRowBytes);
        param.surface.height = kDeviceBufferRowBytes;
        param.surface.format = QVDRV_FORMAT_BITSTREAM;
        param.surface.cpu_visible = 1;
        param.surface.linear_layout = 1;
        int32_t status = create_qvdrv_surface(driver->device, &param);
        if (status != 0) {
            qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return status;
        }
        buffer->desc.output_surface = param.surface;
        buffer->capacity = int32_t(storage);
        buffer->data = nullptr;
        if (bufferClass == QV_BUFFER_CLASS_CODED) {
            buffer->data = malloc(size_t(storage));
            if (buffer->data == nullptr) {
                qv_log_error("malloc failed!" QV_AT, QV_WHERE);
                return -1;
            }
        }
        if (data != nullptr) {
            status = copyIntoDevice(driver, buffer, data, uint32_t(buffer->data_size));
            if (status != 0) return status;
        }
        return 0;
    }
    buffer->data = malloc(storage ? size_t(storage) : 1);
    if (buffer->data == nullptr) return -1;
    buffer->capacity = int32_t(storage);
    if (data != nullptr) memcpy(buffer->data, data, size_t(uint32_t(buffer->data_size)));
    return 0;
}

int32_t DestroyBufferResource(qv_driver_data* driver, qv_buffer_object* buffer) {
    if (qv_buffer_class(buffer->type) != QV_BUFFER_CLASS_IMAGE) {
        destroy_qvdrv_surface(driver->device, buffer->desc.output_surface.resource);
        destroy_qvdrv_surface(driver->device, buffer->desc.output_surface.shadow);
    }
    buffer->desc.output_surface = {};
    free(buffer->data);
    buffer->data = nullptr;
    buffer->capacity = 0;
    return 0;
}

void qv_destroy_buffer(qv_driver_data* driver, object_base* element) {
    if (element == nullptr) {
        qv_log_error("invalid obj!" QV_AT, QV_WHERE);
        return;
    }
    auto* buffer = reinterpret_cast<qv_buffer_object*>(element);
    DestroyBufferResource(driver, buffer);
    free(buffer->segment);
    buffer->segment = nullptr;
    qv_object_free(driver, QV_OBJECT_BUFFER, element);
}

VAStatus qv_CreateBuffer(VADriverContextP ctx, VAContextID, VABufferType type, unsigned int size, unsigned int count,
                         void* data, VABufferID* id) {
    qv_driver_data* driver = qv_driver_of(ctx);
    if (!acceptedType(uint32_t(type))) return VA_STATUS_ERROR_UNSUPPORTED_BUFFERTYPE;
    int32_t recycled = -1;
    if (CheckCreateBufferResource(driver, data, size, count, uint32_t(type), &recycled) != 0) {
        qv_log_error("CheckCreateBufferResource failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    if (recycled != -1) {
        lookup(driver, VABufferID(recycled))->owner_tid = callingThread();
        *id = VABufferID(recycled);
        return VA_STATUS_SUCCESS;
    }
    auto* buffer = reinterpret_cast<qv_buffer_object*>(qv_object_allocate(driver, QV_OBJECT_BUFFER));
    if (buffer == nullptr) {
        qv_log_error("allocate_object failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_ALLOCATION_FAILED;
    }
    const object_base base = buffer->base;
    *buffer = {};
    buffer->base = base;
    buffer->type = uint32_t(type);
    buffer->num_elements = count;
    buffer->size = size;
    // A product beyond 32 bits is refused, not wrapped.
    const uint64_t bytes = uint64_t(size) * count;
    buffer->data_size = bytes > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(bytes);
    buffer->max_elements = count;
    buffer->owner_tid = callingThread();
    if (CreateBufferResource(driver, buffer, data) != 0) {
        qv_log_error("CreateBufferResource failed!" QV_AT, QV_WHERE);
        // No id reaches the caller: the object goes back at once.
        qv_destroy_buffer(driver, &buffer->base);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    if (type == VAEncCodedBufferType) {
        buffer->segment = static_cast<VACodedBufferSegment*>(calloc(1, sizeof(VACodedBufferSegment)));
        if (buffer->segment == nullptr) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            qv_destroy_buffer(driver, &buffer->base);
            return VA_STATUS_ERROR_OPERATION_FAILED;
        }
    }
    *id = VABufferID(buffer->base.id);
    return VA_STATUS_SUCCESS;
}

VAStatus qv_BufferSetNumElements(VADriverContextP ctx, VABufferID id, unsigned int count) {
    qv_buffer_object* buffer = lookup(qv_driver_of(ctx), id);
    if (buffer == nullptr) {
        qv_log_error("Invalid Buffer!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    if (count > buffer->max_elements) return VA_STATUS_ERROR_MAX_NUM_EXCEEDED;
    buffer->num_elements = count;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_BufferInfo(VADriverContextP ctx, VABufferID id, VABufferType* type, unsigned int* size,
                       unsigned int* count) {
    qv_buffer_object* buffer = lookup(qv_driver_of(ctx), id);
    if (buffer == nullptr) {
        qv_log_error("Invalid Buffer" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    *type = VABufferType(buffer->type);
    *size = buffer->size;
    *count = buffer->num_elements;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_MapBuffer(VADriverContextP ctx, VABufferID id, void** out) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_buffer_object* buffer = lookup(driver, id);
    if (buffer == nullptr) {
        qv_log_error("Invalid Buffer!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    void* answer = nullptr;
    if (buffer->type == VAImageBufferType) {
        auto* image =
            reinterpret_cast<qv_image_object*>(qv_object_lookup(driver, QV_OBJECT_IMAGE, int32_t(buffer->image)));
        if (image == nullptr) {
            qv_log_error("Invalid image!" QV_AT, QV_WHERE);
            return VA_STATUS_ERROR_INVALID_IMAGE;
        }
        qvdrv_surface_param param = qv_surface_request(driver, buffer->desc.output_surface);
        const int32_t status = map_qvdrv_surface(driver->device, &param);
        // The mapped description (and a shadow made on the way) is kept by
        // everyone who shares the surface.
        buffer->desc.output_surface = param.surface;
        image->desc.output_surface = param.surface;
        if (image->source_surface != 0) {
            qv_surface_desc* source = get_drv_surface(driver, QV_OBJECT_SURFACE, image->source_surface);
            if (source != nullptr) source->output_surface = param.surface;
        }
        if (status != 0) {
            qv_log_error("map_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return VA_STATUS_ERROR_OPERATION_FAILED;
        }
        answer = param.cpu_address;
    } else if (buffer->type == VAEncCodedBufferType) {
        VACodedBufferSegment* segment = buffer->segment;
        if (!buffer->coded_read) {
            if (segment == nullptr || segment->buf == nullptr) {
                qv_log_error("no cbs!" QV_AT, QV_WHERE);
                return VA_STATUS_ERROR_OPERATION_FAILED;
            }
            qvdrv_bits_param bits{};
            bits.codec_device = buffer->codec_device;
            bits.allocation = buffer->desc.output_surface.resource;
            bits.units = 1;
            bits.unit_size = 1;
            bits.kind = QVDRV_BITS_CODED_OUTPUT;
            if (get_bits_resource_codec_device(driver->device, &bits) != 0) {
                qv_log_error("get_bits_resource_codec_device failed!" QV_AT, QV_WHERE);
                return VA_STATUS_ERROR_OPERATION_FAILED;
            }
            const uint32_t coded = bits.units;
            if (uint64_t(uint32_t(buffer->capacity)) < uint64_t(segment->size) + coded) {
                qv_log_error("invalid encode bitstream size: %d!" QV_AT, int32_t(coded), QV_WHERE);
                return VA_STATUS_ERROR_UNKNOWN;
            }
            qvdrv_surface_param param = qv_surface_request(driver, buffer->desc.output_surface);
            if (map_qvdrv_surface(driver->device, &param) != 0) {
                qv_log_error("map_qvdrv_surface failed!" QV_AT, QV_WHERE);
                return VA_STATUS_ERROR_OPERATION_FAILED;
            }
            buffer->desc.output_surface = param.surface;
            const uint32_t header = buffer->coded_kind == 1 ? 64 : 32;
            auto* dst = static_cast<uint8_t*>(segment->buf) + segment->size;
            memcpy(dst, static_cast<const uint8_t*>(param.cpu_address) + header, coded);
            segment->size += coded;
            if (buffer->coded_kind == 2 && uint64_t(segment->size) + 2 <= uint64_t(uint32_t(buffer->capacity))) {
                dst[coded] = 0xFF;
                dst[coded + 1] = 0xD9;
                segment->size += 2;
            }
            segment->next = nullptr;
            buffer->coded_read = 1;
        }
        answer = segment;
    } else {
        answer = buffer->data;
    }
    if (answer == nullptr) {
        qv_log_error("qv_MapBuffer failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    *out = answer;
    return VA_STATUS_SUCCESS;
}

VAStatus qv_UnmapBuffer(VADriverContextP ctx, VABufferID id) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_buffer_object* buffer = lookup(driver, id);
    if (buffer == nullptr) {
        qv_log_error("Invalid Buffer!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_INVALID_BUFFER;
    }
    if (buffer->desc.output_surface.resource == nullptr) return VA_STATUS_SUCCESS;
    qvdrv_surface_param param = qv_surface_request(driver, buffer->desc.output_surface);
    if (unmap_qvdrv_surface(driver->device, &param) != 0) {
        qv_log_error("unmap_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return VA_STATUS_ERROR_OPERATION_FAILED;
    }
    return VA_STATUS_SUCCESS;
}

VAStatus qv_destroy_buffer_by_id(VADriverContextP ctx, VABufferID id) {
    qv_driver_data* driver = qv_driver_of(ctx);
    qv_buffer_object* buffer = lookup(driver, id);
    if (buffer == nullptr) return VA_STATUS_SUCCESS;
    // Before VA 1.0 buffers handed to vaRenderPicture are recycled and their
    // ids handed to new owners: only the owner may release one. From VA 1.0
    // on every entry runs under the display's lock and any thread may.
    if (driver->va_version <= 0xFFFF && buffer->owner_tid != callingThread()) return VA_STATUS_SUCCESS;
    int32_t destroy = 0;
    RecycleBufferResource(driver, buffer, &destroy);
    if (destroy) qv_destroy_buffer(driver, &buffer->base);
    return VA_STATUS_SUCCESS;
}

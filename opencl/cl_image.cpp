// Images: the process-wide table of the 92 formats the devices know
// (ordered once at load), the formats a context supports, the creation of
// every image kind, the image queries, and the copies between an image's
// format and the format its device copy is kept in.
#include "opencl/cl_image.h"

#include <cstdlib>
#include <cstring>

namespace {

// The private two-plane 4:2:0 order of video surfaces.
constexpr cl_channel_order kOrderNv12 = 0xFFF0;
constexpr cl_mem_flags kExternalImageWords = 0x100000;

#define CLI_T12_ROWS(first, order, bits8, bits16, bits32)                                                       \
    {first + 0, 0, bits8, order, CL_SNORM_INT8, 1}, {first + 1, 0, bits8, order, CL_UNORM_INT8, 1},             \
        {first + 2, 0, bits8, order, CL_SIGNED_INT8, 1}, {first + 3, 0, bits8, order, CL_UNSIGNED_INT8, 1},     \
        {first + 4, 0, bits16, order, CL_SNORM_INT16, 2}, {first + 5, 0, bits16, order, CL_UNORM_INT16, 2},     \
        {first + 6, 0, bits16, order, CL_SIGNED_INT16, 2}, {first + 7, 0, bits16, order, CL_UNSIGNED_INT16, 2}, \
        {first + 8, 0, bits16, order, CL_HALF_FLOAT, 2}, {first + 9, 0, bits32, order, CL_SIGNED_INT32, 4},     \
        {first + 10, 0, bits32, order, CL_UNSIGNED_INT32, 4}, {                                                 \
        first + 11, 0, bits32, order, CL_FLOAT, 4                                                               \
    }
#define CLI_T6_ROWS(first, order)                                                                   \
    {first + 0, 0, 8, order, CL_SNORM_INT8, 1}, {first + 1, 0, 8, order, CL_UNORM_INT8, 1},         \
        {first + 2, 0, 16, order, CL_SNORM_INT16, 2}, {first + 3, 0, 16, order, CL_UNORM_INT16, 2}, \
        {first + 4, 0, 16, order, CL_HALF_FLOAT, 2}, {                                              \
        first + 5, 0, 32, order, CL_FLOAT, 4                                                        \
    }
#define CLI_BYTE4_ROWS(first, order)                                                          \
    {first + 0, 0, 32, order, CL_SNORM_INT8, 1}, {first + 1, 0, 32, order, CL_UNORM_INT8, 1}, \
        {first + 2, 0, 32, order, CL_SIGNED_INT8, 1}, {                                       \
        first + 3, 0, 32, order, CL_UNSIGNED_INT8, 1                                          \
    }

// As stored: in index order, except that 86-88 come before 83-85; the
// order at load puts every entry at its index.
ClImageFormatEntry g_formatTable[CLI_IMAGE_FORMAT_COUNT] = {
    CLI_T12_ROWS(0, CL_R, 8, 16, 32),
    CLI_T12_ROWS(12, CL_A, 8, 16, 32),
    CLI_T6_ROWS(24, CL_INTENSITY),
    CLI_T6_ROWS(30, CL_LUMINANCE),
    CLI_T12_ROWS(36, CL_RG, 16, 32, 64),
    CLI_T12_ROWS(48, CL_RA, 16, 32, 64),
    {60, 0, 16, CL_RGB, CL_UNORM_SHORT_565, 1},
    {61, 0, 16, CL_RGB, CL_UNORM_SHORT_555, 1},
    {62, 0, 32, CL_RGB, CL_UNORM_INT_101010, 1},
    CLI_T12_ROWS(63, CL_RGBA, 32, 64, 128),
    CLI_BYTE4_ROWS(75, CL_ARGB),
    CLI_BYTE4_ROWS(79, CL_BGRA),
    {86, 0, 16, CL_R, CL_UNORM_INT16, 1},
    {87, 0, 32, CL_RG, CL_UNORM_INT16, 1},
    {88, 0, 64, CL_RGBA, CL_UNORM_INT16, 1},
    {83, 0, 32, CL_R, CL_UNORM_INT24, 1},
    {84, 0, 64, CL_RG, CL_UNORM_INT24, 1},
    {85, 0, 128, CL_RGBA, CL_UNORM_INT24, 1},
    {89, 0, 16, CL_DEPTH, CL_UNORM_INT16, 1},
    {90, 0, 32, CL_DEPTH, CL_FLOAT, 1},
    {91, 0, 8, kOrderNv12, CL_UNORM_INT8, 1},
};
bool g_formatTableOrdered = false;

// Bytes of one channel of each data type from CL_SNORM_INT8 to CL_FLOAT.
constexpr uint8_t kTypeBytes[] = {1, 2, 1, 2, 2, 2, 4, 1, 2, 4, 1, 2, 4, 2, 4};

bool isPackedType(cl_channel_type type) {
    return type == CL_UNORM_SHORT_565 || type == CL_UNORM_SHORT_555 || type == CL_UNORM_INT_101010;
}

// ---- Conversions between an image's format and its storage format.

void packRow(const ClConversionJob* job, const uint8_t* source, uint8_t* destination) {
    for (uint64_t x = 0; x < job->width; ++x) {
        std::memcpy(destination, source, job->destinationElementSize);
        source += job->sourceElementSize;
        destination += job->destinationElementSize;
    }
}

// The destination's padding channel keeps its bytes.
void unpackRow(const ClConversionJob* job, const uint8_t* source, uint8_t* destination) {
    for (uint64_t x = 0; x < job->width; ++x) {
        std::memcpy(destination, source, job->sourceElementSize);
        source += job->sourceElementSize;
        destination += job->destinationElementSize;
    }
}

struct Converter {
    cl_channel_order from;
    cl_channel_type type;
    cl_channel_order to;
    void (*convert)(const ClConversionJob*, const uint8_t*, uint8_t*);
};
constexpr Converter kConverters[] = {
    {CL_RGx, CL_UNORM_INT8, CL_RG, packRow},   {CL_RGx, CL_UNORM_INT16, CL_RG, packRow},
    {CL_RGx, CL_SNORM_INT8, CL_RG, packRow},   {CL_RGx, CL_SNORM_INT16, CL_RG, packRow},
    {CL_RGx, CL_HALF_FLOAT, CL_RG, packRow},   {CL_RGx, CL_FLOAT, CL_RG, packRow},
    {CL_RG, CL_UNORM_INT8, CL_RGx, unpackRow}, {CL_RG, CL_UNORM_INT16, CL_RGx, unpackRow},
    {CL_RG, CL_SNORM_INT8, CL_RGx, unpackRow}, {CL_RG, CL_SNORM_INT16, CL_RGx, unpackRow},
    {CL_RG, CL_HALF_FLOAT, CL_RGx, unpackRow}, {CL_RG, CL_FLOAT, CL_RGx, unpackRow},
};

// ---- Creation.

// Kinds of the image types 0x10F1 to 0x10F6.
uint32_t kindOf(cl_mem_object_type type) {
    switch (type) {
    case CL_MEM_OBJECT_IMAGE2D: return 0x8;
    case CL_MEM_OBJECT_IMAGE3D: return 0x10;
    case CL_MEM_OBJECT_IMAGE2D_ARRAY: return 0x1000;
    case CL_MEM_OBJECT_IMAGE1D: return 0x200;
    case CL_MEM_OBJECT_IMAGE1D_ARRAY: return 0x800;
    case CL_MEM_OBJECT_IMAGE1D_BUFFER: return 0x2000;
    default: return 0;
    }
}

void freeImageRecord(ClContext* context, ClMemObject* image) {
    cliImageFreeLevels(context, image);
    std::free(image->formatEntries);
    std::free(image->storageFormatIndex);
    std::free(image->deviceResources);
    std::free(image);
}

struct ImageShape {
    cl_mem_object_type type;
    uint64_t width, height, depth, arraySize, rowPitch, slicePitch;
};

cl_mem createImage(ClContext* context, cl_mem_flags flags, const cl_image_format* format, const ImageShape& shape,
                   void* hostPtr, ClMemObject* associated, bool fromDescriptor, cl_int* errcodeRet) {
    if (const cl_int status =
            cliCheckMemObjectArgs(context, shape.type, flags, 0, format, shape.width, shape.height, shape.arraySize,
                                  shape.depth, shape.rowPitch, shape.slicePitch, hostPtr,
                                  associated ? reinterpret_cast<cl_mem>(associated->handle) : nullptr))
        return cliCreateFailed<cl_mem>(errcodeRet, status);
    const uint32_t kind = kindOf(shape.type);
    if (!kind) return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_INVALID_VALUE));
    // The checks of an image over another object leave its format unread;
    // every device must still know it, or no storage could be made.
    if (!format) return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR));
    for (uint32_t i = 0; i < context->numDevices; ++i)
        if (context->devices[i].device->ops.ImageFormatToIndex(format) >= CLI_IMAGE_FORMAT_COUNT)
            return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_IMAGE_FORMAT_NOT_SUPPORTED));
    const uint32_t devices = context->numDevices ? context->numDevices : 1;
    auto* image = static_cast<ClMemObject*>(std::calloc(1, sizeof(ClMemObject)));
    if (image) {
        image->deviceResources = static_cast<void**>(std::calloc(devices, sizeof(void*)));
        image->formatEntries =
            static_cast<const ClImageFormatEntry**>(std::calloc(devices, sizeof(ClImageFormatEntry*)));
        image->storageFormatIndex = static_cast<uint32_t*>(std::calloc(devices, sizeof(uint32_t)));
    }
    if (!image || !image->deviceResources || !image->formatEntries || !image->storageFormatIndex) {
        if (image) freeImageRecord(context, image);
        return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    image->context = context;
    image->flags = flags;
    image->format = *format;
    image->elementSize = cliImageElementSize(format);
    image->hostPtr = hostPtr;
    image->kind = kind;
    image->mipLevels = 1;
    image->sliceCount = (kind == 0x1000 || kind == 0x800) ? uint32_t(shape.arraySize) : 1;
    if (fromDescriptor) {
        // An image over another object starts with that object's content:
        // nothing of its own is written yet.
        image->hostWritten = associated ? 0 : 1;
        image->associated = associated;
    }
    if ((flags & kExternalImageWords) && hostPtr) {
        std::memcpy(image->externalWords, hostPtr, sizeof image->externalWords);
        image->hostPtr = image->externalWords;
    }
    if (associated) image->flags |= associated->flags;

    cliImageChooseStorageFormat(image);
    image->storageElementSize = cliImageElementSize(&image->storageFormat);
    for (uint32_t i = 0; i < context->numDevices; ++i) {
        const ClDeviceOps& ops = context->devices[i].device->ops;
        const uint32_t index = ops.ImageFormatToIndex(&image->format);
        image->formatEntries[i] = index < CLI_IMAGE_FORMAT_COUNT ? &g_formatTable[index] : nullptr;
        image->storageFormatIndex[i] = ops.ImageFormatToIndex(&image->storageFormat);
    }
    uint64_t rowPitch = shape.rowPitch, slicePitch = shape.slicePitch;
    const int built =
        cliImageBuildLevels(context, image, shape.width, shape.height, shape.depth, &rowPitch, &slicePitch);
    if (built != 1) {
        freeImageRecord(context, image);
        return cliCreateFailed<cl_mem>(errcodeRet,
                                       cliErrorReturn(built < 0 ? CL_INVALID_IMAGE_SIZE : CL_OUT_OF_HOST_MEMORY));
    }
    if (image->levels && image->levels[0]) {
        // The slices of an image over a buffer lie in the buffer's memory.
        if (associated) {
            for (uint32_t s = 0; s < image->sliceCount; ++s)
                image->levels[s][0].data = associated->hostPtr ? static_cast<uint8_t*>(associated->hostPtr) +
                                                                     s * image->levels[0][0].slicePitch
                                                               : nullptr;
        }
        if (image->format.image_channel_order == CL_RGx && image->levels[0][0].data) cliImageConvertAll(image);
    }
    for (uint32_t i = 0; i < context->numDevices; ++i) {
        const cl_int status = context->devices[i].device->ops.CreateMemObject(context, i, image);
        if (status == CL_SUCCESS) continue;
        for (uint32_t j = 0; j < i; ++j) context->devices[j].device->ops.DestroyMemObject(context, j, image);
        freeImageRecord(context, image);
        return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(status));
    }
    image->handle = cliHandleCreate(image, kind, cliMemObjectDestroy);
    if (!image->handle) {
        for (uint32_t i = 0; i < context->numDevices; ++i)
            context->devices[i].device->ops.DestroyMemObject(context, i, image);
        freeImageRecord(context, image);
        return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    cliHandleRetainInternal(context->handle);
    // The image reads the memory of the object it was made over, so that
    // object stays while the image lives.
    if (associated) {
        cliHandleRetainInternal(associated->handle);
        ++associated->imagesOver;
        image->writesSeen = kCliWritesNeverSeen;
    }
    if (errcodeRet) *errcodeRet = CL_SUCCESS;
    return reinterpret_cast<cl_mem>(image->handle);
}

// Flags any of whose bits a format query needs.
constexpr cl_mem_flags kQueryFlags = CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR |
                                     CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR | CL_MEM_HOST_WRITE_ONLY |
                                     CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS | CL_MEM_KERNEL_READ_AND_WRITE |
                                     0x100000 | 0x200000 | ~cl_mem_flags(0x3FFFFFFF);

// Formats of the first device that every other device lists too, in the
// first device's order.
cl_int commonFormats(ClContext* context, cl_mem_flags flags, cl_mem_object_type type, cl_uint capacity,
                     cl_image_format* formats, cl_uint* countOut) {
    const uint32_t devices = context->numDevices;
    auto** lists = static_cast<cl_image_format**>(std::calloc(devices, sizeof(cl_image_format*)));
    auto* counts = static_cast<cl_uint*>(std::calloc(devices, sizeof(cl_uint)));
    cl_int status = (lists && counts) ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
    for (uint32_t d = 0; d < devices && status == CL_SUCCESS; ++d) {
        const ClDeviceOps& ops = context->devices[d].device->ops;
        status = ops.GetSupportedImageFormats(context, d, flags, type, 0, nullptr, &counts[d]);
        if (status != CL_SUCCESS) break;
        lists[d] = static_cast<cl_image_format*>(std::calloc(counts[d] ? counts[d] : 1, sizeof(cl_image_format)));
        if (!lists[d]) status = CL_OUT_OF_HOST_MEMORY;
        if (status == CL_SUCCESS)
            status = ops.GetSupportedImageFormats(context, d, flags, type, counts[d], lists[d], nullptr);
    }
    cl_uint common = 0;
    for (cl_uint i = 0; status == CL_SUCCESS && i < counts[0]; ++i) {
        bool everywhere = true;
        for (uint32_t d = 1; d < devices && everywhere; ++d) {
            bool found = false;
            for (cl_uint j = 0; j < counts[d] && !found; ++j)
                found = std::memcmp(&lists[d][j], &lists[0][i], sizeof(cl_image_format)) == 0;
            everywhere = found;
        }
        if (!everywhere) continue;
        if (formats && common < capacity) formats[common] = lists[0][i];
        ++common;
    }
    if (status == CL_SUCCESS && countOut) *countOut = common;
    for (uint32_t d = 0; lists && d < devices; ++d) std::free(lists[d]);
    std::free(lists);
    std::free(counts);
    return status;
}

}  // namespace

extern "C" {

uint32_t cliImageChannelCount(cl_channel_order order) {
    switch (order) {
    case CL_R:
    case CL_A:
    case CL_INTENSITY:
    case CL_LUMINANCE:
    case CL_DEPTH:
    case kOrderNv12: return 1;
    case CL_RG:
    case CL_RA:
    case CL_Rx: return 2;
    case CL_RGB:
    case CL_RGx: return 3;
    case CL_RGBA:
    case CL_BGRA:
    case CL_ARGB:
    case CL_RGBx:
    case CL_sRGB:
    case CL_sRGBx:
    case CL_sRGBA:
    case CL_sBGRA:
    case CL_ABGR: return 4;
    default: return 0;
    }
}

uint32_t cliImageElementSize(const cl_image_format* format) {
    const cl_channel_type type = format->image_channel_data_type;
    if (type < CL_SNORM_INT8 || type > CL_FLOAT) return 0;
    const uint32_t bytes = kTypeBytes[type - CL_SNORM_INT8];
    return isPackedType(type) ? bytes : bytes * cliImageChannelCount(format->image_channel_order);
}

const ClImageFormatEntry* cliImageFormatEntry(uint32_t index) {
    return index < CLI_IMAGE_FORMAT_COUNT ? &g_formatTable[index] : nullptr;
}

int cliSortImageFormatTable(void) {
    if (g_formatTableOrdered) return 1;
    ClImageFormatEntry copy[CLI_IMAGE_FORMAT_COUNT];
    std::memcpy(copy, g_formatTable, sizeof copy);
    std::memset(g_formatTable, 0, sizeof g_formatTable);
    for (uint32_t i = 0; i < CLI_IMAGE_FORMAT_COUNT; ++i) {
        const ClImageFormatEntry* found = nullptr;
        for (const ClImageFormatEntry& entry : copy) {
            if (entry.index != i) continue;
            if (found) return 0;
            found = &entry;
        }
        if (!found) return 0;
        g_formatTable[i] = *found;
    }
    g_formatTableOrdered = true;
    return 1;
}

void cliImageChooseStorageFormat(ClMemObject* image) {
    image->storageFormat = image->format;
    const cl_channel_order order = image->format.image_channel_order;
    if (order == CL_Rx || order == CL_RGx) image->storageFormat.image_channel_order = CL_RG;
    if (order == CL_RGBx) image->storageFormat.image_channel_order = CL_RGB;
}

bool cliImageIsConverted(const ClMemObject* image) {
    return image->storageFormat.image_channel_order != image->format.image_channel_order;
}

int cliImageBuildLevels(ClContext*, ClMemObject* image, uint64_t width, uint64_t height, uint64_t depth,
                        uint64_t* rowPitch, uint64_t* slicePitch) {
    image->size = 0;
    const uint32_t slices = image->sliceCount ? image->sliceCount : 1;
    const uint32_t mips = image->mipLevels ? image->mipLevels : 1;
    image->levels = static_cast<ClImageLevel**>(std::calloc(slices, sizeof(ClImageLevel*)));
    if (!image->levels) return 0;
    for (uint32_t s = 0; s < slices; ++s) {
        image->levels[s] = static_cast<ClImageLevel*>(std::calloc(mips, sizeof(ClImageLevel)));
        if (!image->levels[s]) return 0;
        for (uint32_t l = 0; l < mips; ++l) {
            ClImageLevel& level = image->levels[s][l];
            const uint32_t shift = l % 64;
            level.width = (width >> shift) ? width >> shift : 1;
            level.height = (height >> shift) ? height >> shift : 1;
            level.depth = (depth >> shift) ? depth >> shift : 1;
            uint64_t row = 0, slice = 0, storageRow = 0, storageSlice = 0, bytes = 0, offset = 0;
            // Sizes come from the application; one that does not fit 64
            // bits fails the creation instead of wrapping.
            if ((!*rowPitch && __builtin_mul_overflow(level.width, uint64_t(image->elementSize), &row)) ||
                (!*rowPitch && __builtin_mul_overflow(level.width, uint64_t(image->storageElementSize), &storageRow)))
                return -1;
            level.rowPitch = *rowPitch ? *rowPitch : row;
            level.storageRowPitch = *rowPitch ? *rowPitch : storageRow;
            if ((!*slicePitch && __builtin_mul_overflow(level.height, level.rowPitch, &slice)) ||
                (!*slicePitch && __builtin_mul_overflow(level.height, level.storageRowPitch, &storageSlice)))
                return -1;
            level.slicePitch = *slicePitch ? *slicePitch : slice;
            level.storageSlicePitch = *slicePitch ? *slicePitch : storageSlice;
            if (__builtin_mul_overflow(uint64_t(s), level.slicePitch, &offset) ||
                __builtin_mul_overflow(level.depth, level.slicePitch, &bytes) ||
                __builtin_add_overflow(image->size, bytes, &image->size))
                return -1;
            // An imported image's host pointer names the two descriptor
            // words, not pixels: its contents are the shared buffer's.
            const bool pixels = image->hostPtr && !(image->flags & kExternalImageWords);
            level.data = pixels ? static_cast<uint8_t*>(image->hostPtr) + offset : nullptr;
        }
    }
    return 1;
}

void cliImageFreeLevels(ClContext*, ClMemObject* image) {
    if (!image->levels) return;
    const uint32_t slices = image->sliceCount ? image->sliceCount : 1;
    const uint32_t mips = image->mipLevels ? image->mipLevels : 1;
    for (uint32_t s = 0; s < slices; ++s) {
        if (!image->levels[s]) continue;
        for (uint32_t l = 0; l < mips; ++l) std::free(image->levels[s][l].converted);
        std::free(image->levels[s]);
    }
    std::free(image->levels);
    image->levels = nullptr;
}

int cliImageSetupConversion(ClMemObject* image, uint32_t slice, uint32_t level, ClConversionJob* job) {
    ClImageLevel& l = image->levels[slice][level];
    *job = ClConversionJob{};
    job->width = l.width;
    job->height = l.height;
    job->depth = l.depth;
    job->sourceFormat = image->format;
    job->destinationFormat = image->storageFormat;
    job->sourceRowPitch = l.rowPitch;
    job->sourceSlicePitch = l.slicePitch;
    job->sourceChannels = cliImageChannelCount(image->format.image_channel_order);
    job->sourceElementSize = image->elementSize;
    job->destinationChannels = cliImageChannelCount(image->storageFormat.image_channel_order);
    job->destinationElementSize = image->storageElementSize;
    job->destinationRowPitch = l.width * image->storageElementSize;
    job->destinationSlicePitch = job->destinationRowPitch * l.height;
    job->ordersDiffer = job->sourceFormat.image_channel_order != job->destinationFormat.image_channel_order;
    job->typesDiffer = job->sourceFormat.image_channel_data_type != job->destinationFormat.image_channel_data_type;
    job->fewerChannels = job->destinationChannels < job->sourceChannels;
    job->source = static_cast<const uint8_t*>(l.data);
    std::free(l.converted);
    const uint64_t bytes = job->destinationSlicePitch * l.depth;
    l.converted = std::malloc(bytes ? bytes : 1);
    job->destination = static_cast<uint8_t*>(l.converted);
    return l.converted != nullptr;
}

uint32_t cliConversionRun(ClConversionJob* job) {
    job->converterCount = 0;
    for (const Converter& c : kConverters) {
        if (c.from != job->sourceFormat.image_channel_order || c.type != job->sourceFormat.image_channel_data_type ||
            c.to != job->destinationFormat.image_channel_order)
            continue;
        if (job->converterCount < 2) job->converters[job->converterCount] = c.convert;
        ++job->converterCount;
    }
    if (job->converterCount != 1 || !job->source || !job->destination) return job->converterCount;
    for (uint64_t z = 0; z < job->depth; ++z)
        for (uint64_t y = 0; y < job->height; ++y)
            job->converters[0](job, job->source + z * job->sourceSlicePitch + y * job->sourceRowPitch,
                               job->destination + z * job->destinationSlicePitch + y * job->destinationRowPitch);
    return 0;
}

void cliImageConvertAll(ClMemObject* image) {
    for (uint32_t s = 0; s < image->sliceCount; ++s)
        for (uint32_t l = 0; l < image->mipLevels; ++l) {
            ClConversionJob job;
            if (cliImageSetupConversion(image, s, l, &job)) cliConversionRun(&job);
        }
}

cl_int CL_API_CALL clGetSupportedImageFormats(cl_context context, cl_mem_flags flags, cl_mem_object_type image_type,
                                              cl_uint num_entries, cl_image_format* image_formats,
                                              cl_uint* num_image_formats) {
    ClApiFrame frame(clGetSupportedImageFormats);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT)) return status;
    if (!(flags & kQueryFlags) || image_type < CL_MEM_OBJECT_IMAGE2D || image_type > CL_MEM_OBJECT_IMAGE1D_BUFFER ||
        (image_formats && num_entries == 0))
        return cliErrorReturn(CL_INVALID_VALUE);
    ClContext* owner = cliContextOf(context);
    if (owner->numDevices == 1) {
        const cl_int status = owner->devices[0].device->ops.GetSupportedImageFormats(
            owner, 0, flags, image_type, num_entries, image_formats, num_image_formats);
        return status == CL_SUCCESS ? CL_SUCCESS : cliErrorReturn(status);
    }
    const cl_int status = commonFormats(owner, flags, image_type, num_entries, image_formats, num_image_formats);
    return status == CL_SUCCESS ? CL_SUCCESS : cliErrorReturn(status);
}

cl_mem CL_API_CALL clCreateImage(cl_context context, cl_mem_flags flags, const cl_image_format* image_format,
                                 const cl_image_desc* image_desc, void* host_ptr, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateImage);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    // Every field below is read from the descriptor.
    if (!image_desc) return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_IMAGE_DESCRIPTOR));
    ClMemObject* associated = nullptr;
    if (image_desc->buffer) {
        if (const cl_int status = cliHandleValidate(image_desc->buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT))
            return cliCreateFailed<cl_mem>(errcode_ret, status);
        associated = cliMemOf(image_desc->buffer);
    }
    const cl_mem_object_type type = image_desc->image_type;
    // A 1D image (array or buffer) has one row whatever the descriptor's
    // height says (the levels of a 1D image over a buffer were laid out
    // that many rows tall, past the buffer), and only a 3D image has a
    // depth (the layers of a 1D array given a depth of a million were laid
    // out a million slices deep each).
    const bool oneRow =
        type == CL_MEM_OBJECT_IMAGE1D || type == CL_MEM_OBJECT_IMAGE1D_BUFFER || type == CL_MEM_OBJECT_IMAGE1D_ARRAY;
    const ImageShape shape{type,
                           image_desc->image_width,
                           oneRow ? 0 : image_desc->image_height,
                           type == CL_MEM_OBJECT_IMAGE3D ? image_desc->image_depth : 1,
                           image_desc->image_array_size,
                           image_desc->image_row_pitch,
                           image_desc->image_slice_pitch};
    return createImage(cliContextOf(context), flags, image_format, shape, host_ptr, associated, true, errcode_ret);
}

cl_mem CL_API_CALL clCreateImage2D(cl_context context, cl_mem_flags flags, const cl_image_format* image_format,
                                   size_t image_width, size_t image_height, size_t image_row_pitch, void* host_ptr,
                                   cl_int* errcode_ret) {
    ClApiFrame frame(clCreateImage2D);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    const ImageShape shape{CL_MEM_OBJECT_IMAGE2D, image_width, image_height, 1, 0, image_row_pitch, 0};
    return createImage(cliContextOf(context), flags, image_format, shape, host_ptr, nullptr, false, errcode_ret);
}

cl_mem CL_API_CALL clCreateImage3D(cl_context context, cl_mem_flags flags, const cl_image_format* image_format,
                                   size_t image_width, size_t image_height, size_t image_depth, size_t image_row_pitch,
                                   size_t image_slice_pitch, void* host_ptr, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateImage3D);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    const ImageShape shape{CL_MEM_OBJECT_IMAGE3D, image_width,      image_height, image_depth, 0,
                           image_row_pitch,       image_slice_pitch};
    return createImage(cliContextOf(context), flags, image_format, shape, host_ptr, nullptr, false, errcode_ret);
}

cl_int CL_API_CALL clGetImageInfo(cl_mem image, cl_image_info param_name, size_t param_value_size, void* param_value,
                                  size_t* param_value_size_ret) {
    ClApiFrame frame(clGetImageInfo);
    if (const cl_int status = cliHandleValidate(image, CLI_TYPE_IMAGE, CL_INVALID_MEM_OBJECT)) return status;
    if (param_name < CL_IMAGE_FORMAT || param_name > CL_IMAGE_NUM_SAMPLES) return cliErrorReturn(CL_INVALID_VALUE);
    const ClMemObject* mem = cliMemOf(image);
    const ClImageLevel& level = mem->levels[0][0];
    const bool oneD = mem->kind == 0x200 || mem->kind == 0x2000;
    const bool array = mem->kind == 0x800 || mem->kind == 0x1000;
    uint64_t value = 0;
    uint32_t small = 0;
    const void* answer = &value;
    size_t size = sizeof value;
    switch (param_name) {
    case CL_IMAGE_FORMAT: answer = &mem->format; break;
    case CL_IMAGE_ELEMENT_SIZE: value = mem->elementSize; break;
    case CL_IMAGE_ROW_PITCH: value = level.rowPitch; break;
    case CL_IMAGE_SLICE_PITCH: value = mem->kind == 0x200 ? 0 : level.slicePitch; break;
    case CL_IMAGE_WIDTH: value = level.width; break;
    case CL_IMAGE_HEIGHT: value = (oneD || mem->kind == 0x800) ? 0 : level.height; break;
    case CL_IMAGE_DEPTH: value = mem->kind == 0x10 ? level.depth : 0; break;
    case CL_IMAGE_ARRAY_SIZE: value = array ? mem->sliceCount : 0; break;
    case CL_IMAGE_BUFFER: value = uint64_t(uintptr_t(mem->associated ? mem->associated->handle : nullptr)); break;
    case CL_IMAGE_NUM_MIP_LEVELS:
        answer = &small;
        size = sizeof small;
        break;
    default:
        small = mem->numSamples;
        answer = &small;
        size = sizeof small;
        break;
    }
    return cliAnswerQuery(answer, size, param_value_size, param_value, param_value_size_ret);
}

}  // extern "C"

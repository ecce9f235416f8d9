// Images on the API side: the format table, element sizes, the level
// tables of an image and the copies between an image's own format and the
// format its device copy is stored in.
#pragma once

#include "opencl/cl_api.h"

// One copy of pixels between two formats: extent, both layouts, and the
// converters the conversion table offers for the pair.
struct ClConversionJob {
    uint64_t width, height, depth;
    cl_image_format sourceFormat, destinationFormat;
    uint64_t sourceRowPitch, sourceSlicePitch;
    uint32_t sourceChannels, sourceElementSize;
    uint64_t destinationRowPitch, destinationSlicePitch;
    uint32_t destinationChannels, destinationElementSize;
    uint32_t ordersDiffer, typesDiffer, fewerChannels;
    const uint8_t* source;
    uint8_t* destination;
    uint32_t converterCount;
    void (*converters[2])(const ClConversionJob* job, const uint8_t* source, uint8_t* destination);
};

// What an image creator asks for, as the common memory check reads it.
struct ImageRequest {
    cl_mem_object_type type;
    const cl_image_format* format;
    size_t width, height, arraySize, depth, rowPitch, slicePitch;
    const void* hostPtr;
};

extern "C" {

// The image steps of the common memory check: an image over another object
// (access and host flags against the object's, sizes against its memory),
// else the format, its support, the sizes, the pitches and image support.
cl_int cliCheckImageOverObject(ClContext* context, cl_mem_object_type objectType, cl_mem_flags flags,
                               const cl_image_format* format, size_t width, size_t height, size_t rowPitch,
                               const ClMemObject* parent);
cl_int cliCheckImageArgs(ClContext* context, cl_mem_flags flags, const ImageRequest& request);

// Channels of an order (0 for one the driver does not know) and bytes per
// pixel of a format (0 for an unknown data type).
uint32_t cliImageChannelCount(cl_channel_order order);
uint32_t cliImageElementSize(const cl_image_format* format);
// Row `index` of the ordered format table (index below 92).
const ClImageFormatEntry* cliImageFormatEntry(uint32_t index);

void cliImageChooseStorageFormat(ClMemObject* image);
// The level tables of every slice: 1, 0 when memory runs out, -1 when a
// pitch or size does not fit 64 bits (refused, never wrapped).
int cliImageBuildLevels(ClContext* context, ClMemObject* image, uint64_t width, uint64_t height, uint64_t depth,
                        uint64_t* rowPitch, uint64_t* slicePitch);
void cliImageFreeLevels(ClContext* context, ClMemObject* image);
// The job that converts slice s, level l from the image's format into a
// tightly packed copy in the storage format (made or remade here); 0 when
// that copy cannot be had.
int cliImageSetupConversion(ClMemObject* image, uint32_t slice, uint32_t level, ClConversionJob* job);
// 0 after a conversion, else the number of converters found (nothing moved).
uint32_t cliConversionRun(ClConversionJob* job);
void cliImageConvertAll(ClMemObject* image);
// An image whose storage order differs from its own.
bool cliImageIsConverted(const ClMemObject* image);

}  // extern "C"

// Before the unmap of a converted image over the application's memory: the
// application's pixels go back into the block the device maps from.
void cliImageUnconvertMapping(ClMemObject* image, const ClMapRecord& map);

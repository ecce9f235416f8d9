// The choice of a conversion's stage list: the decisions a build records
// for the side choosers, the context's derived pixel-transfer state, the
// fast paths of uploads and reads, and the general pipeline.
#pragma once

#include <cstdint>

#include "gl/pixel/stages/pixel_stages.h"

struct GLContext;
struct PixelImage;
struct ConvolutionFilter;

// Source and destination kinds of a build.
enum : int32_t {
    kPixelSideFramebuffer = 1,
    kPixelSideMemory = 2,
};

// Decisions of one build; the caller fills the first three fields.
struct PixelPipelineRequest {
    int32_t srcKind;
    uint32_t dstKind;
    uint32_t transferKind;
    uint8_t srcSwap, dstSwap;
    uint8_t srcMisaligned, dstMisaligned;
    uint8_t unpackTypes, packTypes;
    uint8_t unpackFormats, packFormats;
    uint8_t clamp, expand;
    uint8_t srcInteger, dstInteger;
    uint8_t signedSource;
    uint8_t readFloat, drawFloat;
    uint8_t zoomWithinUnit, zoomAtLeastUnit, shrinkX;
    uint8_t primaryTransfer, indexTransfer, imaging;
};

// Imaging operations in force (PixelPathDerived::imagingOps).
enum : uint32_t {
    kImagingOpColorTable = 0x40,
    kImagingOpConvolution = 0x80,
    kImagingOpPostConvolutionScaleBias = 0x100,
    kImagingOpPostConvolutionColorTable = 0x200,
    kImagingOpColorMatrix = 0x400,
    kImagingOpPostColorMatrixScaleBias = 0x800,
    kImagingOpPostColorMatrixColorTable = 0x1000,
    kImagingOpHistogram = 0x2000,
    kImagingOpMinmax = 0x4000,
    kImagingOpsColor = 0x7FC0,
};

// The context's derived pixel-transfer and imaging state, recomputed by
// every build that applies transfer. The byte tables are rebuilt lazily by
// the transfer converters; channelLut is made from the visual once.
struct PixelPathDerived {
    const ConvolutionFilter* filter1D;
    int32_t reduceWidth1D;
    const ConvolutionFilter* filter2D;
    int32_t reduceWidth2D, reduceHeight2D;
    uint32_t imagingOps;
    uint8_t colorTransferActive, depthTransferActive, indexTransferActive;
    float missingDefaults[4];
    float* activeByteLut[4];
    uint8_t byteLutValid;
    float* byteLut[4];
    uint8_t indexLutValid;
    float* indexLut[4];
    float* channelLut[5];
};

// The span writers of the software rasterizer that drawing pipelines end
// in, each in its variant for |zoomX| <= 1 ([1]) and above ([0]); the
// software rasterizer installs them (null: no writer, nothing is drawn).
struct PixelSpanWriters {
    PixelStage color[2], depth[2], stencil[2], depthStencil[2];
    // Bytes drawn through the byte tables into an 8-bit visual: RGB and RGBA
    // with and without transfer, colour-index bytes.
    PixelStage byteRgb[2], byteRgba[2], byteRgbTransfer[2], byteRgbaTransfer[2], indexBytes[2];
};

// The channel tables of the visual (context creation).
void initChannelLuts(GLContext* context);
// The context's derived record (null without the pixel module).
PixelPathDerived* pixelPathDerivedOf(GLContext* context);
void pixelPathDeriveState(GLContext* context);
// Derives the state and tells whether any pixel transfer or imaging
// operation is in force.
bool pixelTransferInForce(GLContext* context);
// Whether no imaging operation is in force: no colour table, convolution,
// histogram or minmax enabled, the post-convolution and post-colour-matrix
// scales and biases at 1 and 0, the colour matrix the identity.
bool pixelImagingAtDefaults(const GLContext* context);
bool pixelScaleBiasActive(const float* scales, const float* biases);
// The 256-entry tables of the byte paths (made on first use, valid until
// the next derivation): the colour transfer of i / 255 times 255 per
// component, and the index maps' words for shifted and offset indices.
void buildTransferByteLut(GLContext* context);
void buildIndexByteLut(GLContext* context);
// The writers a drawing pipeline's final stage is taken from.
void pixelSetSpanWriters(GLContext* context, const PixelSpanWriters* writers);
const PixelSpanWriters* pixelSpanWritersOf(GLContext* context);

// Fills the image's stage list (stageCount 0 and both sides laid out by
// the caller): the request's decisions, the fast path of the transfer
// kind, else the general pipeline. False when no stage list converts the
// pair; nothing may be run then.
bool choose_pixel_pipeline(GLContext* context, PixelImage* image, PixelPipelineRequest* request);
// The general pipeline alone: the source side's unpack and expansion, then
// the destination side's selection, clamp and pack (memory) or span writer
// (framebuffer).
bool choosePixelPipelineGeneral(GLContext* context, PixelImage* image, PixelPipelineRequest* request);
// The imaging stages of a colour pipeline whose rows are RGBA floats:
// colour table, convolution, colour matrix, histogram and minmax, as the
// derived state has them in force. *sink is set when a sink ends the
// pipeline (its last stage then writes nothing). False when the list
// overflows.
bool pixelChooseImagingStages(GLContext* context, PixelImage* image, bool* sink);
// The side choosers.
void choose_unpack_by_type(PixelImage* image, PixelPipelineRequest* request);
void chooseSpanWriter(GLContext* context, PixelImage* image, PixelPipelineRequest* request);

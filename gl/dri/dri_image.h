// The loader face's operations on the records of gl/context/dri_image.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/dri_image.h"

// The tables. Colour format indices run 2 to 27; 0 is "none".
uint32_t imageFormatIndexOfDriFormat(uint32_t driFormat);
uint32_t imageDriFormatOfIndex(uint32_t index);
uint32_t imageBytesPerPixelOfIndex(uint32_t index);
uint32_t imageFormatIndexToGl(uint32_t index);  // the FormatIndex of the GL side
uint32_t imageIndexOfGlFormat(uint32_t formatIndex);
const PlanarFormat* imagePlanarFormat(uint32_t fourcc);
// A new buffer object of the screen's device, width x height of a colour
// format index; its one reference is the caller's. Null for an empty or
// oversized request or when the kernel refuses.
QV_BO* imageCreateObject(__DRIscreen* screen, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t index,
                         uint32_t usage);
// The modifier createImageWithModifiers picks from a list.
uint64_t imageChooseModifier(const uint64_t* modifiers, unsigned count);

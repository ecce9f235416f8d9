// Images through the screen's "DRI_IMAGE" record on a simulated screen:
// creation, names, duplicates, dma-buf imports, modifiers, mapping, the
// format tables, and the GL-object forms that refuse unknown names.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "gl/context/dri_image.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/dri/dri_image.h"

namespace {

class ImageTest : public dritest::HarnessScreen {
protected:
    void SetUp() override {
        HarnessScreen::SetUp();
        ASSERT_NE(session.image, nullptr);
        image = session.image;
    }
    int query(__DRIimage* i, int attribute) {
        int value = -12345;
        EXPECT_TRUE(image->queryImage(i, attribute, &value)) << std::hex << attribute;
        return value;
    }

    const __DRIimageExtension* image = nullptr;
};

TEST_F(ImageTest, CreatedImagesAreSharedByNameAndDuplicated) {
    __DRIimage* a =
        image->createImage(session.screen, 64, 32, __DRI_IMAGE_FORMAT_ARGB8888, __DRI_IMAGE_USE_SHARE, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(query(a, __DRI_IMAGE_ATTRIB_WIDTH), 64);
    EXPECT_EQ(query(a, __DRI_IMAGE_ATTRIB_HEIGHT), 32);
    EXPECT_EQ(query(a, __DRI_IMAGE_ATTRIB_FORMAT), __DRI_IMAGE_FORMAT_ARGB8888);
    const int stride = query(a, __DRI_IMAGE_ATTRIB_STRIDE);
    EXPECT_GE(stride, 64 * 4);
    const int name = query(a, __DRI_IMAGE_ATTRIB_NAME);
    EXPECT_NE(name, 0);
    EXPECT_EQ(query(a, __DRI_IMAGE_ATTRIB_OFFSET), 0);
    int unused = 0;
    EXPECT_FALSE(image->queryImage(a, 0x2999, &unused));

    __DRIimage* byName =
        image->createImageFromName(session.screen, 64, 32, __DRI_IMAGE_FORMAT_ARGB8888, name, stride / 4, nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(query(byName, __DRI_IMAGE_ATTRIB_HANDLE), query(a, __DRI_IMAGE_ATTRIB_HANDLE));
    __DRIimage* dup = image->dupImage(a, nullptr);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(query(dup, __DRI_IMAGE_ATTRIB_NAME), name);

    // The object lives while any image holds it.
    image->destroyImage(a);
    EXPECT_EQ(query(dup, __DRI_IMAGE_ATTRIB_WIDTH), 64);
    image->destroyImage(byName);
    image->destroyImage(dup);
}

TEST_F(ImageTest, FormatsWithoutAnIndexAndBadSizesAreRefused) {
    EXPECT_EQ(image->createImage(session.screen, 64, 64, 0x1009, 0, nullptr), nullptr);  // no index
    EXPECT_EQ(image->createImage(session.screen, 0, 64, __DRI_IMAGE_FORMAT_XRGB8888, 0, nullptr), nullptr);
    EXPECT_EQ(image->createImage(session.screen, 64, -1, __DRI_IMAGE_FORMAT_XRGB8888, 0, nullptr), nullptr);
    EXPECT_EQ(image->createImageFromName(session.screen, 64, 64, __DRI_IMAGE_FORMAT_XRGB8888, 0x7ffffff, 64, nullptr),
              nullptr);
}

TEST_F(ImageTest, CursorUseNeedsA64By64Image) {
    __DRIimage* square = image->createImage(session.screen, 64, 64, __DRI_IMAGE_FORMAT_ARGB8888, 0, nullptr);
    __DRIimage* wide = image->createImage(session.screen, 64, 32, __DRI_IMAGE_FORMAT_ARGB8888, 0, nullptr);
    ASSERT_TRUE(square && wide);
    EXPECT_TRUE(image->validateUsage(square, __DRI_IMAGE_USE_CURSOR));
    EXPECT_FALSE(image->validateUsage(wide, __DRI_IMAGE_USE_CURSOR));
    EXPECT_TRUE(image->validateUsage(wide, __DRI_IMAGE_USE_SCANOUT));
    image->destroyImage(square);
    image->destroyImage(wide);
}

TEST_F(ImageTest, ModifiersAreChosenByPriority) {
    const struct {
        std::vector<uint64_t> asked;
        uint64_t chosen;
    } cases[] = {
        {{0x1900000000000004ull, 0x1900000000000002ull}, 0x1900000000000004ull},
        {{0x1900000000000006ull}, 0x1900000000000077ull},
        {{}, 0x1900000000000077ull},
        {{0x1900000000000001ull, 0x1900000000000002ull}, 0x1900000000000001ull},
        {{0x1900000000000005ull, 0x1900000000000003ull}, 0x1900000000000005ull},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(imageChooseModifier(k.asked.data(), unsigned(k.asked.size())), k.chosen);
        __DRIimage* i = image->createImageWithModifiers(session.screen, 16, 16, __DRI_IMAGE_FORMAT_XRGB8888,
                                                        k.asked.data(), unsigned(k.asked.size()), nullptr);
        ASSERT_NE(i, nullptr);
        const uint64_t got = uint64_t(uint32_t(query(i, __DRI_IMAGE_ATTRIB_MODIFIER_LOWER))) |
                             uint64_t(uint32_t(query(i, __DRI_IMAGE_ATTRIB_MODIFIER_UPPER))) << 32;
        EXPECT_EQ(got, k.chosen);
        image->destroyImage(i);
    }
}

TEST_F(ImageTest, DmaBufImportsTakeOnePlaneFormatsOnly) {
    __DRIimage* a = image->createImage(session.screen, 32, 32, __DRI_IMAGE_FORMAT_ARGB8888, 0, nullptr);
    ASSERT_NE(a, nullptr);
    int fd = query(a, __DRI_IMAGE_ATTRIB_FD);
    ASSERT_GE(fd, 0);
    int strides[3] = {query(a, __DRI_IMAGE_ATTRIB_STRIDE), 0, 0};
    int offsets[3] = {0, 0, 0};
    int fds[3] = {fd, fd, fd};
    EXPECT_EQ(image->createImageFromFds(session.screen, 32, 32, __DRI_IMAGE_FOURCC_SARGB8888 + 1, fds, 1, strides,
                                        offsets, nullptr),
              nullptr);
    EXPECT_EQ(
        image->createImageFromFds(session.screen, 32, 32, 0x32315559 /* YU12 */, fds, 3, strides, offsets, nullptr),
        nullptr);
    __DRIimage* imported =
        image->createImageFromFds(session.screen, 32, 32, 0x34325241 /* AR24 */, fds, 1, strides, offsets, nullptr);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(query(imported, __DRI_IMAGE_ATTRIB_HANDLE), query(a, __DRI_IMAGE_ATTRIB_HANDLE));
    EXPECT_EQ(query(imported, __DRI_IMAGE_ATTRIB_COMPONENTS), __DRI_IMAGE_COMPONENTS_RGBA);
    unsigned error = 99;
    EXPECT_EQ(image->createImageFromDmaBufs(session.screen, 32, 32, 0x11111111, fds, 1, strides, offsets,
                                            __DRI_YUV_COLOR_SPACE_UNDEFINED, __DRI_YUV_RANGE_UNDEFINED,
                                            __DRI_YUV_CHROMA_SITING_UNDEFINED, __DRI_YUV_CHROMA_SITING_UNDEFINED,
                                            &error, nullptr),
              nullptr);
    EXPECT_EQ(error, unsigned(__DRI_IMAGE_ERROR_BAD_MATCH));
    close(fd);
    image->destroyImage(imported);
    image->destroyImage(a);
}

TEST_F(ImageTest, MappingChecksTheRectangle) {
    __DRIimage* a = image->createImage(session.screen, 16, 8, __DRI_IMAGE_FORMAT_XRGB8888, 0, nullptr);
    ASSERT_NE(a, nullptr);
    int stride = 0;
    void* data = nullptr;
    EXPECT_EQ(image->mapImage(nullptr, a, 1, 0, 16, 8, 0, &stride, &data), nullptr);
    EXPECT_EQ(image->mapImage(nullptr, a, 0, 0, 16, 9, 0, &stride, &data), nullptr);
    auto* p = static_cast<uint8_t*>(image->mapImage(nullptr, a, 0, 0, 16, 8, 0, &stride, &data));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_GE(stride, 64);
    memset(p, 0x5a, size_t(stride) * 8);
    image->unmapImage(nullptr, a, data);
    image->destroyImage(a);
}

TEST_F(ImageTest, FormatQueriesAndGlObjects) {
    int count = 0;
    EXPECT_TRUE(image->queryDmaBufFormats(session.screen, 0, nullptr, &count));
    EXPECT_EQ(count, 17);
    int formats[4] = {};
    EXPECT_TRUE(image->queryDmaBufFormats(session.screen, 4, formats, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(formats[2], 0x34325258);  // the SARGB row is skipped
    uint64_t modifiers[7] = {};
    unsigned external[7] = {9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(image->queryDmaBufModifiers(session.screen, 0x34325241, 7, modifiers, external, &count));
    EXPECT_EQ(count, 7);
    EXPECT_EQ(modifiers[6], 0x1900000000000007ull);
    EXPECT_EQ(external[0], 0u);
    EXPECT_EQ(image->getCapabilities(session.screen), 1);
    unsigned error = 0;
    EXPECT_EQ(image->createImageFromRenderbuffer2(nullptr, 7, nullptr, &error), nullptr);
    EXPECT_EQ(error, unsigned(__DRI_IMAGE_ERROR_BAD_PARAMETER));
    // The tables both ways.
    EXPECT_EQ(imageFormatIndexOfDriFormat(__DRI_IMAGE_FORMAT_NONE), 20u);
    EXPECT_EQ(imageIndexOfGlFormat(175), 7u);
    EXPECT_EQ(imageBytesPerPixelOfIndex(2), 2u);
    EXPECT_EQ(imageBytesPerPixelOfIndex(3), 1u);
}

}  // namespace

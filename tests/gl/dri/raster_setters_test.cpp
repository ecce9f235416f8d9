// The rasterization state setters on live contexts: what each stores and
// marks (in both dirty sets of a compatibility context), the no-change
// tests, clamps and snaps, the fixed-point forms' checks, indexed viewports,
// depth ranges and scissor boxes, clip planes in eye space.
#include "gl/dispatch/gl_types.h"

#include <GL/glext.h>

#include <algorithm>
#include <functional>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"
#include "tests/gl/dri/bound_window_fixture.h"
#include "tests/gl/dri/dirty_marks.h"

namespace {

constexpr int32_t kFixedOne = 0x10000;

class RasterSetterTest : public dritest::BoundWindow {
protected:
    GLContext* make(int api = __DRI_API_OPENGL, unsigned major = 3, unsigned minor = 0) {
        gl_ = bind(api, major, minor);
        if (gl_) clearMarks();
        return gl_;
    }
    void clearMarks() { dritest::clearDirtyMarks(gl_); }
    GLContext* gl_ = nullptr;
};

// Each setter's marks, in both sets of a compatibility context; the second
// call with the same value marks nothing where the setter compares.
TEST_F(RasterSetterTest, MarksPerSetter) {
    ASSERT_NE(make(), nullptr);
    struct Row {
        const char* what;
        std::function<void(GLContext*)> set;
        uint32_t group;
        uint32_t bits;  // the group's detail field
        bool compares;
    } rows[] = {
        {"glPointSize", [](GLContext* c) { implPointSize(c, 4.0f); }, DIRTY_POINT, POINT_SIZE | POINT_SIZE_CROSSED_ONE,
         true},
        {"glLineWidth", [](GLContext* c) { implLineWidth(c, 3.0f); }, DIRTY_LINE, LINE_WIDTH, true},
        {"glLineStipple", [](GLContext* c) { implLineStipple(c, 2, 0xF0F0); }, DIRTY_LINE, LINE_STIPPLE_PATTERN, true},
        {"glCullFace", [](GLContext* c) { implCullFace(c, GL_FRONT); }, DIRTY_POLYGON, POLYGON_CULL_FACE_MODE, true},
        {"glFrontFace", [](GLContext* c) { implFrontFace(c, GL_CW); }, DIRTY_POLYGON, POLYGON_FRONT_FACE, true},
        {"glPolygonOffset", [](GLContext* c) { implPolygonOffset(c, 1.0f, 2.0f); }, DIRTY_POLYGON, POLYGON_OFFSET,
         true},
        {"glPolygonOffsetClamp", [](GLContext* c) { implPolygonOffsetClamp(c, 1.0f, 2.0f, 0.5f); }, DIRTY_POLYGON,
         POLYGON_OFFSET, true},
        {"glPolygonMode", [](GLContext* c) { implPolygonMode(c); }, DIRTY_POLYGON, POLYGON_MODES, false},
        {"glShadeModel", [](GLContext* c) { implShadeModel(c, GL_FLAT); }, DIRTY_LIGHTING, LIGHTING_SHADE_MODEL, true},
        {"glProvokingVertex", [](GLContext* c) { implProvokingVertex(c, GL_FIRST_VERTEX_CONVENTION); }, DIRTY_LIGHTING,
         LIGHTING_PROVOKING_VERTEX, true},
        {"glClipControl", [](GLContext* c) { implClipControl(c, GL_UPPER_LEFT, GL_ZERO_TO_ONE); }, DIRTY_RASTER_MISC,
         RASTER_CLIP_ORIGIN | RASTER_CLIP_DEPTH_MODE, true},
        {"glClearColor", [](GLContext* c) { implClearColor(c, 1, 0, 0, 1); }, DIRTY_CLEAR_VALUES, CLEAR_COLOR, false},
        {"glClearStencil", [](GLContext* c) { implClearStencil(c, 3); }, DIRTY_CLEAR_VALUES, CLEAR_STENCIL, false},
        {"glScissor", [](GLContext* c) { implScissor(c, 1, 2, 3, 4); }, DIRTY_SCISSORS, 0, true},
    };
    auto detail = [](const StateDirtySet& s, uint32_t group) -> uint32_t {
        switch (group) {
        case DIRTY_POINT: return s.pointBits;
        case DIRTY_LINE: return s.lineBits;
        case DIRTY_POLYGON: return s.polygonBits;
        case DIRTY_LIGHTING: return s.lightingBits;
        case DIRTY_RASTER_MISC: return s.rasterMiscBits;
        case DIRTY_CLEAR_VALUES: return s.clearBits;
        default: return 0;
        }
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        clearMarks();
        r.set(gl_);
        for (const StateDirtySet* set : {&gl_->hwDirty, &gl_->swDirty}) {
            EXPECT_EQ(set->groups, r.group);
            EXPECT_EQ(detail(*set, r.group), r.bits);
        }
        clearMarks();
        r.set(gl_);
        EXPECT_EQ(gl_->hwDirty.groups, r.compares ? 0u : r.group);
    }
}

// The cases of the setters' own arithmetic and checks.
TEST_F(RasterSetterTest, ClampsSnapsAndFixedPointChecks) {
    ASSERT_NE(make(), nullptr);
    const GLLimits& l = gl_->limits;
    implLineWidth(gl_, 0.5f);
    EXPECT_EQ(gl_->state.line.width, 0.5f);
    EXPECT_EQ(gl_->state.line.roundedWidth, 1);
    EXPECT_EQ(gl_->state.line.hwWidth, l.lineWidthMin);
    implLineWidth(gl_, l.lineWidthMin + 2.3f * l.lineWidthGranularity);
    EXPECT_EQ(gl_->state.line.hwWidth, l.lineWidthMin + 2 * l.lineWidthGranularity);
    implLineStipple(gl_, 0, 0xAAAA);
    EXPECT_EQ(gl_->state.line.stippleRepeat, 1);
    implLineStipple(gl_, 1000, 0xAAAA);
    EXPECT_EQ(gl_->state.line.stippleRepeat, 255);
    implPointSize(gl_, 2.5f);
    EXPECT_EQ(gl_->state.point.roundedSize, 3.0f);

    struct Fixed {
        const char* what;
        std::function<void(GLContext*)> set;
        GLenum error;
    } fixed[] = {
        {"point size min below 0", [](GLContext* c) { implPointParameterx(c, GL_POINT_SIZE_MIN, -1); },
         GL_INVALID_VALUE},
        {"sprite origin is not scaled",
         [](GLContext* c) { implPointParameterx(c, GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT); }, GL_NO_ERROR},
        {"sprite origin of another enum", [](GLContext* c) { implPointParameterx(c, GL_POINT_SPRITE_COORD_ORIGIN, 0); },
         GL_INVALID_VALUE},
        {"attenuation only as a vector",
         [](GLContext* c) { implPointParameterx(c, GL_POINT_DISTANCE_ATTENUATION, kFixedOne); }, GL_INVALID_ENUM},
        {"unknown pname", [](GLContext* c) { implPointParameterx(c, GL_POINT_SIZE, kFixedOne); }, GL_INVALID_ENUM},
        {"point size 0", [](GLContext* c) { implPointSizex(c, 0); }, GL_INVALID_VALUE},
        {"line width below 0", [](GLContext* c) { implLineWidthx(c, -kFixedOne); }, GL_INVALID_VALUE},
        {"line width 2.0", [](GLContext* c) { implLineWidthx(c, 2 * kFixedOne); }, GL_NO_ERROR},
    };
    for (const Fixed& f : fixed) {
        SCOPED_TRACE(f.what);
        gl_->pendingError = 0;
        f.set(gl_);
        EXPECT_EQ(gl_->pendingError, f.error);
    }
    EXPECT_EQ(gl_->state.point.spriteCoordOrigin, uint32_t(GL_LOWER_LEFT));
    EXPECT_EQ(gl_->state.line.width, 2.0f);
    const int32_t attenuation[3] = {kFixedOne, kFixedOne / 2, 0};
    implPointParameterxv(gl_, GL_POINT_DISTANCE_ATTENUATION, attenuation);
    EXPECT_EQ(gl_->state.point.distanceAttenuation[1], 0.5f);
    // A minimum below the implementation's smallest size is kept as given.
    implPointParameterx(gl_, GL_POINT_SIZE_MIN, kFixedOne / 4);
    EXPECT_EQ(gl_->state.point.sizeMin, 0.25f);
    // The fixed-point width marks a crossing of 1.0.
    clearMarks();
    implLineWidthx(gl_, kFixedOne / 2);
    EXPECT_EQ(gl_->hwDirty.lineBits, LINE_WIDTH | LINE_WIDTH_CROSSED_ONE);
}

// Viewports are clamped to the bounds outside GL ES, and in GL ES with its
// viewport arrays (from GL ES 3.1); depth ranges to [0, 1]; the array forms
// touch only their viewports.
TEST_F(RasterSetterTest, ViewportsAndDepthRanges) {
    struct Case {
        int api;
        unsigned minor;
        bool bounded;
    };
    for (const Case& c :
         {Case{__DRI_API_OPENGL, 0, true}, Case{__DRI_API_GLES3, 0, false}, Case{__DRI_API_GLES3, 2, true}}) {
        SCOPED_TRACE(c.api * 10 + int(c.minor));
        ASSERT_NE(make(c.api, 3, c.minor), nullptr);
        const GLLimits& l = gl_->limits;
        implViewport(gl_, -100000, 0, 100000, 100);
        const float* v = gl_->state.viewport.viewports[0];
        EXPECT_EQ(v[0], c.bounded ? l.viewportBoundsMin : -100000.0f);
        EXPECT_EQ(v[2], float(l.maxViewportWidth));
        EXPECT_EQ(gl_->hwDirty.viewportBits[15], VIEWPORT_RECT);
        clearMarks();
        const double ranges[2] = {-1.0, 0.25};
        implDepthRangeArrayv(gl_, 2, 1, ranges);
        EXPECT_EQ(gl_->state.viewport.depthRanges[2][0], 0.0);
        EXPECT_EQ(gl_->state.viewport.depthRanges[2][1], 0.25);
        EXPECT_EQ(gl_->hwDirty.viewportBits[2], VIEWPORT_DEPTH_RANGE);
        EXPECT_EQ(gl_->hwDirty.viewportBits[1], 0);
        EXPECT_EQ(gl_->hwDirty.viewportBits[3], 0);
        const float boxes[8] = {1, 2, 3, 4, 5, 6, -7, 8};
        gl_->pendingError = 0;
        gl_->validateArguments = 0;  // refused whatever the checks
        implViewportArrayv(gl_, 4, 2, boxes);
        gl_->validateArguments = 1;
        EXPECT_EQ(gl_->pendingError, GLenum(GL_INVALID_VALUE));
        EXPECT_EQ(gl_->state.viewport.viewports[4][3], 4.0f);  // the box before the bad one stays set
        EXPECT_EQ(gl_->state.viewport.usedViewportCount, 16u);
    }
}

// glScissor sets box 0 for every viewport until the first indexed scissor
// command spreads it; indexed boxes are checked while checks are on.
TEST_F(RasterSetterTest, ScissorBoxes) {
    ASSERT_NE(make(), nullptr);
    const ScissorState& s = gl_->state.scissor;
    implScissor(gl_, 1, 2, 30, 40);
    EXPECT_EQ(s.boxesSpread, 0);
    implScissorIndexed(gl_, 5, 0, 0, 8, 8);
    EXPECT_EQ(s.boxesSpread, 1);
    EXPECT_TRUE(std::equal(s.boxes[3], s.boxes[3] + 4, s.boxes[0]));
    EXPECT_EQ(s.boxes[5][2], 8);
    const int32_t boxes[8] = {0, 0, 1, 1, 0, 0, -1, 1};
    implScissorArrayv(gl_, 14, 2, boxes);
    EXPECT_EQ(gl_->pendingError, GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(s.boxes[14][2], 1);  // stays set
    gl_->pendingError = 0;
    implScissorArrayv(gl_, 15, 2, boxes);
    EXPECT_EQ(gl_->pendingError, GLenum(GL_INVALID_VALUE));  // past the viewports
    EXPECT_EQ(s.boxes[15][2], 30);
    gl_->pendingError = 0;
    // The same box again marks nothing.
    clearMarks();
    implScissorIndexed(gl_, 5, 0, 0, 8, 8);
    EXPECT_EQ(gl_->hwDirty.groups, 0u);
}

// Unchecked, an array command whose first element is the last index of 32
// bits places its second element nowhere: the sum does not wrap round to
// viewport 0.
TEST_F(RasterSetterTest, ArrayCommandsDoNotWrapToViewportZero) {
    ASSERT_NE(make(), nullptr);
    implViewport(gl_, 1, 2, 30, 40);
    implScissor(gl_, 1, 2, 30, 40);
    implDepthRange(gl_, 0.25, 0.75);
    const float boxes[8] = {5, 6, 70, 80, 5, 6, 70, 80};
    const int32_t scissors[8] = {5, 6, 70, 80, 5, 6, 70, 80};
    const double ranges[4] = {0.5, 0.5, 0.5, 0.5};
    gl_->validateArguments = 0;
    implViewportArrayv(gl_, 0xFFFFFFFFu, 2, boxes);
    implScissorArrayv(gl_, 0xFFFFFFFFu, 2, scissors);
    implDepthRangeArrayv(gl_, 0xFFFFFFFFu, 2, ranges);
    gl_->validateArguments = 1;
    const ViewportState& v = gl_->state.viewport;
    EXPECT_EQ(v.viewports[0][2], 30.0f);
    EXPECT_EQ(gl_->state.scissor.boxes[0][2], 30);
    EXPECT_EQ(v.depthRanges[0][0], 0.25);
}

// Clip planes are stored in eye space, through the inverse of the current
// modelview matrix; a plane past the count is ignored without an error.
TEST_F(RasterSetterTest, ClipPlanesInEyeSpace) {
    ASSERT_NE(make(), nullptr);
    const double equation[4] = {1, 0, 0, -2};
    implClipPlane(gl_, GL_CLIP_PLANE0 + 1, equation);  // identity modelview
    EXPECT_EQ(gl_->state.transform.clipPlanes[1][3], -2.0f);
    EXPECT_EQ(gl_->hwDirty.clipPlaneBits[1], CLIP_PLANE_EQUATION);
    // A modelview translating by 3 along x: the plane x = 2 becomes x = 5.
    translatef(gl_, 3, 0, 0);
    implClipPlane(gl_, GL_CLIP_PLANE0, equation);
    EXPECT_EQ(gl_->state.transform.clipPlanes[0][0], 1.0f);
    EXPECT_EQ(gl_->state.transform.clipPlanes[0][3], -5.0f);
    loadIdentity(gl_);
    clearMarks();
    implClipPlane(gl_, GL_CLIP_PLANE0 + gl_->limits.limit5, equation);
    EXPECT_EQ(gl_->hwDirty.groups, 0u);
    EXPECT_EQ(gl_->pendingError, 0u);
}

}  // namespace

// Lights, materials, colour material and fog of a compatibility context,
// driven by name through libgbm and EGL, against Mesa's llvmpipe in the same
// run: each sequence of the table runs in both and every light, material,
// light-model and fog value read back (float and integer forms) and the
// error must agree. The rows where this driver departs from llvmpipe on
// purpose are tests of their own below.
#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/fixedfunc/fog_state.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glScalef);
    GL_PROC1(glRotatef);
    GL_PROC1(glTranslatef);
    GL_PROC1(glLightf);
    GL_PROC1(glLightfv);
    GL_PROC1(glLighti);
    GL_PROC1(glLightiv);
    GL_PROC1(glLightModelf);
    GL_PROC1(glLightModelfv);
    GL_PROC1(glLightModeli);
    GL_PROC1(glLightModeliv);
    GL_PROC1(glGetLightfv);
    GL_PROC1(glGetLightiv);
    GL_PROC1(glMaterialf);
    GL_PROC1(glMaterialfv);
    GL_PROC1(glMateriali);
    GL_PROC1(glMaterialiv);
    GL_PROC1(glGetMaterialfv);
    GL_PROC1(glGetMaterialiv);
    GL_PROC1(glColorMaterial);
    GL_PROC1(glFogf);
    GL_PROC1(glFogfv);
    GL_PROC1(glFogi);
    GL_PROC1(glFogiv);
};

struct LightCase {
    const char* what;
    std::function<void(const Gl&)> run;
};

const float kRgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};

const std::vector<LightCase>& cases() {
    static const std::vector<LightCase> table = {
        {"defaults", [](const Gl&) {}},
        {"directional light under a scale",
         [](const Gl& g) {
             g.glScalef(2, 1, 1);
             const float p[4] = {1, 2, 3, 0};
             g.glLightfv(GL_LIGHT0, GL_POSITION, p);
         }},
        {"point light and spot direction under a rotation",
         [](const Gl& g) {
             g.glRotatef(90, 0, 0, 1);
             g.glTranslatef(1, 2, 3);
             const float p[4] = {1, 0, 0, 1}, d[3] = {0, 1, 0};
             g.glLightfv(GL_LIGHT1, GL_POSITION, p);
             g.glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, d);
         }},
        {"light colours and scalars",
         [](const Gl& g) {
             g.glLightfv(GL_LIGHT1, GL_AMBIENT, kRgba);
             g.glLightfv(GL_LIGHT1, GL_SPECULAR, kRgba);
             g.glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 64);
             g.glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 45);
             g.glLighti(GL_LIGHT1, GL_LINEAR_ATTENUATION, 2);
             g.glLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.25f);
             g.glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
         }},
        {"integer light colour",
         [](const Gl& g) {
             const GLint c[4] = {INT_MAX, 0, -INT_MAX, 1 << 30};
             g.glLightiv(GL_LIGHT0, GL_DIFFUSE, c);
             const GLint p[4] = {1, 2, 3, 1};
             g.glLightiv(GL_LIGHT0, GL_POSITION, p);
         }},
        {"diffuse 0.5 and -0.25 read as integers",
         [](const Gl& g) {
             const float c[4] = {0.5f, -0.25f, 1, 0};
             g.glLightfv(GL_LIGHT0, GL_DIFFUSE, c);
         }},
        {"spot cut-off past 90", [](const Gl& g) { g.glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 90.5f); }},
        {"negative attenuation", [](const Gl& g) { g.glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, -1); }},
        {"light past the last", [](const Gl& g) { g.glLightf(GL_LIGHT0 + 8, GL_SPOT_EXPONENT, 1); }},
        {"light model",
         [](const Gl& g) {
             g.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kRgba);
             g.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 5);
             g.glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
             g.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
         }},
        {"integer light-model ambient",
         [](const Gl& g) {
             const GLint c[4] = {INT_MAX / 2, 0, INT_MAX, -INT_MAX};
             g.glLightModeliv(GL_LIGHT_MODEL_AMBIENT, c);
         }},
        {"unknown colour control", [](const Gl& g) { g.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, 0x81FB); }},
        {"materials",
         [](const Gl& g) {
             g.glMaterialfv(GL_FRONT, GL_AMBIENT, kRgba);
             g.glMaterialfv(GL_BACK, GL_EMISSION, kRgba);
             g.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100);
             const GLint c[4] = {INT_MAX, INT_MAX / 4, 0, INT_MAX};
             g.glMaterialiv(GL_BACK, GL_SPECULAR, c);
             g.glMateriali(GL_BACK, GL_SHININESS, 12);
         }},
        {"ambient and diffuse together",
         [](const Gl& g) { g.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kRgba); }},
        {"colour material with a bad face", [](const Gl& g) { g.glColorMaterial(GL_LEFT, GL_DIFFUSE); }},
        {"fog",
         [](const Gl& g) {
             g.glFogi(GL_FOG_MODE, GL_LINEAR);
             g.glFogf(GL_FOG_START, 2);
             g.glFogf(GL_FOG_END, 20);
             g.glFogf(GL_FOG_DENSITY, 0.25f);
             g.glFogfv(GL_FOG_COLOR, kRgba);
             g.glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
         }},
        {"fog mode as a float", [](const Gl& g) { g.glFogf(GL_FOG_MODE, 9729.0f); }},
        {"integer fog colour",
         [](const Gl& g) {
             const GLint c[4] = {INT_MAX, 0, INT_MAX / 2, INT_MAX / 4};
             g.glFogiv(GL_FOG_COLOR, c);
         }},
        {"negative fog density", [](const Gl& g) { g.glFogf(GL_FOG_DENSITY, -0.5f); }},
        {"unknown fog mode", [](const Gl& g) { g.glFogi(GL_FOG_MODE, GL_LINE); }},
    };
    return table;
}

// Everything the table can change back to the defaults.
void reset(const Gl& g) {
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, front[4] = {0, 0, 1, 0}, down[3] = {0, 0, -1};
    for (const GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
        g.glLightfv(light, GL_AMBIENT, black);
        g.glLightfv(light, GL_DIFFUSE, light == GL_LIGHT0 ? white : black);
        g.glLightfv(light, GL_SPECULAR, light == GL_LIGHT0 ? white : black);
        g.glLightfv(light, GL_POSITION, front);
        g.glLightfv(light, GL_SPOT_DIRECTION, down);
        g.glLightf(light, GL_SPOT_EXPONENT, 0);
        g.glLightf(light, GL_SPOT_CUTOFF, 180);
        g.glLightf(light, GL_CONSTANT_ATTENUATION, 1);
        g.glLightf(light, GL_LINEAR_ATTENUATION, 0);
        g.glLightf(light, GL_QUADRATIC_ATTENUATION, 0);
    }
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    g.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    g.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    g.glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    g.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    g.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    g.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    g.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    g.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    g.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    g.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const float noColor[4] = {0, 0, 0, 0};
    g.glFogi(GL_FOG_MODE, GL_EXP);
    g.glFogf(GL_FOG_DENSITY, 1);
    g.glFogf(GL_FOG_START, 0);
    g.glFogf(GL_FOG_END, 1);
    g.glFogfv(GL_FOG_COLOR, noColor);
    g.glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
    g.glGetError();
}

void readBack(const Gl& g, PeerValues& out) {
    out.push_back(g.glGetError());
    const auto add = [&out](const float* v, int n) { out.insert(out.end(), v, v + n); };
    const auto addInts = [&out](const GLint* v, int n) { out.insert(out.end(), v, v + n); };
    for (const GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
        for (GLenum pname = GL_AMBIENT; pname <= GL_QUADRATIC_ATTENUATION; ++pname) {
            const int n = pname <= GL_POSITION ? 4 : (pname == GL_SPOT_DIRECTION ? 3 : 1);
            float f[4] = {};
            GLint i[4] = {};
            g.glGetLightfv(light, pname, f);
            g.glGetLightiv(light, pname, i);
            add(f, n);
            addInts(i, n);
        }
    }
    for (const GLenum face : {GL_FRONT, GL_BACK}) {
        for (const GLenum pname : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_SHININESS}) {
            const int n = pname == GL_SHININESS ? 1 : 4;
            float f[4] = {};
            GLint i[4] = {};
            g.glGetMaterialfv(face, pname, f);
            g.glGetMaterialiv(face, pname, i);
            add(f, n);
            addInts(i, n);
        }
    }
    for (const GLenum pname : {GL_LIGHT_MODEL_AMBIENT, GL_FOG_COLOR}) {
        float f[4] = {};
        g.glGetFloatv(pname, f);
        add(f, 4);
    }
    for (const GLenum pname : {GL_FOG_DENSITY, GL_FOG_START, GL_FOG_END}) {
        float f = 0;
        g.glGetFloatv(pname, &f);
        add(&f, 1);
    }
    for (const GLenum pname : {GL_LIGHT_MODEL_TWO_SIDE, GL_LIGHT_MODEL_LOCAL_VIEWER, GL_LIGHT_MODEL_COLOR_CONTROL,
                               GL_COLOR_MATERIAL_FACE, GL_COLOR_MATERIAL_PARAMETER, GL_FOG_MODE, GL_FOG_COORD_SRC}) {
        GLint i = 0;
        g.glGetIntegerv(pname, &i);
        addInts(&i, 1);
    }
    out.push_back(g.glGetError());
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const LightCase& c : cases()) {
        reset(g);
        c.run(g);
        readBack(g, out);
    }
}

bool close(double a, double b) {
    if (a == b) return true;
    const double scale = std::max(std::fabs(a), std::fabs(b));
    // Eye-space positions go through a rotation whose sine may differ in
    // the last place; integers read back from them may then differ by one.
    return std::fabs(a - b) <= std::max(scale * 4.0 * 1.1920929e-7, 1e-6) || (scale > 1e6 && std::fabs(a - b) <= 1);
}

class CompatLighting : public dritest::EglSessionTest {};

TEST_F(CompatLighting, SequencesReadBackAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runTable, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    runTable(got);
    ASSERT_EQ(got.size(), expected.size());
    const size_t perCase = got.size() / cases().size();
    for (size_t at = 0; at < got.size(); ++at)
        EXPECT_TRUE(close(got[at], expected[at])) << cases()[at / perCase].what << ", value " << at % perCase << ": "
                                                  << got[at] << " where llvmpipe reads " << expected[at];
}

// Where this driver departs from llvmpipe on purpose. A material call for
// both faces while only one is tracked by the colour changes both; a
// colour index has no bits in an RGBA visual, so the fog index is 0; a
// light at the origin of a zero position shines head on; a scalar form
// refuses a vector name; scalar
// light values read as integers round to the nearest.
TEST_F(CompatLighting, DeparturesFromLlvmpipe) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    const float zero[4] = {0, 0, 0, 0};
    g.glScalef(3, 3, 3);
    g.glLightfv(GL_LIGHT1, GL_POSITION, zero);
    float position[4] = {};
    g.glGetLightfv(GL_LIGHT1, GL_POSITION, position);
    EXPECT_TRUE(position[0] == 0 && position[1] == 0 && position[2] == 1 && position[3] == 0);

    // Shininess past 128 is refused, as llvmpipe does.
    g.glMaterialf(GL_FRONT, GL_SHININESS, 200);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    float shininess = -1;
    g.glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 0.0f);

    const float ambientBefore = 0.0f;
    g.glLightf(GL_LIGHT0, GL_AMBIENT, 1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    float ambient[4] = {};
    g.glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    EXPECT_EQ(ambient[0], ambientBefore);

    g.glLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.5f);
    GLint quadratic = 0;
    g.glGetLightiv(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, &quadratic);
    EXPECT_EQ(quadratic, 1);

    g.glColorMaterial(GL_FRONT, GL_DIFFUSE);
    g.glEnable(GL_COLOR_MATERIAL);
    g.glMaterialfv(GL_FRONT, GL_DIFFUSE, kRgba);
    float front[4] = {}, back[4] = {};
    g.glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
    EXPECT_EQ(front[0], 1.0f) << "the tracked face keeps the colour";
    g.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kRgba);
    g.glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
    g.glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
    EXPECT_EQ(front[0], kRgba[0]);
    EXPECT_EQ(back[0], kRgba[0]);

    g.glFogf(GL_FOG_INDEX, 300.7f);
    float index = -1;
    g.glGetFloatv(GL_FOG_INDEX, &index);
    EXPECT_EQ(index, 0.0f);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Lights refuse between glBegin and glEnd; materials are taken there.
TEST_F(CompatLighting, BetweenBeginAndEnd) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    g.glBegin(GL_TRIANGLES);
    g.glLightfv(GL_LIGHT0, GL_AMBIENT, kRgba);
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    float ambient[4] = {};
    g.glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    EXPECT_EQ(ambient[0], 0.0f);
    g.glBegin(GL_TRIANGLES);
    g.glMaterialfv(GL_FRONT, GL_DIFFUSE, kRgba);
    g.glEnd();
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    float diffuse[4] = {};
    g.glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_EQ(diffuse[1], kRgba[1]);
}

// With the checks off a light index past the eight lights is dropped: it
// would otherwise land in the material records that follow them.
TEST_F(CompatLighting, UncheckedLightPastTheLastWritesNothing) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLContext* context = EglSession::current();
    const Gl g;
    context->validateArguments = 0;
    const float big[4] = {9, 9, 9, 9};
    for (GLenum light = GL_LIGHT0 + 8; light < GL_LIGHT0 + 12; ++light)
        for (GLenum pname = GL_AMBIENT; pname <= GL_QUADRATIC_ATTENUATION; ++pname) g.glLightfv(light, pname, big);
    float ambient[4] = {};
    g.glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    EXPECT_EQ(ambient[0], 0.2f);
    float got[4] = {1, 1, 1, 1};
    g.glGetLightfv(GL_LIGHT0 + 9, GL_AMBIENT, got);
    EXPECT_EQ(got[0], 1.0f) << "nothing read either";
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// The GL ES 1.x fixed-point fog forms: s15.16 values but for the mode,
// which is the enumerant; the colour only through the vector form; the
// index and coordinate source refused whatever the checks.
TEST_F(CompatLighting, FixedPointFogForms) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLContext* context = EglSession::current();
    const Gl g;
    const auto read = [&](GLenum pname) {
        float v[4] = {};
        g.glGetFloatv(pname, v);
        return std::vector<float>(v, v + (pname == GL_FOG_COLOR ? 4 : 1));
    };
    fogx(context, GL_FOG_DENSITY, 0x8000);
    EXPECT_EQ(read(GL_FOG_DENSITY), std::vector<float>{0.5f});
    fogx(context, GL_FOG_END, -0x30000);
    EXPECT_EQ(read(GL_FOG_END), std::vector<float>{-3.0f});
    fogx(context, GL_FOG_MODE, GL_EXP2);
    EXPECT_EQ(read(GL_FOG_MODE), std::vector<float>{float(GL_EXP2)});
    const GLfixed colour[4] = {0x10000, 0x4000, 0, 0x8000};
    fogxv(context, GL_FOG_COLOR, colour);
    EXPECT_EQ(read(GL_FOG_COLOR), (std::vector<float>{1.0f, 0.25f, 0.0f, 0.5f}));
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    fogx(context, GL_FOG_MODE, GL_LINE);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    fogx(context, GL_FOG_DENSITY, -1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(read(GL_FOG_DENSITY), std::vector<float>{0.5f});
    context->validateArguments = 0;
    const GLfixed source = GL_FOG_COORD;
    for (const GLenum pname : {GLenum(GL_FOG_COLOR), GLenum(GL_FOG_INDEX), GLenum(GL_FOG_COORD_SRC)}) {
        SCOPED_TRACE(pname);
        fogx(context, pname, source);
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    }
    fogxv(context, GL_FOG_COORD_SRC, &source);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    GLint stored = 0;
    g.glGetIntegerv(GL_FOG_COORD_SRC, &stored);
    EXPECT_EQ(stored, GL_FRAGMENT_DEPTH);
    fogx(context, GL_FOG_DENSITY, -0x10000);
    EXPECT_EQ(read(GL_FOG_DENSITY), std::vector<float>{-1.0f}) << "unchecked, a negative density is stored";
}

}  // namespace

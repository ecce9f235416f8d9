// Display lists on a bare compatibility context: what each attribute command
// records (opcode and payload), the flattened block, replay through the
// live dispatch copy (entries of the test that note what they are given),
// nesting, glCallLists of every element type with the list base, error
// nodes, and the name table's lists.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dlist/display_list_names.h"
#include "gl/context/array_capture.h"
#include "gl/dlist/dlist_execute.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_param_counts.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state.h"
#include "gl/dlist/dlist_vertex_block.h"
#include "gl/context/name_table.h"
#include "gl/context/ctx_process_init.h"
#include "gl/context/dispatch_setup.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/evaluators.h"
#include "tests/gl/dri/validation_fixture.h"
#include "gl/dlist/array_capture.h"
#include "gl/dlist/context_modules.h"
#include "gl/dri/ctx_process_init.h"
#include "gl/immediate/dispatch_setup.h"

namespace {

using validationtest::BareContext;

// ---- Entries that note their calls ----------------------------------------

struct Call {
    std::string command;
    uint32_t head;  // target, index or mode; 0 when the command has none
    std::vector<float> values;
    bool operator==(const Call& o) const { return command == o.command && head == o.head && values == o.values; }
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
    os << c.command << "(" << c.head;
    for (float v : c.values) os << ", " << v;
    return os << ")";
}

std::vector<Call> g_calls;

#define NOTE_VECTOR(cmd, n) \
    void note_##cmd(const GLfloat* v) { g_calls.push_back({#cmd, 0, std::vector<float>(v, v + n)}); }
#define NOTE_HEADED(cmd, n) \
    void note_##cmd(GLuint h, const GLfloat* v) { g_calls.push_back({#cmd, h, std::vector<float>(v, v + n)}); }
NOTE_VECTOR(glColor3fv, 3)
NOTE_VECTOR(glColor4fv, 4)
NOTE_VECTOR(glNormal3fv, 3)
NOTE_VECTOR(glTexCoord2fv, 2)
NOTE_VECTOR(glTexCoord3fv, 3)
NOTE_VECTOR(glTexCoord4fv, 4)
NOTE_VECTOR(glVertex2fv, 2)
NOTE_VECTOR(glVertex3fv, 3)
NOTE_VECTOR(glVertex4fv, 4)
NOTE_VECTOR(glSecondaryColor3fv, 3)
NOTE_HEADED(glMultiTexCoord2fv, 2)
NOTE_HEADED(glMultiTexCoord3fv, 3)
NOTE_HEADED(glMultiTexCoord4fv, 4)
NOTE_HEADED(glVertexAttrib4fv, 4)
void note_glColor4ubv(const GLubyte* v) {
    g_calls.push_back({"glColor4ubv", 0, {float(v[0]), float(v[1]), float(v[2]), float(v[3])}});
}
void note_glFogCoordf(GLfloat f) { g_calls.push_back({"glFogCoordf", 0, {f}}); }
void note_glBegin(GLenum mode) { g_calls.push_back({"glBegin", mode, {}}); }
void note_glEnd() { g_calls.push_back({"glEnd", 0, {}}); }
void note_glEdgeFlag(GLboolean flag) { g_calls.push_back({"glEdgeFlag", flag, {}}); }
void note_glColor3b(GLbyte r, GLbyte g, GLbyte b) {
    g_calls.push_back({"glColor3b", 0, {float(r), float(g), float(b)}});
}
void note_glIndexf(GLfloat c) { g_calls.push_back({"glIndexf", 0, {c}}); }
void note_glCullFace(GLenum mode) { g_calls.push_back({"glCullFace", mode, {}}); }
void note_glMaterialfv(GLenum face, GLenum pname, const GLfloat* v) {
    g_calls.push_back({"glMaterialfv", face, {float(pname), v[0]}});
}

void installNotes(DispatchTable* t) {
#define PUT(cmd) t->slots[glslot::cmd] = reinterpret_cast<DispatchEntry>(note_##cmd)
    PUT(glColor3fv);
    PUT(glColor4fv);
    PUT(glNormal3fv);
    PUT(glTexCoord2fv);
    PUT(glTexCoord3fv);
    PUT(glTexCoord4fv);
    PUT(glVertex2fv);
    PUT(glVertex3fv);
    PUT(glVertex4fv);
    PUT(glSecondaryColor3fv);
    PUT(glMultiTexCoord2fv);
    PUT(glMultiTexCoord3fv);
    PUT(glMultiTexCoord4fv);
    PUT(glVertexAttrib4fv);
    PUT(glColor4ubv);
    PUT(glFogCoordf);
    PUT(glBegin);
    PUT(glEnd);
    PUT(glEdgeFlag);
    PUT(glColor3b);
    PUT(glIndexf);
    PUT(glCullFace);
    PUT(glMaterialfv);
#undef PUT
}

// A compatibility context with its display-list state, the entries above in
// its compatibility copy, and that copy active.
struct ListRig {
    BareContext c{kApiCompat};
    ListRig() {
        ctxProcessInitOnce();
        initDisplayListState(c.get());
        ContextDispatch& d = c->dispatch;
        installNotes(&d.dispatchCompat);
        d.dispatchOffset = dispatchOffsetOf(c.get(), &d.dispatchCompat);
        c->execDispatch = &d.dispatchCompat;
        c->validateArguments = 1;
        g_calls.clear();
    }
    ~ListRig() { freeDisplayListState(c.get()); }
    GLContext* operator->() const { return c.get(); }
    GLContext* ctx() const { return c.get(); }
    void open(uint32_t name, uint32_t mode = GL_COMPILE) { implNewList(c.get(), name, mode); }
    void close() { dlist_end_list(c.get()); }
    void call(uint32_t name) { dlist_call_list(c.get(), name); }
    DlistRecord* record(uint32_t name) const {
        return static_cast<DlistRecord*>(nameTableObject(c.get(), c->names.displayLists, name));
    }
    uint32_t error() const { return glTakeError(c.get()); }
};

// ---- Reading a flattened block back ------------------------------------------

struct Entry {
    int opcode;
    std::vector<uint8_t> payload;
};

// The payload size of each opcode the tests record (7 adds its names).
const std::map<int, uint32_t> kPayloadSizes = {
    {0, 0},    {1, 0},   {2, 0},   {3, 0},   {4, 0},    {6, 4},    {7, 4},    {8, 4},   {9, 4},
    {11, 12},  {12, 16}, {13, 4},  {14, 4},  {15, 0},   {17, 12},  {22, 8},   {23, 12}, {24, 16},
    {25, 8},   {26, 12}, {27, 16}, {30, 4},  {159, 12}, {160, 16}, {161, 20}, {174, 4}, {177, 12},
    {207, 20}, {81, 28}, {85, 24}, {92, 20}, {118, 0},  {119, 0},  {121, 16},
};

std::vector<Entry> decode(const DlistRecord* record) {
    std::vector<Entry> entries;
    const uint8_t* p = record ? record->block : nullptr;
    while (p) {
        DlistExecHandler handler;
        memcpy(&handler, p, 8);
        if (handler == dlistNopCallback) break;
        int opcode = -1;
        if (handler == dlExecVertexBlock) {
            VertexBatch h;
            memcpy(&h, p + 8, sizeof h);
            const uint32_t size = kVertexBatchHeaderBytes + 4 * h.stride * h.vertexCount;
            entries.push_back({5, std::vector<uint8_t>(p + 8, p + 8 + size)});
            p += 8 + size;
            continue;
        }
        for (int i = 0; i < kDlistOpcodeCount && opcode < 0; ++i)
            if (dlistOpcodeTable[size_t(i)] == handler && kPayloadSizes.count(i)) opcode = i;
        if (opcode < 0) {
            ADD_FAILURE() << "an entry with an unknown handler";
            break;
        }
        uint32_t size = kPayloadSizes.at(opcode);
        if (opcode == 7) {
            uint32_t count;
            memcpy(&count, p + 8, 4);
            size += 4 * count;
        }
        if (opcode == 81) {
            uint32_t target, uorder, vorder;
            memcpy(&target, p + 8, 4);
            memcpy(&uorder, p + 8 + 12, 4);
            memcpy(&vorder, p + 8 + 24, 4);
            size += 4 * uint32_t(evalMapTargetComponents(target)) * uorder * vorder;
        }
        entries.push_back({opcode, std::vector<uint8_t>(p + 8, p + 8 + size)});
        p += 8 + size;
    }
    return entries;
}

std::vector<uint8_t> floatBytes(std::vector<float> v, const uint32_t* head = nullptr) {
    const size_t at = head ? 4 : 0;
    std::vector<uint8_t> out(at + v.size() * sizeof(float));
    if (head) memcpy(out.data(), head, 4);
    if (!v.empty()) memcpy(out.data() + at, v.data(), v.size() * sizeof(float));
    return out;
}
std::vector<uint8_t> headed(uint32_t head, std::vector<float> v) { return floatBytes(std::move(v), &head); }

// ---- What each form records -------------------------------------------------

TEST(DisplayListRecording, EveryFormRecordsItsFamilysVectorCommand) {
    const float byteStep = 1.0f / 127.0f;
    const float ubyteStep = 1.0f / 255.0f;
    const float shortStep = 1.0f / 32767.0f;
    const GLshort shorts[3] = {32767, 0, -32768};
    const GLubyte ubytes[4] = {255, 0, 128, 1};
    const GLshort attribShorts[4] = {32767, -32768, 0, 16384};
    const GLdouble doubles[4] = {1.5, -2.5, 3.25, 4};
    const GLshort texShorts[3] = {7, -8, 9};
    struct Case {
        const char* what;
        std::function<void(GLContext*)> call;
        int opcode;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        // Signed colour bytes as 2c + 1, alpha 255; unsigned bytes as they are.
        {"glColor3b", [](GLContext* c) { glColor3b_save_body(c, 127, 0, 64); }, 13, {255, 1, 129, 255}},
        {"glColor4ub", [](GLContext* c) { glColor4ub_save_body(c, 10, 20, 30, 40); }, 13, {10, 20, 30, 40}},
        {"glColor4ubv",
         [](GLContext* c) {
             const GLubyte v[4] = {10, 20, 30, 40};
             glColor4ubv_save_body(c, v);
         },
         13,
         {10, 20, 30, 40}},
        // Normalised colours: the extremes give exactly 1 and -1.
        {"glColor3s", [](GLContext* c) { glColor3s_save_body(c, 32767, 0, -32768); }, 11, floatBytes({1, 0, -1})},
        {"glColor3sv", [&](GLContext* c) { glColor3sv_save_body(c, shorts); }, 11, floatBytes({1, 0, -1})},
        {"glColor4s", [](GLContext* c) { glColor4s_save_body(c, 32767, 0, -32768, 0); }, 12, floatBytes({1, 0, -1, 0})},
        {"glColor3i", [](GLContext* c) { glColor3i_save_body(c, INT_MAX, 0, INT_MIN); }, 11, floatBytes({1, 0, -1})},
        {"glColor3ui", [](GLContext* c) { glColor3ui_save_body(c, UINT_MAX, 0, 0); }, 11, floatBytes({1, 0, 0})},
        {"glColor3us", [](GLContext* c) { glColor3us_save_body(c, 65535, 0, 0); }, 11, floatBytes({1, 0, 0})},
        {"glColor3d", [](GLContext* c) { glColor3d_save_body(c, 0.1, 0.2, 0.3); }, 11, floatBytes({0.1f, 0.2f, 0.3f})},
        {"glNormal3b", [](GLContext* c) { glNormal3b_save_body(c, -128, 127, 0); }, 17, floatBytes({-1, 1, 0})},
        {"glNormal3b small", [](GLContext* c) { glNormal3b_save_body(c, 1, -1, 64); }, 17,
         floatBytes({byteStep, -byteStep, 64 * byteStep})},
        // Texture coordinates and vertices are never normalised.
        {"glTexCoord1i", [](GLContext* c) { glTexCoord1i_save_body(c, 3); }, 22, floatBytes({3, 0})},
        {"glTexCoord3sv", [&](GLContext* c) { glTexCoord3sv_save_body(c, texShorts); }, 23, floatBytes({7, -8, 9})},
        {"glTexCoord4d", [](GLContext* c) { glTexCoord4d_save_body(c, 1, 2, 3, 4); }, 24, floatBytes({1, 2, 3, 4})},
        {"glVertex2s", [](GLContext* c) { glVertex2s_save_body(c, -1, 2); }, 25, floatBytes({-1, 2})},
        {"glVertex3i", [](GLContext* c) { glVertex3i_save_body(c, 100000, -5, 0); }, 26, floatBytes({100000, -5, 0})},
        {"glVertex4dv", [&](GLContext* c) { glVertex4dv_save_body(c, doubles); }, 27,
         floatBytes({1.5f, -2.5f, 3.25f, 4})},
        // The target is stored as given, checked only when replayed.
        {"glMultiTexCoord1f", [](GLContext* c) { glMultiTexCoord1f_save_body(c, GL_TEXTURE1, 0.5f); }, 159,
         headed(GL_TEXTURE1, {0.5f, 0})},
        {"glMultiTexCoord2i", [](GLContext* c) { glMultiTexCoord2i_save_body(c, GL_TEXTURE8, 1, 2); }, 159,
         headed(GL_TEXTURE8, {1, 2})},
        {"glMultiTexCoord3sv", [&](GLContext* c) { glMultiTexCoord3sv_save_body(c, GL_TEXTURE2, texShorts); }, 160,
         headed(GL_TEXTURE2, {7, -8, 9})},
        {"glMultiTexCoord4d", [](GLContext* c) { glMultiTexCoord4d_save_body(c, GL_TEXTURE7, 1, 2, 3, 4); }, 161,
         headed(GL_TEXTURE7, {1, 2, 3, 4})},
        {"glFogCoordd", [](GLContext* c) { glFogCoordd_save_body(c, 2.5); }, 174, floatBytes({2.5f})},
        {"glSecondaryColor3b", [](GLContext* c) { glSecondaryColor3b_save_body(c, -128, 127, 0); }, 177,
         floatBytes({-1, 1, 0})},
        {"glSecondaryColor3sv", [&](GLContext* c) { glSecondaryColor3sv_save_body(c, shorts); }, 177,
         floatBytes({1, 0, -1})},
        {"glSecondaryColor3ub", [](GLContext* c) { glSecondaryColor3ub_save_body(c, 255, 0, 128); }, 177,
         floatBytes({1, 0, 128 * ubyteStep})},
        // Generic attributes: missing components 0, 0, 1.
        {"glVertexAttrib1s", [](GLContext* c) { glVertexAttrib1s_save_body(c, 5, 2); }, 207, headed(5, {2, 0, 0, 1})},
        {"glVertexAttrib3s", [](GLContext* c) { glVertexAttrib3sNV_save_body(c, 2, 1, 2, 3); }, 207,
         headed(2, {1, 2, 3, 1})},
        {"glVertexAttrib4ubv", [&](GLContext* c) { glVertexAttrib4ubv_save_body(c, 1, ubytes); }, 207,
         headed(1, {255, 0, 128, 1})},
        {"glVertexAttrib4Nubv", [&](GLContext* c) { glVertexAttrib4Nubv_save_body(c, 1, ubytes); }, 207,
         headed(1, {1, 0, 128 * ubyteStep, ubyteStep})},
        {"glVertexAttrib4Nsv", [&](GLContext* c) { glVertexAttrib4Nsv_save_body(c, 0, attribShorts); }, 207,
         headed(0, {1, -1, 0, 16384 * shortStep})},
        {"glVertexAttrib4f index 16", [](GLContext* c) { glVertexAttrib4fNV_save_body(c, 16, 1, 2, 3, 4); }, 207,
         headed(16, {1, 2, 3, 4})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ListRig r;
        r.open(1);
        k.call(r.ctx());
        r.close();
        EXPECT_EQ(r.error(), kGLNoError);
        const std::vector<Entry> entries = decode(r.record(1));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].opcode, k.opcode);
        EXPECT_EQ(entries[0].payload, k.payload);
        // In GL_COMPILE mode nothing is executed.
        EXPECT_TRUE(g_calls.empty());
    }
}

// GL_COMPILE_AND_EXECUTE runs the command itself (not the vector command)
// with the caller's arguments, then records it; GL_COMPILE only records.
TEST(DisplayListRecording, CompileAndExecuteRunsTheCommandBeforeRecordingIt) {
    ListRig r;
    r.open(1, GL_COMPILE_AND_EXECUTE);
    glColor3b_save_body(r.ctx(), -5, 0, 127);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"glColor3b", 0, {-5, 0, 127}}}));
    r.close();
    // A negative signed byte has no unsigned form: it is stored as 0.
    const std::vector<Entry> entries = decode(r.record(1));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].payload, (std::vector<uint8_t>{0, 1, 255, 255}));
}

// ---- Flattening and replay ----------------------------------------------------

TEST(DisplayListExecution, BlockHoldsTheEntriesInOrderAndReplaysThem) {
    ListRig r;
    r.open(3);
    glBegin_save_body(r.ctx(), GL_TRIANGLES);
    glColor3f_save_body(r.ctx(), 1, 0, 0);
    glVertex3f_save_body(r.ctx(), 0, 0, 0);
    glColor4ub_save_body(r.ctx(), 0, 255, 0, 255);
    glEdgeFlag_save_body(r.ctx(), GL_FALSE);
    glVertex2f_save_body(r.ctx(), 1, 0);
    glMultiTexCoord2f_save_body(r.ctx(), GL_TEXTURE3, 0.25f, 0.75f);
    glFogCoordf_save_body(r.ctx(), 9);
    glVertexAttrib4fNV_save_body(r.ctx(), 0, 0, 1, 0, 1);
    glEnd_save_body(r.ctx());
    EXPECT_TRUE(g_calls.empty());
    r.close();
    std::vector<int> opcodes;
    for (const Entry& e : decode(r.record(3))) opcodes.push_back(e.opcode);
    EXPECT_EQ(opcodes, (std::vector<int>{9, 11, 26, 13, 14, 25, 159, 174, 207, 15}));

    // Each entry replays through the vector command with the stored values.
    const std::vector<Call> expected = {
        {"glBegin", GL_TRIANGLES, {}},
        {"glColor3fv", 0, {1, 0, 0}},
        {"glVertex3fv", 0, {0, 0, 0}},
        {"glColor4ubv", 0, {0, 255, 0, 255}},
        {"glEdgeFlag", 0, {}},
        {"glVertex2fv", 0, {1, 0}},
        {"glMultiTexCoord2fv", GL_TEXTURE3, {0.25f, 0.75f}},
        {"glFogCoordf", 0, {9}},
        {"glVertexAttrib4fv", 0, {0, 1, 0, 1}},
        {"glEnd", 0, {}},
    };
    r.call(3);
    EXPECT_EQ(g_calls, expected);
    // Again, unchanged; nesting state is back where it was.
    g_calls.clear();
    r.call(3);
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(r->listNestingDepth, 0);
    EXPECT_EQ(r->executingList, nullptr);
    EXPECT_EQ(r.error(), kGLNoError);
}

// glNewList then glEndList binds an empty list: a list, calling it does
// nothing. Compiling under the name again replaces it.
TEST(DisplayListExecution, EmptyListsAndReplacedLists) {
    ListRig r;
    r.open(4);
    r.close();
    ASSERT_NE(r.record(4), nullptr);
    EXPECT_EQ(r.record(4)->block, nullptr);
    EXPECT_TRUE(implIsList(r.ctx(), 4));
    r.call(4);
    EXPECT_TRUE(g_calls.empty());
    r.open(4);
    glColor3f_save_body(r.ctx(), 0.5f, 0.5f, 0.5f);
    r.close();
    r.open(4);
    glNormal3f_save_body(r.ctx(), 0, 0, 1);
    r.close();
    r.call(4);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"glNormal3fv", 0, {0, 0, 1}}}));
    EXPECT_EQ(r.error(), kGLNoError);
}

// A list that calls itself runs as often as the nesting limit allows, with
// no error; one level less with a limit one less.
TEST(DisplayListExecution, NestingStopsAtTheLimit) {
    for (uint32_t limit : {64u, 63u, 1u}) {
        SCOPED_TRACE(limit);
        ListRig r;
        r->limits.maxListNesting = limit;
        r.open(1);
        glFogCoordf_save_body(r.ctx(), 1);
        glCallList_save_body(r.ctx(), 1);
        // After the nested call returns, the enclosing list goes on.
        glFogCoordf_save_body(r.ctx(), 2);
        r.close();
        r.call(1);
        EXPECT_EQ(g_calls.size(), 2 * size_t(limit));
        EXPECT_EQ(g_calls.back(), (Call{"glFogCoordf", 0, {2}}));
        EXPECT_EQ(r.error(), kGLNoError);
        EXPECT_EQ(r->listNestingDepth, 0);
    }
}

// Every list a test list calls notes its own name as a fog coordinate.
void makeNamedLists(ListRig& r, std::initializer_list<uint32_t> names) {
    for (uint32_t name : names) {
        r.open(name);
        glFogCoordf_save_body(r.ctx(), float(name));
        r.close();
    }
}
std::vector<float> namesCalled() {
    std::vector<float> out;
    for (const Call& c : g_calls) out.push_back(c.values[0]);
    return out;
}

TEST(DisplayListExecution, CallListsFormsNamesFromEveryElementType) {
    const int8_t bytes[] = {3, -1};
    const uint8_t ubytes[] = {3, 200};
    const int16_t shorts[] = {300, -2};
    const uint16_t ushorts[] = {300, 65535};
    const int32_t ints[] = {70000, -3};
    const uint32_t uints[] = {70000, 5};
    const float floats[] = {2.9f, -1.0f, NAN, 5e9f};
    const uint8_t two[] = {0x01, 0x02, 0x00, 0x05, 0x00, 0x00};
    const uint8_t three[] = {0x01, 0x00, 0x02};
    const uint8_t four[] = {0x00, 0x01, 0x00, 0x03};
    struct Case {
        GLenum type;
        int n;
        const void* lists;
        uint32_t base;
        std::vector<float> called;
    };
    // Names wrap in 32 bits: base 10 plus -1 is 9.
    const Case cases[] = {
        {GL_BYTE, 2, bytes, 10, {13, 9}},
        {GL_UNSIGNED_BYTE, 2, ubytes, 0, {3, 200}},
        {GL_SHORT, 2, shorts, 0, {300}},
        {GL_SHORT, 2, shorts, 10, {310, 8}},
        {GL_UNSIGNED_SHORT, 2, ushorts, 0, {300}},
        {GL_INT, 2, ints, 5, {70005, 2}},
        {GL_UNSIGNED_INT, 2, uints, 0, {70000, 5}},
        // Truncated toward zero; negative and NaN give 0, too large 2^32 - 1.
        {GL_FLOAT, 4, floats, 7, {9, 7, 7, 6}},
        {GL_2_BYTES, 3, two, 0, {258, 5}},
        {GL_3_BYTES, 1, three, 0, {65538}},
        {GL_4_BYTES, 1, four, 0, {65539}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << k.type << " base " << std::dec << k.base);
        ListRig r;
        makeNamedLists(r, {2, 3, 5, 6, 7, 8, 9, 13, 200, 258, 300, 310, 65538, 65539, 70000, 70005});
        implListBase(r.ctx(), k.base);
        dlist_call_lists(r.ctx(), k.n, k.type, k.lists);
        EXPECT_EQ(namesCalled(), k.called);
        // Recorded, the elements are stored without the base and the base
        // in force when the list runs is added.
        g_calls.clear();
        implListBase(r.ctx(), 0);
        r.open(1);
        glCallLists_save_body(r.ctx(), k.n, k.type, k.lists);
        r.close();
        implListBase(r.ctx(), k.base);
        r.call(1);
        EXPECT_EQ(namesCalled(), k.called);
        EXPECT_EQ(r.error(), kGLNoError);
    }
    ListRig r;
    dlist_call_lists(r.ctx(), 1, GL_DOUBLE, floats);
    EXPECT_EQ(r.error(), kGLInvalidEnum);
}

TEST(DisplayListExecution, RecordedListBaseAppliesWhenTheListRuns) {
    ListRig r;
    makeNamedLists(r, {1, 11});
    const uint8_t one = 1;
    r.open(20);
    glListBase_save_body(r.ctx(), 10);
    glCallLists_save_body(r.ctx(), 1, GL_UNSIGNED_BYTE, &one);
    r.close();
    r.open(21);
    glCallLists_save_body(r.ctx(), 1, GL_UNSIGNED_BYTE, &one);
    glListBase_save_body(r.ctx(), 0);
    r.close();
    // Compiling did not change the base (GL_COMPILE).
    EXPECT_EQ(r->state.list.base, 0u);
    r.call(20);
    EXPECT_EQ(namesCalled(), (std::vector<float>{11}));
    EXPECT_EQ(r->state.list.base, 10u);
    g_calls.clear();
    r.call(21);  // base 10 in force: list 11
    EXPECT_EQ(namesCalled(), (std::vector<float>{11}));
    EXPECT_EQ(r->state.list.base, 0u);
}

// Arguments the save functions refuse become error nodes, reported each time
// the list runs.
TEST(DisplayListExecution, ErrorNodesReportWhenTheListRuns) {
    struct Case {
        const char* what;
        std::function<void(GLContext*)> record;
        int opcode;
        uint32_t error;
    };
    const float any = 1;
    const Case cases[] = {
        {"glCallList(0)", [](GLContext* c) { glCallList_save_body(c, 0); }, 1, kGLInvalidValue},
        {"glCallLists(-1)", [&](GLContext* c) { glCallLists_save_body(c, -1, GL_BYTE, &any); }, 1, kGLInvalidValue},
        {"glCallLists(GL_DOUBLE)", [&](GLContext* c) { glCallLists_save_body(c, 1, GL_DOUBLE, &any); }, 2,
         kGLInvalidEnum},
        {"invalid operation", [](GLContext* c) { dlistSaveError(c, GL_INVALID_OPERATION); }, 3, kGLInvalidOperation},
        {"table too large", [](GLContext* c) { dlistSaveError(c, GL_TABLE_TOO_LARGE); }, 4, GL_TABLE_TOO_LARGE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ListRig r;
        r.open(1);
        k.record(r.ctx());
        dlistSaveError(r.ctx(), GL_OUT_OF_MEMORY);  // not an error node
        glFogCoordf_save_body(r.ctx(), 3);
        r.close();
        EXPECT_EQ(r.error(), kGLNoError);
        const std::vector<Entry> entries = decode(r.record(1));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].opcode, k.opcode);
        for (int run = 0; run < 2; ++run) {
            r.call(1);
            EXPECT_EQ(r.error(), k.error);
        }
        // The rest of the list still runs.
        EXPECT_EQ(g_calls.size(), 2u);
    }
}

// glListBase replayed between glBegin and glEnd ends its list with
// GL_INVALID_OPERATION; the list that called it goes on.
TEST(DisplayListExecution, ListBaseInsideBeginEndEndsOnlyItsList) {
    ListRig r;
    r.open(1);
    glListBase_save_body(r.ctx(), 4);
    glFogCoordf_save_body(r.ctx(), 1);
    r.close();
    r.open(2);
    glCallList_save_body(r.ctx(), 1);
    glFogCoordf_save_body(r.ctx(), 2);
    r.close();
    r->beginEnd = kBeginEndInside;
    r.call(2);
    r->beginEnd = kBeginEndOutside;
    EXPECT_EQ(r.error(), kGLInvalidOperation);
    EXPECT_EQ(namesCalled(), (std::vector<float>{2}));
    EXPECT_EQ(r->state.list.base, 0u);
}

// A count the pool cannot hold is refused before any element is read: the
// payload size, 4 + 4n, would wrap to a few bytes in 32 bits.
TEST(DisplayListExecution, CallListsCountPastThePoolIsRefused) {
    ListRig r;
    const uint8_t one = 1;
    r.open(1);
    glCallLists_save_body(r.ctx(), 0x40000000, GL_UNSIGNED_BYTE, &one);
    EXPECT_EQ(r.error(), kGLOutOfMemory);
    glFogCoordf_save_body(r.ctx(), 5);
    r.close();
    const std::vector<Entry> entries = decode(r.record(1));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].opcode, 174);
}

// Without argument checks a second glNewList drops the open list and starts
// the new one, and a glEndList with no list open does nothing: either way
// the context ends up back in the copy it was in before the first glNewList.
TEST(DisplayListExecution, UncheckedNewListAndEndListKeepTheDispatchCopy) {
    ListRig r;
    r->validateArguments = 0;
    const uint32_t outside = r->dispatch.dispatchOffset;
    r.close();
    EXPECT_EQ(r->dispatch.dispatchOffset, outside);
    EXPECT_EQ(r.record(0), nullptr);
    r.open(1);
    glFogCoordf_save_body(r.ctx(), 1);
    r.open(2);
    glFogCoordf_save_body(r.ctx(), 2);
    r.close();
    EXPECT_EQ(r->dispatch.dispatchOffset, outside);
    EXPECT_EQ(r->listMode, 0u);
    // The dropped list's name stays in use, an empty list.
    EXPECT_TRUE(implIsList(r.ctx(), 1));
    r.call(2);
    EXPECT_EQ(namesCalled(), (std::vector<float>{2}));
    r.close();
    EXPECT_EQ(r->dispatch.dispatchOffset, outside);
}

// ---- Names ----------------------------------------------------------------------

TEST(DisplayListNames, GenDeleteAndIsList) {
    ListRig r;
    EXPECT_EQ(implGenLists(r.ctx(), 3), 1u);
    EXPECT_EQ(implGenLists(r.ctx(), 2), 4u);
    // A generated name is an empty list at once.
    EXPECT_TRUE(implIsList(r.ctx(), 2));
    EXPECT_FALSE(implIsList(r.ctx(), 6));
    r.open(2);
    r.close();
    EXPECT_TRUE(implIsList(r.ctx(), 2));
    EXPECT_FALSE(implIsList(r.ctx(), 0));
    // glNewList marks its name used: the next free run starts after it.
    r.open(10);
    r.close();
    EXPECT_EQ(implGenLists(r.ctx(), 4), 6u);
    EXPECT_EQ(implGenLists(r.ctx(), 1), 11u);
    dlist_delete_lists(r.ctx(), 1, 10);
    EXPECT_FALSE(implIsList(r.ctx(), 2));
    EXPECT_FALSE(implIsList(r.ctx(), 10));
    EXPECT_EQ(r.record(2), nullptr);
    EXPECT_EQ(r.record(10), nullptr);
    EXPECT_EQ(implGenLists(r.ctx(), 2), 1u);
    EXPECT_EQ(r.error(), kGLNoError);
}

// Names past the direct array's maximum move the table to its hash; the
// last name of all works as any other.
TEST(DisplayListNames, LargeNamesLiveInTheHash) {
    ListRig r;
    makeNamedLists(r, {7, 120000, 0xFFFFFFFFu});
    EXPECT_EQ(r->names.displayLists->direct, nullptr);
    for (uint32_t name : {7u, 120000u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(implIsList(r.ctx(), name)) << name;
        g_calls.clear();
        r.call(name);
        EXPECT_EQ(namesCalled(), (std::vector<float>{float(name)})) << name;
    }
    // A range running past the last name stops there: the names it would
    // wrap to were not named.
    dlist_delete_lists(r.ctx(), 0xFFFFFFF0u, 0x20);
    EXPECT_FALSE(implIsList(r.ctx(), 0xFFFFFFFFu));
    EXPECT_EQ(r.record(0xFFFFFFFFu), nullptr);
    EXPECT_TRUE(implIsList(r.ctx(), 7));
    // A wide range deletes the lists inside it and no other.
    dlist_delete_lists(r.ctx(), 100, 0x7FFFFFFF);
    EXPECT_FALSE(implIsList(r.ctx(), 120000));
    EXPECT_EQ(r.record(120000), nullptr);
    g_calls.clear();
    r.call(7);
    EXPECT_EQ(namesCalled(), (std::vector<float>{7}));
    EXPECT_EQ(r.error(), kGLNoError);
}

// ---- State commands ---------------------------------------------------------

// The payload of a list of one entry, and that entry's handler: the bytes up
// to the end marker.
struct OneEntry {
    DlistExecHandler handler = nullptr;
    std::vector<uint8_t> payload;
};
OneEntry onlyEntry(const DlistRecord* record) {
    OneEntry e;
    if (!record || !record->block) return e;
    memcpy(&e.handler, record->block, 8);
    for (uint32_t at = 8; at < 4096; at += 4) {
        DlistExecHandler next;
        memcpy(&next, record->block + at, 8);
        if (next == dlistNopCallback) {
            e.payload.assign(record->block + 8, record->block + at);
            break;
        }
    }
    return e;
}

template <typename... T>
std::vector<uint8_t> packed(T... fields) {
    std::vector<uint8_t> out;
    auto put = [&](const auto& v) {
        const size_t at = out.size();
        out.resize(at + sizeof v);
        memcpy(out.data() + at, &v, sizeof v);
    };
    (put(fields), ...);
    return out;
}

// What the index, raster, rectangle, primitive-state, framebuffer, fragment,
// attribute-stack and parameter-array commands record: one opcode per
// family, the arguments as given (the index, raster and rectangle forms as
// floats), exactly the values a parameter name takes; names without a count
// and refused materials become error nodes. Nothing runs in GL_COMPILE mode.
TEST(DisplayListRecording, StateCommandsRecordTheirArguments) {
    const GLdouble plane[4] = {1, -2, 0.5, 3};
    const GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 1};
    const GLdouble objectPlane[4] = {0.5, 1.5, -2, 4};
    const GLint corner1[2] = {1, 2}, corner2[2] = {3, 4};
    const GLshort raster[3] = {-3, 7, 1};
    const GLushort shorts[3] = {1, 0xFFFF, 7};
    const GLuint names[2] = {7, 9};
    const GLbyte bytes[4] = {-1, 2, -128, 127};
    GLdouble mapDoubles[20];
    GLfloat mapFloats[40];
    for (int i = 0; i < 40; ++i) {
        if (i < 20) mapDoubles[i] = i;
        mapFloats[i] = float(i);
    }
    const GLubyte ubytes[4] = {255, 0, 128, 1};
    const std::vector<float> matrixValues = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const GLfloat* matrix = matrixValues.data();
    struct Case {
        const char* what;
        std::function<void(GLContext*)> call;
        int opcode;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {"glIndexub", [](GLContext* c) { glIndexub_save_body(c, 255); }, 16, packed(255.0f)},
        {"glIndexs", [](GLContext* c) { glIndexs_save_body(c, -1); }, 16, packed(-1.0f)},
        {"glRasterPos3d", [](GLContext* c) { glRasterPos3d_save_body(c, 0.1, 0.2, 0.3); }, 19,
         packed(0.1f, 0.2f, 0.3f)},
        {"glRasterPos3sv", [&](GLContext* c) { glRasterPos3sv_save_body(c, raster); }, 19, packed(-3.0f, 7.0f, 1.0f)},
        {"glRasterPos2s", [](GLContext* c) { glRasterPos2s_save_body(c, -3, 7); }, 18, packed(-3.0f, 7.0f)},
        {"glRasterPos4i", [](GLContext* c) { glRasterPos4i_save_body(c, 1, 2, 3, 4); }, 20,
         packed(1.0f, 2.0f, 3.0f, 4.0f)},
        {"glRecti", [](GLContext* c) { glRecti_save_body(c, 16777217, 0, 1, 1); }, 21,
         packed(16777216.0f, 0.0f, 1.0f, 1.0f)},
        {"glRectiv", [&](GLContext* c) { glRectiv_save_body(c, corner1, corner2); }, 21,
         packed(1.0f, 2.0f, 3.0f, 4.0f)},
        {"glClipPlane", [&](GLContext* c) { glClipPlane_save_body(c, GL_CLIP_PLANE2, plane); }, 28,
         packed(1.0, -2.0, 0.5, 3.0, uint32_t(GL_CLIP_PLANE2), uint32_t(0))},
        {"glCullFace, unchecked", [](GLContext* c) { glCullFace_save_body(c, 0x1234); }, 30, packed(0x1234u)},
        {"glLineStipple", [](GLContext* c) { glLineStipple_save_body(c, 300, 0x1234); }, 39,
         packed(300, uint16_t(0x1234), uint16_t(0))},
        {"glScissor, negative width", [](GLContext* c) { glScissor_save_body(c, 1, 2, -3, 4); }, 46,
         packed(1, 2, -3, 4)},
        {"glPolygonOffset", [](GLContext* c) { glPolygonOffsetEXT_save_body(c, 1.5f, 2); }, 128, packed(1.5f, 2.0f)},
        {"glInitNames", [](GLContext* c) { glInitNames_save_body(c); }, 57, {}},
        {"glPopName", [](GLContext* c) { glPopName_save_body(c); }, 60, {}},
        {"glColorMask",
         [](GLContext* c) { glColorMask_save_body(c, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         70,
         {1, 0, 1, 0}},
        {"glDepthMask", [](GLContext* c) { glDepthMask_save_body(c, GL_TRUE); }, 71, {1, 0, 0, 0}},
        {"glClearDepth", [](GLContext* c) { glClearDepth_save_body(c, 2.0); }, 68, packed(2.0)},
        {"glAccum", [](GLContext* c) { glAccum_save_body(c, GL_MULT, 0.5f); }, 73, packed(uint32_t(GL_MULT), 0.5f)},
        {"glPopAttrib", [](GLContext* c) { glPopAttrib_save_body(c); }, 76, {}},
        {"glStencilFuncSeparate",
         [](GLContext* c) { glStencilFuncSeparateATI_save_body(c, GL_BACK, GL_LESS, 1, 0xFF); }, 185,
         packed(uint32_t(GL_BACK), uint32_t(GL_LESS), 1, 0xFFu)},
        {"glFogfv colour", [&](GLContext* c) { glFogfv_save_body(c, GL_FOG_COLOR, colour); }, 31,
         packed(uint32_t(GL_FOG_COLOR), 0.25f, 0.5f, 0.75f, 1.0f)},
        {"glFogf density", [](GLContext* c) { glFogf_save_body(c, GL_FOG_DENSITY, 0.5f); }, 31,
         packed(uint32_t(GL_FOG_DENSITY), 0.5f)},
        {"glFogi mode", [](GLContext* c) { glFogi_save_body(c, GL_FOG_MODE, GL_EXP); }, 32,
         packed(uint32_t(GL_FOG_MODE), GL_EXP)},
        {"glLightfv spot direction",
         [&](GLContext* c) { glLightfv_save_body(c, GL_LIGHT0, GL_SPOT_DIRECTION, colour); }, 35,
         packed(uint32_t(GL_LIGHT0), uint32_t(GL_SPOT_DIRECTION), 0.25f, 0.5f, 0.75f)},
        {"glLightfv light 99, unchecked",
         [&](GLContext* c) { glLightfv_save_body(c, GL_LIGHT0 + 99, GL_DIFFUSE, colour); }, 35,
         packed(uint32_t(GL_LIGHT0 + 99), uint32_t(GL_DIFFUSE), 0.25f, 0.5f, 0.75f, 1.0f)},
        {"glTexGendv", [&](GLContext* c) { glTexGendv_save_body(c, GL_S, GL_OBJECT_PLANE, objectPlane); }, 54,
         packed(uint32_t(GL_S), uint32_t(GL_OBJECT_PLANE), 0.5, 1.5, -2.0, 4.0)},
        {"glTexGend", [](GLContext* c) { glTexGend_save_body(c, GL_S, GL_TEXTURE_GEN_MODE, 9217.0); }, 54,
         packed(uint32_t(GL_S), uint32_t(GL_TEXTURE_GEN_MODE), 9217.0)},
        {"glTexParameteriv",
         [](GLContext* c) {
             const GLint v = GL_NEAREST;
             glTexParameteriv_save_body(c, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
         },
         49, packed(uint32_t(GL_TEXTURE_2D), uint32_t(GL_TEXTURE_MIN_FILTER), GL_NEAREST)},
        {"glMaterialf 128", [](GLContext* c) { glMaterialf_save_body(c, GL_FRONT, GL_SHININESS, 128); }, 41,
         packed(uint32_t(GL_FRONT), uint32_t(GL_SHININESS), 128.0f)},
        // Scalar forms given a vector name record the vector, the value first.
        {"glMaterialf colour indexes", [](GLContext* c) { glMaterialf_save_body(c, GL_FRONT, GL_COLOR_INDEXES, 1); },
         41, packed(uint32_t(GL_FRONT), uint32_t(GL_COLOR_INDEXES), 1.0f, 0.0f, 0.0f)},
        {"glLightModelf ambient", [](GLContext* c) { glLightModelf_save_body(c, GL_LIGHT_MODEL_AMBIENT, 0.5f); }, 37,
         packed(uint32_t(GL_LIGHT_MODEL_AMBIENT), 0.5f, 0.0f, 0.0f, 0.0f)},
        {"glTexGeni object plane", [](GLContext* c) { glTexGeni_save_body(c, GL_S, GL_OBJECT_PLANE, 3); }, 56,
         packed(uint32_t(GL_S), uint32_t(GL_OBJECT_PLANE), 3, 0, 0, 0)},
        {"glTexParameterf border colour",
         [](GLContext* c) { glTexParameterf_save_body(c, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 0.5f); }, 48,
         packed(uint32_t(GL_TEXTURE_2D), uint32_t(GL_TEXTURE_BORDER_COLOR), 0.5f, 0.0f, 0.0f, 0.0f)},
        {"glTexParameteri border colour",
         [](GLContext* c) { glTexParameteri_save_body(c, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 7); }, 49,
         packed(uint32_t(GL_TEXTURE_2D), uint32_t(GL_TEXTURE_BORDER_COLOR), 7, 0, 0, 0)},
        {"glColorTableParameterfv",
         [&](GLContext* c) { glColorTableParameterfv_save_body(c, GL_COLOR_TABLE, GL_COLOR_TABLE_SCALE, colour); }, 139,
         packed(uint32_t(GL_COLOR_TABLE), uint32_t(GL_COLOR_TABLE_SCALE), 0.25f, 0.5f, 0.75f, 1.0f)},
        {"glMapGrid1d", [](GLContext* c) { glMapGrid1d_save_body(c, 10, 0.0, 1.0); }, 82, packed(0.0, 1.0, 10, 0u)},
        {"glMapGrid2f", [](GLContext* c) { glMapGrid2f_save_body(c, 4, 0, 1, 8, 0, 1); }, 85,
         packed(4, 0.0f, 1.0f, 8, 0.0f, 1.0f)},
        {"glMapGrid2d", [](GLContext* c) { glMapGrid2d_save_body(c, 4, 0, 1, 8, -1, 2); }, 84,
         packed(0.0, 1.0, -1.0, 2.0, 4, 8)},
        {"glEvalCoord2d", [](GLContext* c) { glEvalCoord2d_save_body(c, 0.5, 0.25); }, 88, packed(0.5, 0.25)},
        {"glEvalCoord2fv", [&](GLContext* c) { glEvalCoord2fv_save_body(c, colour); }, 89, packed(0.25f, 0.5f)},
        {"glEvalCoord1d", [](GLContext* c) { glEvalCoord1d_save_body(c, 0.1); }, 86, packed(0.1)},
        {"glEvalMesh2", [](GLContext* c) { glEvalMesh2_save_body(c, GL_FILL, 0, 1, 2, 3); }, 92,
         packed(uint32_t(GL_FILL), 0, 1, 2, 3)},
        {"glPixelMapusv of 3", [&](GLContext* c) { glPixelMapusv_save_body(c, GL_PIXEL_MAP_R_TO_R, 3, shorts); }, 105,
         packed(uint32_t(GL_PIXEL_MAP_R_TO_R), 3, uint16_t(1), uint16_t(0xFFFF), uint16_t(7), uint16_t(0))},
        {"glPixelMapfv of 0 reads nothing",
         [](GLContext* c) { glPixelMapfv_save_body(c, GL_PIXEL_MAP_I_TO_I, 0, nullptr); }, 103,
         packed(uint32_t(GL_PIXEL_MAP_I_TO_I), 0)},
        {"glPixelMapuiv", [&](GLContext* c) { glPixelMapuiv_save_body(c, GL_PIXEL_MAP_I_TO_I, 2, names); }, 104,
         packed(uint32_t(GL_PIXEL_MAP_I_TO_I), 2, 7u, 9u)},
        {"glPrioritizeTextures of 2", [&](GLContext* c) { glPrioritizeTextures_save_body(c, 2, names, colour); }, 133,
         packed(2, 7u, 9u, 0.25f, 0.5f)},
        {"glPrioritizeTextures of 0", [](GLContext* c) { glPrioritizeTextures_save_body(c, 0, nullptr, nullptr); }, 133,
         packed(0)},
        {"glBindTexture", [](GLContext* c) { glBindTexture_save_body(c, GL_TEXTURE_2D, 7); }, 127,
         packed(uint32_t(GL_TEXTURE_2D), 7u)},
        {"glRotated", [](GLContext* c) { glRotated_save_body(c, 90, 0, 0, 1); }, 120, packed(90.0, 0.0, 0.0, 1.0)},
        {"glRotatef", [](GLContext* c) { glRotatef_save_body(c, 90, 0, 0, 1); }, 121, packed(90.0f, 0.0f, 0.0f, 1.0f)},
        {"glFrustum, unchecked", [](GLContext* c) { glFrustum_save_body(c, -1, 1, -1, 1, 0, 10); }, 110,
         packed(-1.0, 1.0, -1.0, 1.0, 0.0, 10.0)},
        {"glLoadIdentity", [](GLContext* c) { glLoadIdentity_save_body(c); }, 111, {}},
        {"glViewport, negative width", [](GLContext* c) { glViewport_save_body(c, 1, 2, -3, 4); }, 126,
         packed(1, 2, -3, 4)},
        {"glLoadTransposeMatrixf in the caller's order",
         [&](GLContext* c) { glLoadTransposeMatrixf_save_body(c, matrix); }, 162, floatBytes(matrixValues)},
        {"glWindowPos2s", [](GLContext* c) { glWindowPos2s_save_body(c, -3, 7); }, 178, packed(-3.0f, 7.0f)},
        {"glWindowPos3d", [](GLContext* c) { glWindowPos3d_save_body(c, 0.1, 0.2, 0.3); }, 179,
         packed(0.1f, 0.2f, 0.3f)},
        {"glWindowPos3sv", [&](GLContext* c) { glWindowPos3sv_save_body(c, raster); }, 179, packed(-3.0f, 7.0f, 1.0f)},
        {"glPointParameterfv attenuation",
         [&](GLContext* c) { glPointParameterfv_save_body(c, GL_POINT_DISTANCE_ATTENUATION, colour); }, 175,
         packed(uint32_t(GL_POINT_DISTANCE_ATTENUATION), 12u, 0.25f, 0.5f, 0.75f)},
        {"glPointParameteri origin",
         [](GLContext* c) { glPointParameteri_save_body(c, GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT); }, 176,
         packed(uint32_t(GL_POINT_SPRITE_COORD_ORIGIN), 4u, GL_LOWER_LEFT)},
        {"glSampleCoverage", [](GLContext* c) { glSampleCoverage_save_body(c, 0.5f, GL_TRUE); }, 166,
         packed(0.5f, uint8_t(1), uint8_t(0), uint16_t(0))},
        {"glEnable", [](GLContext* c) { glEnable_save_body(c, GL_LIGHTING); }, 75, packed(uint32_t(GL_LIGHTING))},
        {"glUniform1d", [](GLContext* c) { glUniform1d_save_body(c, 3, 2.5); }, 296, packed(3, 0u, 2.5)},
        {"glUniform1uiEXT", [](GLContext* c) { glUniform1uiEXT_save_body(c, 3, 0xFFFFFFFFu); }, 222,
         packed(3, 0xFFFFFFFFu)},
        {"glUniform4i", [](GLContext* c) { glUniform4i_save_body(c, 1, -1, 2, -3, 4); }, 195, packed(1, -1, 2, -3, 4)},
        {"glUniform2fv of 0", [&](GLContext* c) { glUniform2fv_save_body(c, 5, 0, colour); }, 197, packed(5, 0)},
        {"glUniform2fv of 2", [&](GLContext* c) { glUniform2fv_save_body(c, 5, 2, colour); }, 197,
         packed(5, 2, 0.25f, 0.5f, 0.75f, 1.0f)},
        {"glUniformMatrix2fv transposed", [&](GLContext* c) { glUniformMatrix2fv_save_body(c, 4, 1, GL_TRUE, colour); },
         204, packed(4, 1, uint8_t(1), uint8_t(0), uint16_t(0), 0.25f, 0.5f, 0.75f, 1.0f)},
        {"glUniformMatrix4x3fv of 0", [](GLContext* c) { glUniformMatrix4x3fv_save_body(c, 4, 0, GL_FALSE, nullptr); },
         213, packed(4, 0, 0u)},
        {"glVertexAttribI1iEXT", [](GLContext* c) { glVertexAttribI1iEXT_save_body(c, 2, 7); }, 207,
         packed(2u, 7, 0, 0, 1)},
        {"glVertexAttribI4bvEXT sign-extended", [&](GLContext* c) { glVertexAttribI4bvEXT_save_body(c, 2, bytes); },
         207, packed(2u, -1, 2, -128, 127)},
        {"glVertexAttribI4ubvEXT zero-extended", [&](GLContext* c) { glVertexAttribI4ubvEXT_save_body(c, 2, ubytes); },
         207, packed(2u, 255, 0, 128, 1)},
        {"glVertexAttribI2uivEXT", [&](GLContext* c) { glVertexAttribI2uivEXT_save_body(c, 9, names); }, 207,
         packed(9u, 7u, 9u, 0u, 1u)},
        {"glVertexAttribP3ui",
         [](GLContext* c) { glVertexAttribP3ui_save_body(c, 1, GL_INT_2_10_10_10_REV, GL_TRUE, 0x12345678u); }, 257,
         packed(1u, uint32_t(GL_INT_2_10_10_10_REV), uint8_t(1), uint8_t(0), uint16_t(0), 0x12345678u)},
        {"glColorP3ui, type unchecked",
         [](GLContext* c) { glColorP3ui_save_body(c, GL_UNSIGNED_INT_10F_11F_11F_REV, 5); }, 285,
         packed(uint32_t(GL_UNSIGNED_INT_10F_11F_11F_REV), 5u)},
        {"glMultiTexCoordP2ui",
         [](GLContext* c) { glMultiTexCoordP2ui_save_body(c, GL_TEXTURE1, GL_UNSIGNED_INT_2_10_10_10_REV, 7); }, 277,
         packed(uint32_t(GL_TEXTURE1), uint32_t(GL_UNSIGNED_INT_2_10_10_10_REV), 7u)},
        {"glVertexAttribDivisorARB", [](GLContext* c) { glVertexAttribDivisorARB_save_body(c, 1, 3); }, 252,
         packed(1u, 3u)},
        {"glMap1d, strided doubles packed as floats",
         [&](GLContext* c) { glMap1d_save_body(c, GL_MAP1_VERTEX_3, 0.0, 1.0, 5, 4, mapDoubles); }, 78,
         packed(uint32_t(GL_MAP1_VERTEX_3), 0.0f, 1.0f, 4, 0.0f, 1.0f, 2.0f, 5.0f, 6.0f, 7.0f, 10.0f, 11.0f, 12.0f,
                15.0f, 16.0f, 17.0f)},
        {"glMap2f, reordered with v fastest",
         [&](GLContext* c) { glMap2f_save_body(c, GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 3, 0, 1, 6, 2, mapFloats); }, 81,
         packed(uint32_t(GL_MAP2_TEXTURE_COORD_2), 0.0f, 1.0f, 3, 0.0f, 1.0f, 2, 0.0f, 1.0f, 6.0f, 7.0f, 2.0f, 3.0f,
                8.0f, 9.0f, 4.0f, 5.0f, 10.0f, 11.0f)},
        // Refused while recording: error nodes.
        {"glMap1f with an empty domain",
         [&](GLContext* c) { glMap1f_save_body(c, GL_MAP1_VERTEX_4, 1, 1, 4, 2, mapFloats); },
         1,
         {}},
        {"glMap1f of a texture target",
         [&](GLContext* c) { glMap1f_save_body(c, GL_TEXTURE_2D, 0, 1, 4, 2, mapFloats); },
         2,
         {}},
        {"glMap1f of order 31",
         [&](GLContext* c) { glMap1f_save_body(c, GL_MAP1_INDEX, 0, 1, 1, 31, mapFloats); },
         1,
         {}},
        {"glUniform1fv of -1", [&](GLContext* c) { glUniform1fv_save_body(c, 5, -1, colour); }, 1, {}},
        {"glUniform4fv whose payload would wrap",
         [&](GLContext* c) { glUniform4fv_save_body(c, 5, 0x10000000, colour); },
         1,
         {}},
        {"glUniformMatrix4fv whose payload would not fit",
         [&](GLContext* c) { glUniformMatrix4fv_save_body(c, 5, 0x02000000, GL_FALSE, colour); },
         1,
         {}},
        {"glPixelMapfv of -2",
         [&](GLContext* c) { glPixelMapfv_save_body(c, GL_PIXEL_MAP_I_TO_I, -2, colour); },
         1,
         {}},
        {"glPixelMapfv whose payload would not fit",
         [&](GLContext* c) { glPixelMapfv_save_body(c, GL_PIXEL_MAP_I_TO_I, 0x20000000, colour); },
         1,
         {}},
        {"glPrioritizeTextures whose payload would not fit",
         [&](GLContext* c) { glPrioritizeTextures_save_body(c, 0x10000000, names, colour); },
         1,
         {}},
        {"glPointParameterf of three values",
         [](GLContext* c) { glPointParameterf_save_body(c, GL_POINT_DISTANCE_ATTENUATION, 1); },
         2,
         {}},
        // Commands GL refuses between glBegin and glEnd: their wrong name is
        // the refusal when the list runs there.
        {"glFogf colour", [](GLContext* c) { glFogf_save_body(c, GL_FOG_COLOR, 1); }, 506, {}},
        {"glLightfv unknown name reads nothing",
         [](GLContext* c) { glLightfv_save_body(c, GL_LIGHT0, 0x1234, nullptr); },
         506,
         {}},
        {"glMaterialf 200", [](GLContext* c) { glMaterialf_save_body(c, GL_FRONT, GL_SHININESS, 200); }, 1, {}},
        {"glMaterialf -0.5", [](GLContext* c) { glMaterialf_save_body(c, GL_FRONT, GL_SHININESS, -0.5f); }, 1, {}},
        {"glMaterialf left", [](GLContext* c) { glMaterialf_save_body(c, GL_LEFT, GL_SHININESS, 1); }, 2, {}},
        {"glMaterialfv left", [&](GLContext* c) { glMaterialfv_save_body(c, GL_LEFT, GL_AMBIENT, colour); }, 2, {}},
        {"glMaterialf unknown name", [](GLContext* c) { glMaterialf_save_body(c, GL_FRONT, 0x1234, 1); }, 2, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ListRig r;
        r.open(1);
        k.call(r.ctx());
        r.close();
        EXPECT_EQ(r.error(), kGLNoError);
        const OneEntry e = onlyEntry(r.record(1));
        EXPECT_EQ(e.handler, dlistOpcodeTable[size_t(k.opcode)]);
        EXPECT_EQ(e.payload, k.payload);
        EXPECT_TRUE(g_calls.empty());
    }
}

// A null array gives nothing to keep: the command is not recorded, and the
// caller's pointer is not read.
TEST(DisplayListRecording, NullArraysRecordNothing) {
    const GLint corner[2] = {1, 2};
    const std::function<void(GLContext*)> calls[] = {
        [](GLContext* c) { glClipPlane_save_body(c, GL_CLIP_PLANE0, nullptr); },
        [](GLContext* c) { glIndexfv_save_body(c, nullptr); },
        [](GLContext* c) { glRasterPos3dv_save_body(c, nullptr); },
        [&](GLContext* c) { glRectiv_save_body(c, corner, nullptr); },
        [](GLContext* c) { glFogfv_save_body(c, GL_FOG_COLOR, nullptr); },
        [](GLContext* c) { glTexGendv_save_body(c, GL_S, GL_EYE_PLANE, nullptr); },
        [](GLContext* c) { glMaterialiv_save_body(c, GL_FRONT, GL_SHININESS, nullptr); },
    };
    for (const auto& call : calls) {
        ListRig r;
        r.open(1);
        call(r.ctx());
        r.close();
        EXPECT_EQ(r.error(), kGLNoError);
        ASSERT_NE(r.record(1), nullptr);
        EXPECT_EQ(r.record(1)->block, nullptr);
    }
}

// The count functions of the names the families above do not reach.
TEST(DisplayListRecording, ParameterCounts) {
    EXPECT_EQ(textureParameterParamCount(GL_TEXTURE_SWIZZLE_RGBA), 16);
    EXPECT_EQ(textureParameterParamCount(GL_GENERATE_MIPMAP), 4);
    EXPECT_EQ(textureParameterParamCount(0x1234), -1);
    EXPECT_EQ(patchParameterParamCount(GL_PATCH_DEFAULT_INNER_LEVEL), 2);
    EXPECT_EQ(patchParameterParamCount(GL_PATCH_VERTICES), -1);
    EXPECT_EQ(pointParameterParamCount(GL_POINT_DISTANCE_ATTENUATION), 3);
    EXPECT_EQ(clearBufferParamCount(GL_STENCIL), 1);
    EXPECT_EQ(lightParamCount(GL_QUADRATIC_ATTENUATION), 1);
    EXPECT_EQ(lightParamCount(GL_AMBIENT - 1), -1);
    EXPECT_EQ(lightParamCount(GL_QUADRATIC_ATTENUATION + 1), -1);
    EXPECT_EQ(materialFaceCheck(GL_BACK, 0x0D12, 0), 0u);
}

// What the late commands record: queries, programs, transform feedback,
// per-buffer state and clears, samplers and syncs, separate-program and
// double uniforms, 64-bit and packed attributes, viewport arrays, compute,
// vertex bindings, direct state access, clears of buffer and texture data,
// object creation and storage, debug groups and binaries. Arguments are kept
// as given (arrays copied, doubles as doubles, flags as their low byte);
// only the occlusion query target, the parameter names with counts and the
// counts of arrays are looked at while compiling.
TEST(DisplayListRecording, LateCommandsRecordTheirArguments) {
    const GLfloat colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const GLfloat half = 0.5f;
    const GLint border[4] = {1, 2, 3, 4};
    const GLint nearest = GL_NEAREST;
    const GLenum buffers[2] = {GL_BACK_LEFT, GL_NONE};
    const GLfloat floats8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const GLfloat viewports[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const GLdouble doubles[12] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2};
    const GLuint word = 0x12345678u;
    const GLubyte rgba[4] = {1, 2, 3, 4};
    const GLfloat rgbaf[4] = {0.5f, 1, 1.5f, 2};
    const GLushort rgb565 = 0xF81F;
    const GLuint names[3] = {7, 8, 9};
    const GLintptr offsets[3] = {16, int64_t(1) << 33, 48};
    const GLsizei strides[3] = {4, 8, 12};
    std::vector<uint8_t> storage(64);
    for (size_t i = 0; i < storage.size(); ++i) storage[i] = uint8_t(i * 3);
    std::vector<uint8_t> binary(100, 0x5A);
    auto sync = reinterpret_cast<GLsync>(uintptr_t(0x123456789ABCDEF0ull));
    const auto bytes = [](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        return std::vector<uint8_t>(b, b + n);
    };
    const auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        std::function<void(GLContext*)> call;
        int opcode;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        // Queries, programs, transform feedback and conditional rendering.
        {"glBeginQuery occlusion", [](GLContext* c) { glBeginQuery_save_body(c, GL_SAMPLES_PASSED, 5); }, 180,
         packed(uint32_t(GL_SAMPLES_PASSED), 5u)},
        {"glBeginQuery timer", [](GLContext* c) { glBeginQuery_save_body(c, GL_TIME_ELAPSED, 5); }, 2, {}},
        {"glEndQuery primitives", [](GLContext* c) { glEndQuery_save_body(c, GL_PRIMITIVES_GENERATED); }, 2, {}},
        {"glEndQuery occlusion", [](GLContext* c) { glEndQuery_save_body(c, GL_SAMPLES_PASSED); }, 181,
         packed(uint32_t(GL_SAMPLES_PASSED))},
        {"glQueryCounter", [](GLContext* c) { glQueryCounter_save_body(c, 3, GL_TIMESTAMP); }, 251,
         packed(3u, uint32_t(GL_TIMESTAMP))},
        {"glBeginQueryIndexed, any target",
         [](GLContext* c) { glBeginQueryIndexed_save_body(c, GL_PRIMITIVES_GENERATED, 1, 4); }, 319,
         packed(uint32_t(GL_PRIMITIVES_GENERATED), 1u, 4u)},
        {"glEndTransformFeedback, eight unread bytes", [](GLContext* c) { glEndTransformFeedback_save_body(c); }, 218,
         packed(uint64_t(0))},
        {"glEndConditionalRender", [](GLContext* c) { glEndConditionalRender_save_body(c); }, 221,
         packed(uint64_t(0))},
        {"glUseProgramStages", [](GLContext* c) { glUseProgramStages_save_body(c, 2, GL_VERTEX_SHADER_BIT, 9); }, 327,
         packed(2u, uint32_t(GL_VERTEX_SHADER_BIT), 9u)},
        // Per-buffer and fragment state, buffer clears.
        {"glClearBufferfv colour", [&](GLContext* c) { glClearBufferfv_save_body(c, GL_COLOR, 1, colour); }, 234,
         packed(uint32_t(GL_COLOR), 1, 0.1f, 0.2f, 0.3f, 0.4f)},
        {"glClearBufferfv depth reads one value",
         [&](GLContext* c) { glClearBufferfv_save_body(c, GL_DEPTH, 0, &half); }, 234,
         packed(uint32_t(GL_DEPTH), 0, 0.5f, 0u, 0u, 0u)},
        {"glClearBufferfi", [](GLContext* c) { glClearBufferfi_save_body(c, GL_DEPTH_STENCIL, 0, 0.25f, 7); }, 235,
         packed(uint32_t(GL_DEPTH_STENCIL), 0, 0.25f, 7)},
        {"glColorMaski",
         [](GLContext* c) { glColorMaski_save_body(c, 1, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
         214,
         {1, 0, 0, 0, 1, 0, 1, 0}},
        {"glDrawBuffers of two", [&](GLContext* c) { glDrawBuffers_save_body(c, 2, buffers); }, 183,
         packed(2, uint32_t(GL_BACK_LEFT), uint32_t(GL_NONE))},
        {"glDrawBuffers of none", [&](GLContext* c) { glDrawBuffers_save_body(c, 0, buffers); }, 183, packed(0)},
        {"glDrawBuffers of -1", [&](GLContext* c) { glDrawBuffers_save_body(c, -1, buffers); }, 1, {}},
        {"glDepthRangef keeps what it is given", [](GLContext* c) { glDepthRangef_save_body(c, -1, 2); }, 323,
         packed(-1.0f, 2.0f)},
        {"glBlendFuncSeparatei",
         [](GLContext* c) { glBlendFuncSeparateiARB_save_body(c, 2, GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_DST_ALPHA); },
         295, packed(2u, uint32_t(GL_ONE), uint32_t(GL_ZERO), uint32_t(GL_SRC_ALPHA), uint32_t(GL_DST_ALPHA))},
        {"glSampleMaski", [](GLContext* c) { glSampleMaski_save_body(c, 0, 0xF0F0u); }, 243, packed(0u, 0xF0F0u)},
        // Integer texture parameters, samplers, syncs, multisample images.
        {"glTexParameterIiv border colour",
         [&](GLContext* c) { glTexParameterIivEXT_save_body(c, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border); }, 230,
         packed(uint32_t(GL_TEXTURE_2D), uint32_t(GL_TEXTURE_BORDER_COLOR), 1, 2, 3, 4)},
        {"glTexParameterIiv min filter",
         [&](GLContext* c) { glTexParameterIivEXT_save_body(c, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &nearest); },
         230, packed(uint32_t(GL_TEXTURE_2D), uint32_t(GL_TEXTURE_MIN_FILTER), GL_NEAREST)},
        // A swizzle is counted from the table the direct entry checks
        // against: one value.
        {"glTexParameterIuiv swizzle",
         [&](GLContext* c) {
             glTexParameterIuivEXT_save_body(c, GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, reinterpret_cast<const GLuint*>(border));
         },
         231, packed(uint32_t(GL_TEXTURE_2D), uint32_t(GL_TEXTURE_SWIZZLE_R), 1)},
        {"glWaitSync keeps the handle's 64 bits",
         [&](GLContext* c) { glWaitSync_save_body(c, sync, 0, GL_TIMEOUT_IGNORED); }, 240,
         packed(uint64_t(0x123456789ABCDEF0ull), 0u, 0u, uint64_t(GL_TIMEOUT_IGNORED))},
        {"glDeleteSync", [&](GLContext* c) { glDeleteSync_save_body(c, sync); }, 239,
         packed(uint64_t(0x123456789ABCDEF0ull))},
        {"glTexImage2DMultisample",
         [](GLContext* c) {
             glTexImage2DMultisample_save_body(c, GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 16, 8, GL_TRUE);
         },
         241,
         packed(uint32_t(GL_TEXTURE_2D_MULTISAMPLE), 4, uint32_t(GL_RGBA8), 16, 8, uint8_t(1), uint8_t(0),
                uint16_t(0))},
        {"glSamplerParameterfv border colour",
         [&](GLContext* c) { glSamplerParameterfv_save_body(c, 3, GL_TEXTURE_BORDER_COLOR, colour); }, 248,
         packed(3u, uint32_t(GL_TEXTURE_BORDER_COLOR), 0.1f, 0.2f, 0.3f, 0.4f)},
        {"glSamplerParameteriv reads one value",
         [&](GLContext* c) { glSamplerParameteriv_save_body(c, 3, GL_TEXTURE_MIN_FILTER, &nearest); }, 246,
         packed(3u, uint32_t(GL_TEXTURE_MIN_FILTER), GL_NEAREST, 0, 0, 0)},
        // Separate-program uniforms.
        {"glProgramUniform4fv of two", [&](GLContext* c) { glProgramUniform4fv_save_body(c, 4, 2, 2, floats8); }, 356,
         join(packed(4u, 2, 2), bytes(floats8, 32))},
        {"glProgramUniformMatrix3x2dv",
         [&](GLContext* c) { glProgramUniformMatrix3x2dv_save_body(c, 4, 1, 1, GL_TRUE, doubles); }, 374,
         join(packed(4u, 1, 1, 1u), bytes(doubles, 48))},
        {"glProgramUniform1d keeps the double",
         [](GLContext* c) { glProgramUniform1d_save_body(c, 4, 3, 0.1); }, 333, packed(4u, 3, 0.1)},
        {"glProgramUniform2iv of none", [&](GLContext* c) { glProgramUniform2iv_save_body(c, 4, 3, 0, border); },
         338, packed(4u, 3, 0)},
        {"glProgramUniform3uiv of -1",
         [&](GLContext* c) { glProgramUniform3uiv_save_body(c, 4, 3, -1, names); }, 1, {}},
        {"glProgramUniform4dv whose payload would not fit",
         [&](GLContext* c) { glProgramUniform4dv_save_body(c, 4, 3, 0x04000000, doubles); }, 1, {}},
        // Double uniforms, subroutines, 64-bit attributes.
        {"glUniform3dv of two", [&](GLContext* c) { glUniform3dv_save_body(c, 5, 2, doubles); }, 302,
         join(packed(5, 2), bytes(doubles, 48))},
        {"glUniformMatrix4x3dv", [&](GLContext* c) { glUniformMatrix4x3dv_save_body(c, 5, 1, GL_FALSE, doubles); },
         312, join(packed(5, 1, 0u), bytes(doubles, 96))},
        {"glUniformSubroutinesuiv of none",
         [&](GLContext* c) { glUniformSubroutinesuiv_save_body(c, GL_FRAGMENT_SHADER, 0, names); }, 313,
         packed(uint32_t(GL_FRAGMENT_SHADER), 0)},
        {"glVertexAttribL1d", [](GLContext* c) { glVertexAttribL1d_save_body(c, 2, 0.1); }, 379, packed(2u, 0u, 0.1)},
        {"glVertexAttribL1dv", [&](GLContext* c) { glVertexAttribL1dv_save_body(c, 2, doubles); }, 383,
         packed(2u, 0.1)},
        {"glVertexAttribL4dv", [&](GLContext* c) { glVertexAttribL4dv_save_body(c, 2, doubles); }, 386,
         packed(2u, 0.1, 0.2, 0.3, 0.4)},
        // Packed attributes in vector form.
        {"glColorP4uiv", [&](GLContext* c) { glColorP4uiv_save_body(c, GL_UNSIGNED_INT_2_10_10_10_REV, &word); }, 288,
         packed(uint32_t(GL_UNSIGNED_INT_2_10_10_10_REV), word)},
        {"glMultiTexCoordP2uiv",
         [&](GLContext* c) { glMultiTexCoordP2uiv_save_body(c, GL_TEXTURE3, GL_INT_2_10_10_10_REV, &word); }, 278,
         packed(uint32_t(GL_TEXTURE3), uint32_t(GL_INT_2_10_10_10_REV), word)},
        {"glVertexAttribP3uiv",
         [&](GLContext* c) { glVertexAttribP3uiv_save_body(c, 1, GL_INT_2_10_10_10_REV, GL_TRUE, &word); }, 258,
         packed(1u, uint32_t(GL_INT_2_10_10_10_REV), uint8_t(1), uint8_t(0), uint16_t(0), word)},
        // Viewport arrays, compute, images, vertex bindings.
        {"glViewportArrayv of three from 2",
         [&](GLContext* c) { glViewportArrayv_save_body(c, 2, 3, viewports); }, 387,
         join(packed(2u, 3), bytes(viewports, 48))},
        {"glDepthRangeIndexed", [](GLContext* c) { glDepthRangeIndexed_save_body(c, 1, 0.25, 0.75); }, 394,
         packed(1u, 0u, 0.25, 0.75)},
        {"glScissorIndexedv", [&](GLContext* c) { glScissorIndexedv_save_body(c, 1, border); }, 392,
         packed(1u, 1, 2, 3, 4)},
        {"glBindImageTexture layered",
         [](GLContext* c) { glBindImageTexture_save_body(c, 1, 2, 3, GL_TRUE, 4, GL_READ_ONLY, GL_RGBA8); }, 395,
         packed(1u, 2u, 3, uint8_t(1), uint8_t(0), uint16_t(0), 4, uint32_t(GL_READ_ONLY), uint32_t(GL_RGBA8))},
        {"glBindVertexBuffer", [](GLContext* c) { glBindVertexBuffer_save_body(c, 1, 2, int64_t(1) << 32, 16); }, 410,
         packed(1u, 2u, int64_t(1) << 32, 16, 0u)},
        {"glInvalidateBufferSubData",
         [](GLContext* c) { glInvalidateBufferSubData_save_body(c, 3, 8, 24); }, 404, packed(3u, 0u, int64_t(8), int64_t(24))},
        // Direct state access and clip control.
        {"glCopyNamedBufferSubData above 4 GiB",
         [](GLContext* c) { glCopyNamedBufferSubData_save_body(c, 1, 2, int64_t(5) << 30, 4, 8); }, 429,
         packed(1u, 2u, int64_t(5) << 30, int64_t(4), int64_t(8))},
        {"glClearNamedFramebufferfi",
         [](GLContext* c) { glClearNamedFramebufferfi_save_body(c, 1, GL_DEPTH_STENCIL, 0, 0.5f, 3); }, 442,
         packed(1u, uint32_t(GL_DEPTH_STENCIL), 0, 0.5f, 3)},
        {"glVertexArrayAttribFormat normalized",
         [](GLContext* c) { glVertexArrayAttribFormat_save_body(c, 1, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12); }, 466,
         packed(1u, 2u, 4, uint32_t(GL_UNSIGNED_BYTE), uint8_t(1), uint8_t(0), uint16_t(0), 12u)},
        {"glVertexArrayVertexBuffer",
         [](GLContext* c) { glVertexArrayVertexBuffer_save_body(c, 1, 2, 3, 64, 16); }, 463,
         packed(1u, 2u, 3u, 0u, int64_t(64), 16, 0u)},
        {"glClipControl", [](GLContext* c) { glClipControl_save_body(c, GL_UPPER_LEFT, GL_ZERO_TO_ONE); }, 423,
         packed(uint32_t(GL_UPPER_LEFT), uint32_t(GL_ZERO_TO_ONE))},
        // Buffer and texture clears: one pixel of clear value, to whole words.
        {"glClearBufferData RGBA bytes",
         [&](GLContext* c) { glClearBufferData_save_body(c, GL_ARRAY_BUFFER, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba); },
         396, packed(uint32_t(GL_ARRAY_BUFFER), uint32_t(GL_RGBA8), uint32_t(GL_RGBA), uint32_t(GL_UNSIGNED_BYTE), 0x04030201u)},
        {"glClearTexSubImage RGBA floats",
         [&](GLContext* c) { glClearTexSubImage_save_body(c, 1, 0, 1, 2, 3, 4, 5, 6, GL_RGBA, GL_FLOAT, rgbaf); }, 422,
         join(packed(1u, 0, 1, 2, 3, 4, 5, 6, uint32_t(GL_RGBA), uint32_t(GL_FLOAT)), bytes(rgbaf, 16))},
        {"glClearNamedBufferData, the internal format plays no part",
         [&](GLContext* c) { glClearNamedBufferData_save_body(c, 2, GL_RGBA32F, GL_RED, GL_FLOAT, rgbaf); }, 430,
         packed(2u, uint32_t(GL_RGBA32F), uint32_t(GL_RED), uint32_t(GL_FLOAT), 0.5f)},
        {"glClearNamedBufferSubData of an unknown pair",
         [&](GLContext* c) { glClearNamedBufferSubData_save_body(c, 2, GL_R8, 4, 8, 0x1234, GL_FLOAT, rgbaf); }, 431,
         packed(2u, uint32_t(GL_R8), int64_t(4), int64_t(8), 0x1234u, uint32_t(GL_FLOAT))},
        {"glClearTexImage of two bytes, padded",
         [&](GLContext* c) { glClearTexImage_save_body(c, 1, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, &rgb565); }, 421,
         packed(1u, 0, uint32_t(GL_RGB), uint32_t(GL_UNSIGNED_SHORT_5_6_5), uint16_t(0xF81F), uint16_t(0))},
        {"glClearTexImage of a null value: zeros",
         [](GLContext* c) { glClearTexImage_save_body(c, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }, 421,
         packed(1u, 0, uint32_t(GL_RGBA), uint32_t(GL_UNSIGNED_BYTE), 0u)},
        // Object creation, storage, invalidation, named framebuffer arrays.
        {"glCreateBuffers in GL_COMPILE", [](GLContext* c) {
             GLuint made[2] = {0xAAAA, 0xBBBB};
             glCreateBuffers_save_body(c, 2, made);
             EXPECT_EQ(made[0], 0xAAAAu);
         },
         427, packed(2, 0u, 0u)},
        {"glCreateTextures of -1",
         [](GLContext* c) { glCreateTextures_save_body(c, GL_TEXTURE_2D, -1, nullptr); }, 1, {}},
        {"glBufferStorage keeps the contents",
         [&](GLContext* c) { glBufferStorage_save_body(c, GL_ARRAY_BUFFER, 64, storage.data(), GL_MAP_READ_BIT); },
         420, join(packed(uint32_t(GL_ARRAY_BUFFER), 0u, int64_t(64), uint32_t(GL_MAP_READ_BIT), 0u), storage)},
        {"glNamedBufferStorage whose payload would not fit",
         [](GLContext* c) { glNamedBufferStorage_save_body(c, 1, int64_t(1) << 32, nullptr, 0); }, 1, {}},
        {"glClearNamedFramebufferfv colour",
         [&](GLContext* c) { glClearNamedFramebufferfv_save_body(c, 1, GL_COLOR, 0, colour); }, 441,
         packed(1u, uint32_t(GL_COLOR), 0, 16, 0.1f, 0.2f, 0.3f, 0.4f)},
        {"glClearNamedFramebufferfv depth",
         [&](GLContext* c) { glClearNamedFramebufferfv_save_body(c, 1, GL_DEPTH, 0, colour); }, 441,
         packed(1u, uint32_t(GL_DEPTH), 0, 4, 0.1f)},
        {"glVertexArrayVertexBuffers of three",
         [&](GLContext* c) { glVertexArrayVertexBuffers_save_body(c, 1, 0, 3, names, offsets, strides); }, 464,
         join(join(join(packed(1u, 0u, 3), bytes(names, 12)), bytes(offsets, 24)), bytes(strides, 12))},
        {"glVertexArrayVertexBuffers of -1",
         [&](GLContext* c) { glVertexArrayVertexBuffers_save_body(c, 1, 0, -1, names, offsets, strides); }, 1, {}},
        {"glInvalidateFramebuffer of none",
         [&](GLContext* c) { glInvalidateFramebuffer_save_body(c, GL_FRAMEBUFFER, 0, buffers); }, 406,
         packed(uint32_t(GL_FRAMEBUFFER), 0)},
        {"glInvalidateSubFramebuffer",
         [&](GLContext* c) { glInvalidateSubFramebuffer_save_body(c, GL_FRAMEBUFFER, 1, buffers, 1, 2, 3, 4); }, 407,
         packed(uint32_t(GL_FRAMEBUFFER), 1, 1, 2, 3, 4, uint32_t(GL_BACK_LEFT))},
        // Texture parameters of direct state access.
        {"glTextureParameterfv border colour",
         [&](GLContext* c) { glTextureParameterfv_save_body(c, 1, GL_TEXTURE_BORDER_COLOR, colour); }, 455,
         packed(1u, uint32_t(GL_TEXTURE_BORDER_COLOR), 16, 0.1f, 0.2f, 0.3f, 0.4f)},
        {"glTextureParameterfv min filter",
         [&](GLContext* c) { glTextureParameterfv_save_body(c, 1, GL_TEXTURE_MIN_FILTER, &half); }, 455,
         packed(1u, uint32_t(GL_TEXTURE_MIN_FILTER), 4, 0.5f)},
        {"glTextureParameteriv unknown name",
         [&](GLContext* c) { glTextureParameteriv_save_body(c, 1, 0x1234, border); }, 1, {}},
        {"glCompressedTextureSubImage3D, never kept",
         [&](GLContext* c) { glCompressedTextureSubImage3D_save_body(c, 1, 0, 0, 0, 0, 4, 4, 1, 0, 16, rgba); }, 3, {}},
        // Debug groups, patch values, binaries, extensions.
        {"glPushDebugGroup, five bytes padded to a word",
         [](GLContext* c) { glPushDebugGroup_save_body(c, GL_DEBUG_SOURCE_APPLICATION, 7, 5, "group"); }, 416,
         join(packed(uint32_t(GL_DEBUG_SOURCE_APPLICATION), 7u, 5), {'g', 'r', 'o', 'u', 'p', 0, 0, 0})},
        {"glObjectLabel of a terminated label",
         [](GLContext* c) { glObjectLabel_save_body(c, GL_BUFFER, 3, -1, "abcd"); }, 418,
         join(packed(uint32_t(GL_BUFFER), 3u, 4), {'a', 'b', 'c', 'd'})},
        {"glPatchParameterfv outer", [&](GLContext* c) {
             glPatchParameterfv_save_body(c, GL_PATCH_DEFAULT_OUTER_LEVEL, colour);
         },
         315, packed(uint32_t(GL_PATCH_DEFAULT_OUTER_LEVEL), 16, 0.1f, 0.2f, 0.3f, 0.4f)},
        {"glPatchParameterfv inner", [&](GLContext* c) {
             glPatchParameterfv_save_body(c, GL_PATCH_DEFAULT_INNER_LEVEL, colour);
         },
         315, packed(uint32_t(GL_PATCH_DEFAULT_INNER_LEVEL), 8, 0.1f, 0.2f)},
        {"glPatchParameterfv of a scalar name",
         [&](GLContext* c) { glPatchParameterfv_save_body(c, GL_PATCH_VERTICES, colour); }, 1, {}},
        {"glShaderBinary of two shaders",
         [&](GLContext* c) { glShaderBinary_save_body(c, 2, names, 0x1234, binary.data(), 100); }, 322,
         join(join(packed(2, 0x1234u, 100), bytes(names, 8)), binary)},
        {"glShaderBinary of a negative length",
         [&](GLContext* c) { glShaderBinary_save_body(c, 2, names, 0x1234, binary.data(), -1); }, 1, {}},
        {"glDepthBoundsEXT", [](GLContext* c) { glDepthBoundsEXT_save_body(c, 0.25, 0.75); }, 475,
         packed(0.25, 0.75)},
        {"glBindMultiTexture",
         [](GLContext* c) { glBindMultiTexture_save_body(c, GL_TEXTURE2, GL_TEXTURE_2D, 5); }, 505,
         packed(uint32_t(GL_TEXTURE2), uint32_t(GL_TEXTURE_2D), 5u)},
        {"glPopDebugGroup", [](GLContext* c) { glPopDebugGroup_save_body(c); }, 417, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ListRig r;
        r.open(1);
        k.call(r.ctx());
        r.close();
        EXPECT_EQ(r.error(), kGLNoError);
        const OneEntry e = onlyEntry(r.record(1));
        EXPECT_EQ(e.handler, dlistOpcodeTable[size_t(k.opcode)]);
        EXPECT_EQ(e.payload, k.payload);
    }
}

// An indirect dispatch is refused at once while a list is compiled, in
// both modes: GL_INVALID_OPERATION, nothing kept, nothing run.
TEST(DisplayListsLate, IndirectDispatchIsRefusedWhileCompiling) {
    for (const uint32_t mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        SCOPED_TRACE(mode == GL_COMPILE ? "compile" : "compile and execute");
        ListRig r;
        r.open(1, mode);
        glDispatchComputeIndirect_save_body(r.ctx(), 0);
        EXPECT_EQ(r.error(), uint32_t(kGLInvalidOperation));
        r.close();
        EXPECT_TRUE(decode(r.record(1)).empty());
    }
}

// Late commands replayed: the stored fields reach the entries unchanged
// (doubles bit for bit, arrays where the entry expects them, a creation
// command's names written over its copy); between glBegin and glEnd the
// sampler, image-copy, debug-group and packed-attribute entries still run,
// every other late entry ends its list with GL_INVALID_OPERATION.
namespace late {
std::vector<std::string> g_seen;
double g_double = 0;
std::vector<int64_t> g_offsets;
void bindSampler(GLuint unit, GLuint sampler) { g_seen.push_back("BindSampler " + std::to_string(unit + sampler)); }
void colorP4uiv(GLenum, const GLuint* word) { g_seen.push_back("ColorP4uiv " + std::to_string(*word)); }
void useProgram(GLuint program) { g_seen.push_back("UseProgram " + std::to_string(program)); }
void programUniform1d(GLuint, GLint, GLdouble v) {
    g_double = v;
    g_seen.push_back("ProgramUniform1d");
}
void vertexBuffers(GLuint, GLuint first, GLsizei count, const GLuint* buffers, const GLintptr* offsets,
                   const GLsizei* strides) {
    for (GLsizei i = 0; i < count; ++i) g_offsets.push_back(int64_t(first) + buffers[i] + offsets[i] + strides[i]);
    g_seen.push_back("VertexArrayVertexBuffers");
}
void createBuffers(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 100u + uint32_t(i);
    g_seen.push_back("CreateBuffers");
}
void pushDebugGroup(GLenum, GLuint, GLsizei length, const GLchar* message) {
    g_seen.push_back("PushDebugGroup " + std::string(message, size_t(length)));
}
}  // namespace late

TEST(DisplayListExecution, LateCommandsReplay) {
    ListRig r;
    DispatchTable& t = r->dispatch.dispatchCompat;
    t.slots[glslot::glBindSampler] = reinterpret_cast<DispatchEntry>(late::bindSampler);
    t.slots[glslot::glColorP4uiv] = reinterpret_cast<DispatchEntry>(late::colorP4uiv);
    t.slots[glslot::glUseProgram] = reinterpret_cast<DispatchEntry>(late::useProgram);
    t.slots[glslot::glProgramUniform1d] = reinterpret_cast<DispatchEntry>(late::programUniform1d);
    t.slots[glslot::glVertexArrayVertexBuffers] = reinterpret_cast<DispatchEntry>(late::vertexBuffers);
    t.slots[glslot::glCreateBuffers] = reinterpret_cast<DispatchEntry>(late::createBuffers);
    t.slots[glslot::glPushDebugGroup] = reinterpret_cast<DispatchEntry>(late::pushDebugGroup);
    late::g_seen.clear();
    late::g_offsets.clear();
    const GLuint word = 0x3FF;
    const GLuint buffers[2] = {1, 2};
    const GLintptr offsets[2] = {int64_t(1) << 34, 8};
    const GLsizei strides[2] = {4, 16};
    GLuint made[2] = {};
    const double odd = 0.1 + 1e-17;
    r.open(1);
    // The vertex-buffer offsets are stored on a 4-byte boundary.
    glProgramUniform1d_save_body(r.ctx(), 1, 2, odd);
    glVertexArrayVertexBuffers_save_body(r.ctx(), 3, 10, 2, buffers, offsets, strides);
    glCreateBuffers_save_body(r.ctx(), 2, made);
    glBindSampler_save_body(r.ctx(), 1, 2);
    glColorP4uiv_save_body(r.ctx(), GL_UNSIGNED_INT_2_10_10_10_REV, &word);
    glPushDebugGroup_save_body(r.ctx(), GL_DEBUG_SOURCE_APPLICATION, 1, 3, "abc");
    glUseProgram_save_body(r.ctx(), 4);
    glBindSampler_save_body(r.ctx(), 5, 6);
    r.close();
    r.call(1);
    EXPECT_EQ(r.error(), kGLNoError);
    EXPECT_EQ(late::g_seen, (std::vector<std::string>{"ProgramUniform1d", "VertexArrayVertexBuffers", "CreateBuffers",
                                                      "BindSampler 3", "ColorP4uiv 1023", "PushDebugGroup abc",
                                                      "UseProgram 4", "BindSampler 11"}));
    EXPECT_EQ(memcmp(&late::g_double, &odd, 8), 0);
    EXPECT_EQ(late::g_offsets, (std::vector<int64_t>{11 + (int64_t(1) << 34) + 4, 12 + 8 + 16}));
    // The names the list made are written over its own copy, not the caller's.
    EXPECT_EQ(made[0], 0u);
    late::g_seen.clear();
    r->beginEnd = kBeginEndInside;
    r.call(1);
    r->beginEnd = kBeginEndOutside;
    EXPECT_EQ(r.error(), kGLInvalidOperation);
    EXPECT_EQ(late::g_seen, std::vector<std::string>{}) << "glProgramUniform1d refuses first";
    // Without the refusing entries, the ones that replay inside run.
    r.open(2);
    glBindSampler_save_body(r.ctx(), 1, 2);
    glColorP4uiv_save_body(r.ctx(), GL_UNSIGNED_INT_2_10_10_10_REV, &word);
    glPushDebugGroup_save_body(r.ctx(), GL_DEBUG_SOURCE_APPLICATION, 1, 3, "abc");
    glUseProgram_save_body(r.ctx(), 4);
    glBindSampler_save_body(r.ctx(), 5, 6);
    r.close();
    r->beginEnd = kBeginEndInside;
    r.call(2);
    r->beginEnd = kBeginEndOutside;
    EXPECT_EQ(r.error(), kGLInvalidOperation);
    EXPECT_EQ(late::g_seen, (std::vector<std::string>{"BindSampler 3", "ColorP4uiv 1023", "PushDebugGroup abc"}));
}

// Replayed between glBegin and glEnd, a state command that refuses to run
// there ends its list with GL_INVALID_OPERATION; the index and material
// commands replay there; the list that called the refused one goes on.
TEST(DisplayListExecution, StateCommandsInsideBeginEnd) {
    ListRig r;
    const GLfloat diffuse[4] = {0.5f, 0, 0, 1};
    r.open(1);
    glIndexf_save_body(r.ctx(), 3);
    glMaterialfv_save_body(r.ctx(), GL_FRONT, GL_DIFFUSE, diffuse);
    glCullFace_save_body(r.ctx(), GL_FRONT);
    glFogCoordf_save_body(r.ctx(), 1);
    r.close();
    r.open(2);
    glCallList_save_body(r.ctx(), 1);
    glFogCoordf_save_body(r.ctx(), 2);
    r.close();
    r->beginEnd = kBeginEndInside;
    r.call(2);
    r->beginEnd = kBeginEndOutside;
    EXPECT_EQ(r.error(), kGLInvalidOperation);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"glIndexf", 0, {3}},
                                          {"glMaterialfv", GL_FRONT, {float(GL_DIFFUSE), 0.5f}},
                                          {"glFogCoordf", 0, {2}}}));
    // Outside glBegin/glEnd every entry replays, with its arguments.
    g_calls.clear();
    r.call(1);
    EXPECT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[2], (Call{"glCullFace", GL_FRONT, {}}));
    EXPECT_EQ(r.error(), kGLNoError);
}

}  // namespace

// ---- Compiled vertex blocks ---------------------------------------------------

// Recorded primitives become compiled blocks at glEndList, or stay as their
// nodes when they cannot: what the flattened list holds for each case, and
// the header of its first block.
// Compiles list 4 through `record`, checks that compiling raised no error and
// that the list holds `opcodes`, and returns its entries.
static std::vector<Entry> compileAndDecode(ListRig& r, const std::function<void(GLContext*)>& record,
                                           const std::vector<int>& opcodes) {
    r.open(4);
    record(r.ctx());
    r.close();
    EXPECT_EQ(r.error(), kGLNoError);
    std::vector<Entry> entries = decode(r.record(4));
    std::vector<int> seen;
    for (const Entry& e : entries) seen.push_back(e.opcode);
    EXPECT_EQ(seen, opcodes);
    return entries;
}

TEST(DisplayListBlocks, PrimitivesBecomeBlocksAtEndList) {
    struct Case {
        const char* what;
        std::function<void(GLContext*)> record;
        std::vector<int> opcodes;
        uint32_t mode = 0, vertexCount = 0, subBlocks = 0, stride = 0;
        uint64_t layoutCode = 0;
        std::vector<uint16_t> indices;
        std::vector<float> firstVertex;
    };
    auto vertices = [](GLContext* c, int n) {
        for (int i = 0; i < n; ++i) glVertex2f_save_body(c, float(i), float(i % 2));
    };
    const Case cases[] = {
        {"a coloured triangle",
         [](GLContext* c) {
             glBegin_save_body(c, GL_TRIANGLES);
             glColor3f_save_body(c, 1, 0, 0);
             glVertex3f_save_body(c, -1, -1, 0);
             glColor3f_save_body(c, 0, 1, 0);
             glVertex3f_save_body(c, 1, -1, 0);
             glVertex3f_save_body(c, 0, 1, 0.5f);
             glEnd_save_body(c);
         },
         {5},
         GL_TRIANGLES,
         3,
         1,
         6,
         3 * 64 + 1,
         {},
         {1, 0, 0, -1, -1, 0}},
        {"Begin then End",
         [](GLContext* c) {
             glBegin_save_body(c, GL_POINTS);
             glEnd_save_body(c);
         },
         {},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"seven triangle vertices keep six",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_TRIANGLES);
             vertices(c, 7);
             glEnd_save_body(c);
         },
         {5},
         GL_TRIANGLES,
         6,
         1,
         2,
         0,
         {},
         {0, 0}},
        {"two triangle vertices draw nothing",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_TRIANGLES);
             glColor3f_save_body(c, 1, 0, 0);
             vertices(c, 2);
             glEnd_save_body(c);
         },
         {},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"an attribute after the last vertex",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_POINTS);
             vertices(c, 1);
             glColor3f_save_body(c, 1, 0, 0);
             glEnd_save_body(c);
         },
         {9, 25, 11, 15},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"an edge flag",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_POINTS);
             glEdgeFlag_save_body(c, GL_FALSE);
             vertices(c, 1);
             glEnd_save_body(c);
         },
         {9, 14, 25, 15},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"an invalid mode",
         [&](GLContext* c) {
             glBegin_save_body(c, 14);
             vertices(c, 1);
             glEnd_save_body(c);
         },
         {9, 25, 15},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"a triangle strip of five",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_TRIANGLE_STRIP);
             vertices(c, 5);
             glEnd_save_body(c);
         },
         {5},
         GL_TRIANGLE_STRIP,
         5,
         1,
         2,
         0,
         {0, 1, 2, 2, 1, 3, 2, 3, 4},
         {0, 0}},
        {"a polygon of four",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_POLYGON);
             vertices(c, 4);
             glEnd_save_body(c);
         },
         {5},
         GL_POLYGON,
         4,
         1,
         2,
         0,
         {1, 2, 0, 2, 3, 0},
         {0, 0}},
        {"lines then a line strip join as a strip",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_LINES);
             vertices(c, 2);
             glEnd_save_body(c);
             glBegin_save_body(c, GL_LINE_STRIP);
             vertices(c, 3);
             glEnd_save_body(c);
         },
         {5},
         GL_LINE_STRIP,
         5,
         2,
         2,
         0,
         {0, 1, 2, 3, 3, 4},
         {0, 0}},
        {"a state command between two primitives",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_LINES);
             vertices(c, 2);
             glEnd_save_body(c);
             glCullFace_save_body(c, GL_BACK);
             glBegin_save_body(c, GL_LINES);
             vertices(c, 2);
             glEnd_save_body(c);
         },
         {5, 30, 5},
         GL_LINES,
         2,
         1,
         2,
         0,
         {},
         {0, 0}},
        {"a colour first given after the first vertex, unknown",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_POINTS);
             vertices(c, 1);
             glColor3f_save_body(c, 1, 0, 0);
             vertices(c, 1);
             glEnd_save_body(c);
         },
         {9, 25, 11, 25, 15},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"a colour first given after the first vertex, known from the list",
         [&](GLContext* c) {
             glColor3f_save_body(c, 0.5f, 0.25f, 1);
             glBegin_save_body(c, GL_POINTS);
             vertices(c, 1);
             glColor3f_save_body(c, 1, 0, 0);
             vertices(c, 1);
             glEnd_save_body(c);
         },
         {11, 5},
         GL_POINTS,
         2,
         1,
         5,
         0 * 64 + 3,
         {},
         {0, 0, 0.5f, 0.25f, 1}},
        {"a known packed colour is not taken for three floats",
         [&](GLContext* c) {
             glColor3f_save_body(c, 0.5f, 0.25f, 1);
             glColor4ub_save_body(c, 1, 2, 3, 4);
             glBegin_save_body(c, GL_POINTS);
             vertices(c, 1);
             glColor3f_save_body(c, 1, 0, 0);
             vertices(c, 1);
             glEnd_save_body(c);
         },
         {11, 13, 9, 25, 11, 25, 15},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"a texture unit without a slot",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_POINTS);
             glMultiTexCoord2f_save_body(c, GL_TEXTURE0 + 9, 0.25f, 0.75f);
             vertices(c, 1);
             glEnd_save_body(c);
         },
         {9, 159, 25, 15},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
        {"the position from generic attribute 0",
         [&](GLContext* c) {
             glBegin_save_body(c, GL_POINTS);
             glVertexAttrib4fNV_save_body(c, 0, 0, 1, 0, 1);
             glEnd_save_body(c);
         },
         {9, 207, 15},
         0,
         0,
         0,
         0,
         0,
         {},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ListRig r;
        const std::vector<Entry> entries = compileAndDecode(r, k.record, k.opcodes);
        for (const Entry& e : entries) {
            if (e.opcode != 5) continue;
            VertexBatch h;
            memcpy(&h, e.payload.data(), sizeof h);
            EXPECT_EQ(h.mode, k.mode);
            EXPECT_EQ(h.vertexCount, k.vertexCount);
            EXPECT_EQ(h.subBlockCount, k.subBlocks);
            EXPECT_EQ(h.stride, k.stride);
            if (k.layoutCode) {
                EXPECT_EQ(h.layoutCode, k.layoutCode);
            }
            EXPECT_EQ(std::vector<uint16_t>(h.indices, h.indices + (h.indices ? h.indexCount : 0)), k.indices);
            std::vector<float> first(k.firstVertex.size());
            memcpy(first.data(), e.payload.data() + kVertexBatchHeaderBytes, 4 * first.size());
            EXPECT_EQ(first, k.firstVertex);
            break;
        }
    }
}

// A triangle list longer than a block holds is cut after whole triangles.
TEST(DisplayListBlocks, LongTriangleListsSplit) {
    ListRig r;
    r.open(4);
    glBegin_save_body(r.ctx(), GL_TRIANGLES);
    for (int i = 0; i < 70000; ++i) glVertex2f_save_body(r.ctx(), float(i), 0);
    glEnd_save_body(r.ctx());
    r.close();
    EXPECT_EQ(r.error(), kGLNoError);
    std::vector<uint32_t> counts;
    for (const Entry& e : decode(r.record(4))) {
        ASSERT_EQ(e.opcode, 5);
        VertexBatch h;
        memcpy(&h, e.payload.data(), sizeof h);
        counts.push_back(h.vertexCount);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{65529, 4470}));
}

// A list rig with client arrays set directly in the bound vertex array.
struct ArrayListRig : ListRig {
    std::unique_ptr<VertexArrayContext> arrays{new VertexArrayContext()};
    ArrayListRig() {
        arrays->currentVertexArray = &arrays->defaultVertexArray;
        c->modules.vertexArrays = arrays.get();
    }
    ~ArrayListRig() { c->modules.vertexArrays = nullptr; }
    void array(int a, uint32_t size, uint32_t type, uint32_t stride, const void* pointer) {
        VertexAttribArray& v = arrays->defaultVertexArray.attribs[a];
        v.size = size;
        v.type = type;
        v.effectiveStride = v.elementSize = stride;
        v.pointer = pointer;
        arrays->defaultVertexArray.enabledMask |= 1u << a;
        // A generic array reads its binding point, as the pointer command
        // leaves it.
        if (a >= kAttribGeneric0) {
            const uint32_t index = uint32_t(a - kAttribGeneric0);
            VertexBufferBinding& b = arrays->defaultVertexArray.bindings[index];
            b.offset = int64_t(reinterpret_cast<intptr_t>(pointer));
            b.stride = stride;
            v.bindingIndex = index;
            uint32_t& last = arrays->defaultVertexArray.maxEnabledGeneric;
            if (index > last) last = index;
        }
    }
    // The vertex blocks of a list: header and vertex words.
    std::vector<std::pair<VertexBatch, std::vector<float>>> blocks(uint32_t name) const {
        std::vector<std::pair<VertexBatch, std::vector<float>>> out;
        for (const Entry& e : decode(record(name))) {
            if (e.opcode != 5) continue;
            VertexBatch h;
            memcpy(&h, e.payload.data(), sizeof h);
            std::vector<float> words(size_t(h.stride) * h.vertexCount);
            memcpy(words.data(), e.payload.data() + kVertexBatchHeaderBytes, 4 * words.size());
            out.push_back({h, words});
        }
        return out;
    }
};

// Array draws of the common float layouts (and a colour of four unsigned
// bytes) copy each element as it is; the block holds what the element
// conversion gives, and the bounds of its positions. Other types or sizes
// in the same layouts, and a position from generic attribute 0, are
// converted.
TEST(DisplayListBlocks, ArrayDrawsCopyCommonLayoutsDirectly) {
    const float xyzw[3][4] = {{1, 2, 3, 1}, {-4, 5, 6, 2}, {7, -8, 9, 0.5f}};
    const float rgb[3][3] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}};
    const uint8_t rgba[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const double doubles[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    struct Row {
        const char* what;
        std::function<void(ArrayListRig&)> arrays;
        uint32_t copy;      // layout code + 1, or 0
        uint32_t position;  // components of the position
    } rows[] = {
        {"x, y", [&](ArrayListRig& r) { r.array(kAttribPosition, 2, GL_FLOAT, 16, xyzw); }, 1, 2},
        {"x, y, z", [&](ArrayListRig& r) { r.array(kAttribPosition, 3, GL_FLOAT, 16, xyzw); }, 2, 3},
        {"packed colour, x, y",
         [&](ArrayListRig& r) {
             r.array(3, 4, GL_UNSIGNED_BYTE, 4, rgba);
             r.array(kAttribPosition, 2, GL_FLOAT, 16, xyzw);
         },
         321, 2},
        {"packed colour, x, y, z",
         [&](ArrayListRig& r) {
             r.array(3, 4, GL_UNSIGNED_BYTE, 4, rgba);
             r.array(kAttribPosition, 3, GL_FLOAT, 16, xyzw);
         },
         322, 3},
        {"colour r, g, b, x, y, z",
         [&](ArrayListRig& r) {
             r.array(3, 3, GL_FLOAT, 12, rgb);
             r.array(kAttribPosition, 3, GL_FLOAT, 16, xyzw);
         },
         194, 3},
        {"normal, x, y, z",
         [&](ArrayListRig& r) {
             r.array(2, 3, GL_FLOAT, 12, rgb);
             r.array(kAttribPosition, 3, GL_FLOAT, 16, xyzw);
         },
         386, 3},
        {"unit 0 s, t, x, y, z",
         [&](ArrayListRig& r) {
             r.array(kAttribTexCoord0, 2, GL_FLOAT, 12, rgb);
             r.array(kAttribPosition, 3, GL_FLOAT, 16, xyzw);
         },
         450, 3},
        {"unit 0 s, t, r, q, x, y, z, w",
         [&](ArrayListRig& r) {
             r.array(kAttribTexCoord0, 4, GL_FLOAT, 16, xyzw);
             r.array(kAttribPosition, 4, GL_FLOAT, 16, xyzw);
         },
         1475, 4},
        {"colour of doubles: converted",
         [&](ArrayListRig& r) {
             r.array(3, 3, GL_DOUBLE, 24, doubles);
             r.array(kAttribPosition, 3, GL_FLOAT, 16, xyzw);
         },
         0, 3},
        {"unit 0 of one coordinate: converted",
         [&](ArrayListRig& r) {
             r.array(kAttribTexCoord0, 1, GL_FLOAT, 12, rgb);
             r.array(kAttribPosition, 3, GL_FLOAT, 16, xyzw);
         },
         0, 3},
        {"unit 0 s, t, r, q with a position from generic attribute 0: converted",
         [&](ArrayListRig& r) {
             r.array(kAttribTexCoord0, 4, GL_FLOAT, 16, xyzw);
             r.array(kAttribGeneric0, 4, GL_FLOAT, 16, xyzw);
         },
         0, 4},
        {"position from generic attribute 0: converted",
         [&](ArrayListRig& r) { r.array(kAttribGeneric0, 4, GL_FLOAT, 16, xyzw); }, 0, 4},
        {"an array outside the layouts: converted",
         [&](ArrayListRig& r) {
             r.array(5, 1, GL_FLOAT, 12, rgb);
             r.array(kAttribPosition, 3, GL_FLOAT, 16, xyzw);
         },
         0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ArrayListRig r;
        row.arrays(r);
        // What the element conversion gives, element by element.
        std::vector<float> want;
        for (int32_t i = 0; i < 3; ++i) {
            uint8_t values[kCaptureMaxDataBytes];
            uint8_t* cursor = values;
            uint8_t flag = 1;
            uint32_t codes[kCaptureMaxCommands] = {};
            ASSERT_EQ(captureArrayElements(r.ctx(), i, nullptr, &cursor, &flag, codes), 0u);
            const auto* f = reinterpret_cast<const float*>(values);
            want.insert(want.end(), f, f + (cursor - values) / 4);
        }
        r.open(1);
        glDrawArrays_save_body(r.ctx(), GL_POINTS, 0, 3);
        EXPECT_EQ(dlistCompileState(r.ctx())->arrayDirectCopy, row.copy);
        r.close();
        EXPECT_EQ(r.error(), kGLNoError);
        const auto blocks = r.blocks(1);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].second, want);
        const VertexBatch& h = blocks[0].first;
        // Bounds of the positions (x, y, z divided by w for four).
        float b[6] = {1e30f, -1e30f, 1e30f, -1e30f, 0, 0};
        if (row.position > 2) b[4] = 1e30f, b[5] = -1e30f;
        for (const auto& p : xyzw) {
            const float w = row.position == 4 ? p[3] : 1.0f;
            for (uint32_t k = 0; k < row.position && k < 3; ++k) {
                const float v = row.position == 4 ? p[k] * (1.0f / w) : p[k];
                b[2 * k] = std::min(b[2 * k], v);
                b[2 * k + 1] = std::max(b[2 * k + 1], v);
            }
        }
        for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(h.bounds[k], b[k]) << k;
    }
}

// A draw that follows the block of the draw before, while the arrays keep
// their layout (nothing told the list otherwise), takes that layout and
// joins the block with the arrays' new contents; an array enabled behind
// the layout's back is then not read. A fresh layout follows when the
// arrays tell of a change, or when another command came between.
TEST(DisplayListBlocks, ArrayDrawsKeepTheLayoutUntilTheArraysChange) {
    float xyz[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const float normals[2][3] = {{0, 0, 1}, {0, 1, 0}};
    ArrayListRig r;
    r.array(kAttribPosition, 3, GL_FLOAT, 12, xyz);
    r.arrays->arrayLayoutChanged = 1;
    r.open(1);
    glDrawArrays_save_body(r.ctx(), GL_POINTS, 0, 2);
    EXPECT_EQ(r.arrays->arrayLayoutChanged, 0) << "a fresh layout clears the mark";
    xyz[0][0] = 10;
    r.array(2, 3, GL_FLOAT, 12, normals);  // not told
    glDrawArrays_save_body(r.ctx(), GL_POINTS, 0, 1);
    r.arrays->arrayLayoutChanged = 1;  // told
    glDrawArrays_save_body(r.ctx(), GL_POINTS, 1, 1);
    glColor3f_save_body(r.ctx(), 1, 1, 1);
    r.arrays->defaultVertexArray.enabledMask &= ~(1u << 2);  // not told, after another command
    glDrawArrays_save_body(r.ctx(), GL_POINTS, 0, 1);
    // While compiling, the joined draw is the first block's continuation
    // (flattening then gives a block of points one part).
    std::vector<int> chain;
    for (const DlistNode* n = dlistCompileState(r.ctx())->head; n; n = n->next) chain.push_back(int(n->opcode));
    EXPECT_EQ(chain, (std::vector<int>{kDlVertexBlock, kDlVertexBlockContinuation, kDlVertexBlock, kDlColor3fv,
                                       kDlVertexBlock}));
    r.close();
    EXPECT_EQ(r.error(), kGLNoError);
    const auto blocks = r.blocks(1);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].first.vertexCount, 3u);
    EXPECT_EQ(blocks[0].first.subBlockCount, 1u);
    EXPECT_EQ(blocks[0].second, (std::vector<float>{1, 2, 3, 4, 5, 6, 10, 2, 3}));
    EXPECT_EQ(blocks[1].first.layoutCode, 6u * 64 + 1) << "normal, x, y, z";
    EXPECT_EQ(blocks[1].second, (std::vector<float>{0, 1, 0, 4, 5, 6}));
    EXPECT_EQ(blocks[2].first.layoutCode, 1u);
    EXPECT_EQ(blocks[2].second, (std::vector<float>{10, 2, 3}));
}

// Under workaround code 18 a normal given just before glBegin is repeated
// after the next glBegin, and the quad strips the application draws there
// (and at its fifth glBegin) replay as quads. An edge flag keeps each
// primitive as recorded, so the replay shows the rewritten commands.
TEST(DisplayListBlocks, NormalAndStripRewriteOfWorkaroundCode18) {
    auto v = [](GLContext* c, float x) { glVertex3f_save_body(c, x, 0, 0); };
    auto point = [&](GLContext* c) {
        glBegin_save_body(c, GL_POINTS);
        glEdgeFlag_save_body(c, GL_TRUE);
        v(c, 0);
        glEnd_save_body(c);
    };
    auto strip = [&](GLContext* c, int n) {
        glBegin_save_body(c, GL_QUAD_STRIP);
        for (int i = 1; i <= n; ++i) v(c, float(i));
        glEdgeFlag_save_body(c, GL_TRUE);
        glEnd_save_body(c);
    };
    const std::vector<Call> pointCalls = {
        {"glBegin", GL_POINTS, {}}, {"glEdgeFlag", 1, {}}, {"glVertex3fv", 0, {0, 0, 0}}, {"glEnd", 0, {}}};
    auto vc = [](float x) { return Call{"glVertex3fv", 0, {x, 0, 0}}; };
    const Call normal{"glNormal3fv", 0, {0, 0, 1}};
    struct Case {
        const char* what;
        std::function<void(GLContext*)> record;
        std::vector<Call> tail;  // the calls after the first primitive
    };
    const Case cases[] = {
        {"the next strip of four vertices: the last two change places",
         [&](GLContext* c) {
             glNormal3f_save_body(c, 0, 0, 1);
             point(c);
             strip(c, 4);
         },
         {{"glBegin", GL_QUADS, {}}, normal, vc(1), vc(2), vc(4), vc(3), {"glEdgeFlag", 1, {}}, {"glEnd", 0, {}}}},
        {"a longer strip: copies of the fourth and third after the second",
         [&](GLContext* c) {
             glNormal3f_save_body(c, 0, 0, 1);
             point(c);
             strip(c, 6);
         },
         {{"glBegin", GL_QUADS, {}},
          normal,
          vc(1),
          vc(2),
          vc(4),
          vc(3),
          vc(3),
          vc(4),
          vc(5),
          vc(6),
          {"glEdgeFlag", 1, {}},
          {"glEnd", 0, {}}}},
        {"another mode keeps its primitive and gets the normal",
         [&](GLContext* c) {
             glNormal3f_save_body(c, 0, 0, 1);
             point(c);
             point(c);
         },
         [&] {
             std::vector<Call> t = pointCalls;
             t.insert(t.begin() + 1, normal);
             return t;
         }()},
        {"the fifth glBegin's strip becomes quads sharing each pair",
         [&](GLContext* c) {
             for (int i = 0; i < 4; ++i) point(c);
             glBegin_save_body(c, GL_QUAD_STRIP);
             v(c, 1), v(c, 2);
             glNormal3f_save_body(c, 0, 0, 1);
             v(c, 3), v(c, 4);
             glNormal3f_save_body(c, 0, 0, 1);
             v(c, 5), v(c, 6);
             glEdgeFlag_save_body(c, GL_TRUE);
             glEnd_save_body(c);
         },
         [&] {
             std::vector<Call> t;
             for (int i = 0; i < 3; ++i) t.insert(t.end(), pointCalls.begin(), pointCalls.end());
             const std::vector<Call> quads = {{"glBegin", GL_QUADS, {}},
                                              vc(1),
                                              vc(2),
                                              normal,
                                              vc(4),
                                              vc(3),
                                              vc(3),
                                              vc(4),
                                              normal,
                                              vc(6),
                                              vc(5),
                                              {"glEdgeFlag", 1, {}},
                                              {"glEnd", 0, {}}};
             t.insert(t.end(), quads.begin(), quads.end());
             return t;
         }()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int32_t code : {18, 0}) {
            ListRig r;
            r->workaroundCode = code;
            r.open(4);
            k.record(r.ctx());
            r.close();
            EXPECT_EQ(r.error(), kGLNoError);
            g_calls.clear();
            r.call(4);
            size_t first = 0;
            while (first < g_calls.size() && g_calls[first].command != "glEnd") ++first;
            const std::vector<Call> tail(g_calls.begin() + long(std::min(first + 1, g_calls.size())), g_calls.end());
            if (code == 18)
                EXPECT_EQ(tail, k.tail);
            else
                EXPECT_NE(tail, k.tail);
        }
    }
}

// Under workaround code 18 a quad strip followed directly by quads of the
// same layout is one block of quads once flattened: the strip's quads
// (vertices 2i, 2i + 1, 2i + 3, 2i + 2) and then the quads' vertices; a
// different layout, or another code, keeps both blocks.
TEST(DisplayListBlocks, QuadStripsJoinTheQuadsAfterThemUnderWorkaroundCode18) {
    auto strip = [](GLContext* c, int n) {
        glBegin_save_body(c, GL_QUAD_STRIP);
        for (int i = 0; i < n; ++i) glVertex3f_save_body(c, float(i), float(i % 2), 0);
        glEnd_save_body(c);
    };
    auto quads = [](GLContext* c, bool coloured) {
        glBegin_save_body(c, GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            if (coloured) glColor3f_save_body(c, 1, 0, 0);
            glVertex3f_save_body(c, 10.0f + float(i), 5, 0);
        }
        glEnd_save_body(c);
    };
    struct Case {
        const char* what;
        int32_t code;
        bool coloured;
        size_t blocks;
    };
    const Case cases[] = {
        {"code 18, one layout", 18, false, 1},
        {"code 18, the quads coloured", 18, true, 2},
        {"no code", 0, false, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ArrayListRig r;
        r->workaroundCode = k.code;
        r.open(4);
        strip(r.ctx(), 6);
        quads(r.ctx(), k.coloured);
        r.close();
        EXPECT_EQ(r.error(), kGLNoError);
        const auto blocks = r.blocks(4);
        ASSERT_EQ(blocks.size(), k.blocks);
        if (k.blocks != 1) continue;
        const VertexBatch& h = blocks[0].first;
        EXPECT_EQ(h.mode, uint32_t(GL_QUADS));
        EXPECT_EQ(h.vertexCount, 12u);
        ASSERT_EQ(h.stride, 3u);
        std::vector<float> xs;
        for (uint32_t v = 0; v < h.vertexCount; ++v) xs.push_back(blocks[0].second[3 * v]);
        EXPECT_EQ(xs, (std::vector<float>{0, 1, 3, 2, 2, 3, 5, 4, 10, 11, 12, 13}));
        EXPECT_EQ(h.bounds[0], 0.0f);
        EXPECT_EQ(h.bounds[1], 13.0f);
        ASSERT_NE(r.record(4)->releases, nullptr);
        EXPECT_EQ(r.record(4)->releases->count, 1u) << "one block to release";
        // It replays as one draw of its twelve vertices.
        g_calls.clear();
        r.call(4);
        EXPECT_EQ(r.error(), kGLNoError);
    }
}

// Under workaround code 27 the filled meshes from the list's first 2D map to
// the next glPopMatrix become one block of evaluated quads (position, unit
// normal from the derivatives, texture s and t), when the list itself set
// the maps and grid and each mesh fits a block's steps.
TEST(DisplayListBlocks, EvaluatedMeshesOfWorkaroundCode27) {
    // Position (u, v, 0) and texture (u, 2v) on [0, 1] x [0, 1].
    const float position[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    const float texture[8] = {0, 0, 0, 2, 1, 0, 1, 2};
    auto maps = [&](GLContext* c) {
        glMap2f_save_body(c, GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, position);
        glMap2f_save_body(c, GL_MAP2_TEXTURE_COORD_2, 0, 1, 4, 2, 0, 1, 2, 2, texture);
        glMapGrid2f_save_body(c, 4, 0, 1, 2, 0, 1);
    };
    struct Case {
        const char* what;
        std::function<void(GLContext*)> record;
        std::vector<int> opcodes;
        uint32_t vertexCount;
    };
    const Case cases[] = {
        {"two meshes in the span; one after it stays",
         [&](GLContext* c) {
             glPushMatrix_save_body(c);
             maps(c);
             glEvalMesh2_save_body(c, GL_FILL, 0, 2, 0, 2);
             glEvalMesh2_save_body(c, GL_FILL, 2, 2, 0, 2);  // no steps
             glEvalMesh2_save_body(c, GL_FILL, 3, 4, 0, 1);
             glPopMatrix_save_body(c);
             glEvalMesh2_save_body(c, GL_FILL, 0, 1, 0, 1);
         },
         {119, 5, 118, 92},
         4 * (4 + 1)},
        {"a mesh of more steps than a block holds",
         [&](GLContext* c) {
             glPushMatrix_save_body(c);
             maps(c);
             glEvalMesh2_save_body(c, GL_FILL, 0, 9, 0, 1);
             glPopMatrix_save_body(c);
         },
         {119, 81, 81, 85, 92, 118},
         0},
        {"a rotation in the span",
         [&](GLContext* c) {
             glPushMatrix_save_body(c);
             maps(c);
             glRotatef_save_body(c, 90, 0, 0, 1);
             glEvalMesh2_save_body(c, GL_FILL, 0, 1, 0, 1);
             glPopMatrix_save_body(c);
         },
         {119, 81, 81, 85, 121, 92, 118},
         0},
        {"no texture map in the list",
         [&](GLContext* c) {
             glPushMatrix_save_body(c);
             glMap2f_save_body(c, GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, position);
             glMapGrid2f_save_body(c, 4, 0, 1, 2, 0, 1);
             glEvalMesh2_save_body(c, GL_FILL, 0, 1, 0, 1);
             glPopMatrix_save_body(c);
         },
         {119, 81, 85, 92, 118},
         0},
        {"a mesh of lines",
         [&](GLContext* c) {
             glPushMatrix_save_body(c);
             maps(c);
             glEvalMesh2_save_body(c, GL_LINE, 0, 1, 0, 1);
             glPopMatrix_save_body(c);
         },
         {119, 81, 81, 85, 92, 118},
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ListRig r;
        r->workaroundCode = 27;
        const std::vector<Entry> entries = compileAndDecode(r, k.record, k.opcodes);
        for (const Entry& e : entries) {
            if (e.opcode != 5) continue;
            VertexBatch h;
            memcpy(&h, e.payload.data(), sizeof h);
            EXPECT_EQ(h.mode, uint32_t(GL_QUADS));
            EXPECT_EQ(h.stride, 8u);
            EXPECT_EQ(h.layoutCode, uint64_t((1 * 64 + 6) * 64 + 7));
            ASSERT_EQ(h.vertexCount, k.vertexCount);
            std::vector<float> data(8 * h.vertexCount);
            memcpy(data.data(), e.payload.data() + kVertexBatchHeaderBytes, 4 * data.size());
            // The first quad: the step i = 0 from the top of the grid, in the
            // order the mesh's quad strip draws it.
            const std::vector<float> quad(data.begin(), data.begin() + 32);
            EXPECT_EQ(quad, (std::vector<float>{0,     1,    0, 0, 0, 1, 0,     2, 0.25f, 1,    0, 0, 0, 1, 0.25f, 2,
                                                0.25f, 0.5f, 0, 0, 0, 1, 0.25f, 1, 0,     0.5f, 0, 0, 0, 1, 0,     1}));
            // The last mesh's one quad: u from 0.75 to 1, v from 0 to 0.5.
            const std::vector<float> last(data.end() - 32, data.end());
            EXPECT_EQ(last[0], 0.75f);
            EXPECT_EQ(last[1], 0.5f);
            EXPECT_EQ(last[8], 1.0f);
            EXPECT_EQ(last[7], 1.0f);
        }
    }
}

// ---- Images --------------------------------------------------------------------

namespace images {

// The bytes of a value list, each value in its own width.
std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<uint8_t> zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

}  // namespace images

// What the image commands record: the scalar fields, the image size rounded
// to whole words and the compact image, read with the unpack state of the
// moment (alignment, row length, skips, byte swapping of whole packed
// pixels, LSB-first bitmaps stored MSB first); the refusals each command
// makes while compiling, as error nodes or at once; and images whose size
// or source could not be used.
TEST(DisplayListRecording, ImageCommandsStoreCompactImages) {
    using images::join;
    using images::zeros;
    // Three rows of a 10-pixel bitmap, rows 4 bytes apart (alignment 4).
    const uint8_t bitmap[12] = {0xAB, 0xC0, 0xEE, 0xEE, 0x12, 0x40, 0xEE, 0xEE, 0xFF, 0xC0, 0xEE, 0xEE};
    // 3 x 3 RGB pixels, rows 12 bytes apart.
    std::vector<uint8_t> rgb(36, 0xEE);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 9; ++i) rgb[size_t(row * 12 + i)] = uint8_t(row * 16 + i);
    const uint8_t rgb565[4] = {0x12, 0x34, 0x56, 0x78};
    std::vector<uint8_t> stipple(128);
    for (size_t i = 0; i < stipple.size(); ++i) stipple[i] = uint8_t(1u << (i % 8));
    std::vector<uint8_t> stippleStored(128);
    for (size_t i = 0; i < stipple.size(); ++i) stippleStored[i] = uint8_t(0x80u >> (i % 8));
    const uint8_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t dxt[32] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                             7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    const uint8_t filter[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t column[5] = {21, 22, 23, 24, 25};
    const auto bytes = [](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        return std::vector<uint8_t>(b, b + n);
    };
    struct Case {
        const char* what;
        std::function<void(GLContext*)> call;
        int opcode;  // -1: nothing recorded
        std::vector<uint8_t> payload;
        uint32_t errorNow = kGLNoError;
    };
    const Case cases[] = {
        {"glBitmap of 10 x 3: S = 8",
         [&](GLContext* c) {
             c->pixelStore.unpack.alignment = 4;
             glBitmap_save_body(c, 10, 3, 1, 2, 3, 4, bitmap);
         },
         10,
         join(packed(10, 3, 1.0f, 2.0f, 3.0f, 4.0f, 8u), {0xAB, 0xC0, 0x12, 0x40, 0xFF, 0xC0, 0, 0})},
        {"glBitmap of nothing reads nothing",
         [](GLContext* c) { glBitmap_save_body(c, 0, 0, 1, 2, 3, 4, nullptr); }, 10,
         packed(0, 0, 1.0f, 2.0f, 3.0f, 4.0f, 0u)},
        {"glBitmap of width -1", [&](GLContext* c) { glBitmap_save_body(c, -1, 3, 1, 2, 3, 4, bitmap); }, 1, {}},
        {"glDrawPixels of 3 x 3 RGB: rows 9 bytes, S = 28",
         [&](GLContext* c) {
             c->pixelStore.unpack.alignment = 4;
             glDrawPixels_save_body(c, 3, 3, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
         },
         108,
         join(packed(3, 3, uint32_t(GL_RGB), uint32_t(GL_UNSIGNED_BYTE), 28u),
              {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19, 20, 21, 22, 23, 24, 32, 33, 34, 35, 36, 37, 38, 39, 40, 0})},
        {"glDrawPixels of 5_6_5 with swapped bytes: whole pixels swapped",
         [&](GLContext* c) {
             c->pixelStore.unpack.swapBytes = 1;
             glDrawPixels_save_body(c, 2, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, rgb565);
         },
         108, join(packed(2, 1, uint32_t(GL_RGB), uint32_t(GL_UNSIGNED_SHORT_5_6_5), 4u), {0x34, 0x12, 0x78, 0x56})},
        {"glDrawPixels of 8_8_8_8 with RGB: at once",
         [&](GLContext* c) { glDrawPixels_save_body(c, 1, 1, GL_RGB, GL_UNSIGNED_INT_8_8_8_8, texels); }, -1, {},
         kGLInvalidOperation},
        {"glDrawPixels of half floats",
         [&](GLContext* c) { glDrawPixels_save_body(c, 1, 1, GL_RGB, GL_HALF_FLOAT, texels); }, 2, {}},
        {"glDrawPixels of width -1",
         [&](GLContext* c) { glDrawPixels_save_body(c, -1, 1, GL_RGB, GL_UNSIGNED_BYTE, texels); }, 1, {}},
        {"glDrawPixels past 31 bits of payload",
         [&](GLContext* c) { glDrawPixels_save_body(c, 70000, 70000, GL_RGBA, GL_FLOAT, texels); }, 1, {}},
        {"glPolygonStipple LSB first: stored MSB first",
         [&](GLContext* c) {
             c->pixelStore.unpack.lsbFirst = 1;
             glPolygonStipple_save_body(c, stipple.data());
         },
         45, stippleStored},
        {"glTexImage2D of 2 x 2 RGBA: S = 16",
         [&](GLContext* c) {
             glTexImage2D_save_body(c, GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
         },
         51,
         join(packed(uint32_t(GL_TEXTURE_2D), 0, int32_t(GL_RGBA), 2, 2, 0, uint32_t(GL_RGBA),
                     uint32_t(GL_UNSIGNED_BYTE), 16u),
              bytes(texels, 16))},
        {"glTexImage2D of no pixels",
         [&](GLContext* c) {
             glTexImage2D_save_body(c, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                    nullptr);
         },
         51,
         join(packed(uint32_t(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), 0, int32_t(GL_RGBA), 2, 2, 0, uint32_t(GL_RGBA),
                     uint32_t(GL_UNSIGNED_BYTE), 16u),
              zeros(16))},
        {"glTexImage2D of width -1: kept for the entry to refuse",
         [&](GLContext* c) {
             glTexImage2D_save_body(c, GL_TEXTURE_2D, 0, GL_RGBA, -1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
         },
         51,
         packed(uint32_t(GL_TEXTURE_2D), 0, int32_t(GL_RGBA), -1, 2, 0, uint32_t(GL_RGBA),
                uint32_t(GL_UNSIGNED_BYTE), 0u)},
        {"glTexImage2D of a rectangle",
         [&](GLContext* c) {
             glTexImage2D_save_body(c, GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
         },
         2, {}},
        {"glTexImage3D of a 2D array",
         [&](GLContext* c) {
             glTexImage3D_save_body(c, GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                    texels);
         },
         2, {}},
        {"glTexImage3D of 4_4_4_4 with RGB",
         [&](GLContext* c) {
             glTexImage3D_save_body(c, GL_TEXTURE_3D, 0, GL_RGBA, 1, 1, 1, 0, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4,
                                    texels);
         },
         3, {}},
        {"glTexImage3D of 1 x 2 x 2 luminance, alignment 4",
         [&](GLContext* c) {
             c->pixelStore.unpack.alignment = 4;
             glTexImage3D_save_body(c, GL_TEXTURE_3D, 0, GL_LUMINANCE, 1, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                                    texels);
         },
         155,
         join(packed(uint32_t(GL_TEXTURE_3D), 0, int32_t(GL_LUMINANCE), 1, 2, 2, 0, uint32_t(GL_LUMINANCE),
                     uint32_t(GL_UNSIGNED_BYTE), 4u),
              {1, 5, 9, 13})},
        {"glTexSubImage2D with two pixels skipped",
         [&](GLContext* c) {
             c->pixelStore.unpack.skipPixels = 2;
             glTexSubImage2D_save_body(c, GL_TEXTURE_2D, 0, 1, 1, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
         },
         135,
         join(packed(uint32_t(GL_TEXTURE_2D), 0, 1, 1, 2, 1, uint32_t(GL_RGBA), uint32_t(GL_UNSIGNED_BYTE), 8u),
              {9, 10, 11, 12, 13, 14, 15, 16})},
        {"glTexSubImage1D of a 2D target",
         [&](GLContext* c) { glTexSubImage1D_save_body(c, GL_TEXTURE_2D, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels); },
         2, {}},
        {"glCopyTexSubImage2D of level 20: at once",
         [](GLContext* c) { glCopyTexSubImage2D_save_body(c, GL_TEXTURE_2D, 20, 0, 0, 0, 0, 1, 1); }, -1, {},
         kGLInvalidValue},
        {"glCopyTexSubImage2D",
         [](GLContext* c) { glCopyTexSubImage2D_save_body(c, GL_TEXTURE_2D, 1, 2, 3, 4, 5, 6, 7); }, 132,
         packed(uint32_t(GL_TEXTURE_2D), 1, 2, 3, 4, 5, 6, 7)},
        {"glCopyTexImage2D of depth without depth bits",
         [](GLContext* c) {
             glCopyTexImage2D_save_body(c, GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 0, 0, 4, 4, 0);
         },
         3, {}},
        {"glCopyTexImage2D of depth-stencil without stencil bits: at once",
         [](GLContext* c) {
             glCopyTexImage2D_save_body(c, GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 0, 0, 4, 4, 0);
         },
         -1, {}, kGLInvalidOperation},
        {"glCopyTexImage1D",
         [](GLContext* c) { glCopyTexImage1D_save_body(c, GL_TEXTURE_1D, 2, GL_RGBA8, 3, 4, 5, 0); }, 129,
         packed(uint32_t(GL_TEXTURE_1D), 2, uint32_t(GL_RGBA8), 3, 4, 5, 0)},
        {"glCompressedTexImage2D of 5 x 5 DXT1: 32 bytes",
         [&](GLContext* c) {
             glCompressedTexImage2D_save_body(c, GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 32, dxt);
         },
         168,
         join(packed(uint32_t(GL_TEXTURE_2D), 0, uint32_t(GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 5, 5, 0, 32),
              bytes(dxt, 32))},
        {"glCompressedTexImage2D of 5 x 5 DXT1 in 24 bytes",
         [&](GLContext* c) {
             glCompressedTexImage2D_save_body(c, GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 5, 0, 24, dxt);
         },
         1, {}},
        {"glCompressedTexImage2D of a negative size matching negative blocks",
         [&](GLContext* c) {
             glCompressedTexImage2D_save_body(c, GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, -8, 4, 0, -8, dxt);
         },
         1, {}},
        {"glCompressedTexImage2D of an unknown format",
         [&](GLContext* c) { glCompressedTexImage2D_save_body(c, GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, 16, dxt); }, 2,
         {}},
        {"glCompressedTexSubImage2D",
         [&](GLContext* c) {
             glCompressedTexSubImage2D_save_body(c, GL_TEXTURE_2D, 0, 4, 8, 4, 4, GL_COMPRESSED_RED_RGTC1, 8, dxt);
         },
         171,
         join(packed(uint32_t(GL_TEXTURE_2D), 0, 4, 8, 4, 4, uint32_t(GL_COMPRESSED_RED_RGTC1), 8), bytes(dxt, 8))},
        {"glCompressedTexImage3D",
         [&](GLContext* c) {
             glCompressedTexImage3D_save_body(c, GL_TEXTURE_3D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 1, 0, 8,
                                              dxt);
         },
         3, {}},
        {"glConvolutionFilter1D of 3 RGBA pixels: S = 12",
         [&](GLContext* c) {
             glConvolutionFilter1D_save_body(c, GL_CONVOLUTION_1D, GL_RGBA, 3, GL_RGBA, GL_UNSIGNED_BYTE, filter);
         },
         144,
         join(packed(uint32_t(GL_CONVOLUTION_1D), uint32_t(GL_RGBA), 3, uint32_t(GL_RGBA), uint32_t(GL_UNSIGNED_BYTE),
                     12u, 0u, 0u),
              bytes(filter, 12))},
        {"glConvolutionFilter2D of 5_6_5 with RGBA: at once",
         [&](GLContext* c) {
             glConvolutionFilter2D_save_body(c, GL_CONVOLUTION_2D, GL_RGBA, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5,
                                             filter);
         },
         -1, {}, kGLInvalidOperation},
        {"glSeparableFilter2D of 3 x 5 luminance, alignment 4: R = 4, C = 8",
         [&](GLContext* c) {
             c->pixelStore.unpack.alignment = 4;
             glSeparableFilter2D_save_body(c, GL_SEPARABLE_2D, GL_LUMINANCE, 3, 5, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                                           filter, column);
         },
         150,
         join(join(packed(uint32_t(GL_SEPARABLE_2D), uint32_t(GL_LUMINANCE), 3, 5, uint32_t(GL_LUMINANCE),
                          uint32_t(GL_UNSIGNED_BYTE)),
                   zeros(24)),
              {1, 2, 3, 0, 21, 22, 23, 24, 25, 0, 0, 0})},
        {"glHistogram: the sink as one byte",
         [](GLContext* c) { glHistogram_save_body(c, GL_HISTOGRAM, 256, GL_RGBA, GL_TRUE); }, 151,
         packed(uint32_t(GL_HISTOGRAM), 256, uint32_t(GL_RGBA), uint8_t(1), uint8_t(0), uint16_t(0))},
        {"glResetMinmax of the histogram", [](GLContext* c) { glResetMinmax_save_body(c, GL_HISTOGRAM); }, 2, {}},
        {"glMinmax", [](GLContext* c) { glMinmax_save_body(c, GL_MINMAX, GL_RGB, GL_FALSE); }, 152,
         packed(uint32_t(GL_MINMAX), uint32_t(GL_RGB), uint8_t(0), uint8_t(0), uint16_t(0))},
        {"glCopyConvolutionFilter2D",
         [](GLContext* c) { glCopyConvolutionFilter2D_save_body(c, GL_CONVOLUTION_2D, GL_RGB, 1, 2, 3, 4); }, 149,
         packed(uint32_t(GL_CONVOLUTION_2D), uint32_t(GL_RGB), 1, 2, 3, 4)},
        {"glTextureSubImage2D of an unknown texture",
         [&](GLContext* c) {
             glTextureSubImage2D_save_body(c, 77, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
         },
         3, {}},
        {"glCompressedTextureSubImage3D", [&](GLContext* c) {
             glCompressedTextureSubImage3D_save_body(c, 1, 0, 0, 0, 0, 4, 4, 1, GL_COMPRESSED_RED_RGTC1, 8, dxt);
         },
         3, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ListRig r;
        r->pixelStore.unpack.alignment = 1;
        r->pixelStore.unpack.swapBytes = 0;
        r->pixelStore.unpack.lsbFirst = 0;
        r->pixelStore.unpack.skipPixels = 0;
        r.open(1);
        k.call(r.ctx());
        r.close();
        EXPECT_EQ(r.error(), k.errorNow);
        const OneEntry e = onlyEntry(r.record(1));
        if (k.opcode < 0) {
            EXPECT_TRUE(e.handler == nullptr || e.handler == dlistNopCallback) << "nothing is recorded";
            continue;
        }
        EXPECT_EQ(e.handler, dlistOpcodeTable[size_t(k.opcode)]);
        EXPECT_EQ(e.payload, k.payload);
    }
}

// Image commands replayed: each entry receives the stored fields and the
// stored compact image in place of the caller's pointer, and the entry
// after it follows at once (a separable filter's sizes are recomputed, not
// stored); between glBegin and glEnd an image entry ends its list.
namespace imgreplay {
std::vector<std::string> g_seen;
std::string hex(const void* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += " " + std::to_string(static_cast<const uint8_t*>(p)[i]);
    return s;
}
void drawPixels(GLsizei w, GLsizei h, GLenum, GLenum, const void* p) {
    g_seen.push_back("DrawPixels " + std::to_string(w) + "x" + std::to_string(h) + hex(p, size_t(w * h * 3)));
}
void separable(GLenum, GLenum, GLsizei w, GLsizei h, GLenum, GLenum, const void* row, const void* column) {
    g_seen.push_back("SeparableFilter2D" + hex(row, size_t(w)) + " |" + hex(column, size_t(h)));
}
void compressedSub(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei size, const void* data) {
    g_seen.push_back("CompressedTexSubImage2D" + hex(data, size_t(size)));
}
void stipple(const GLubyte* mask) { g_seen.push_back("PolygonStipple" + hex(mask, 2)); }
void resetMinmax(GLenum) { g_seen.push_back("ResetMinmax"); }
}  // namespace imgreplay

TEST(DisplayListExecution, ImageCommandsReplayTheStoredImage) {
    ListRig r;
    DispatchTable& t = r->dispatch.dispatchCompat;
    t.slots[glslot::glDrawPixels] = reinterpret_cast<DispatchEntry>(imgreplay::drawPixels);
    t.slots[glslot::glSeparableFilter2D] = reinterpret_cast<DispatchEntry>(imgreplay::separable);
    t.slots[glslot::glCompressedTexSubImage2D] = reinterpret_cast<DispatchEntry>(imgreplay::compressedSub);
    t.slots[glslot::glPolygonStipple] = reinterpret_cast<DispatchEntry>(imgreplay::stipple);
    t.slots[glslot::glResetMinmax] = reinterpret_cast<DispatchEntry>(imgreplay::resetMinmax);
    imgreplay::g_seen.clear();
    r->pixelStore.unpack.alignment = 4;
    std::vector<uint8_t> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
    const uint8_t row[3] = {1, 2, 3}, column[5] = {4, 5, 6, 7, 8};
    const uint8_t block[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    std::vector<uint8_t> mask(128, 0x5A);
    r.open(1);
    glDrawPixels_save_body(r.ctx(), 3, 2, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glSeparableFilter2D_save_body(r.ctx(), GL_SEPARABLE_2D, GL_LUMINANCE, 3, 5, GL_LUMINANCE, GL_UNSIGNED_BYTE, row,
                                  column);
    glCompressedTexSubImage2D_save_body(r.ctx(), GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RED_RGTC1, 8, block);
    glPolygonStipple_save_body(r.ctx(), mask.data());
    glResetMinmax_save_body(r.ctx(), GL_MINMAX);
    r.close();
    // The caller's memory and unpack state change; the list does not.
    std::fill(pixels.begin(), pixels.end(), 0xEE);
    mask.assign(128, 0);
    r->pixelStore.unpack.alignment = 8;
    r->pixelStore.unpack.skipPixels = 1;
    r.call(1);
    EXPECT_EQ(r.error(), kGLNoError);
    EXPECT_EQ(imgreplay::g_seen,
              (std::vector<std::string>{
                  "DrawPixels 3x2 0 1 2 3 4 5 6 7 8 12 13 14 15 16 17 18 19 20", "SeparableFilter2D 1 2 3 | 4 5 6 7 8",
                  "CompressedTexSubImage2D 9 8 7 6 5 4 3 2", "PolygonStipple 90 90", "ResetMinmax"}));
    imgreplay::g_seen.clear();
    r->beginEnd = kBeginEndInside;
    r.call(1);
    r->beginEnd = kBeginEndOutside;
    EXPECT_EQ(r.error(), kGLInvalidOperation);
    EXPECT_EQ(imgreplay::g_seen, std::vector<std::string>{});
}

// Debug output and object labels on a context record of its own: message
// log and callback, controls by table and by id, debug groups, labels on
// each kind of object.
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl/context/name_table.h"
#include "gl/context/debug_output.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/named_object.h"
#include "gl/draw/context_modules.h"
#include "gl/objects/context_modules.h"
#include "gl/shader/context_modules.h"
#include "gl/dri/gl_limits.h"

namespace {

class DebugOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = static_cast<GLContext*>(calloc(1, sizeof(GLContext)));
        limitsFillDefaults(&context->limits, kApiCompat);
        debugOutputInitGroups(context);
        context->contextFlags = kCtxFlagDebug;
        context->state.enables.debugOutput = 1;
    }
    void TearDown() override {
        debugOutputFree(context);
        free(context);
    }

    void insert(uint32_t id, uint32_t severity = GL_DEBUG_SEVERITY_HIGH, const char* text = "message",
                uint32_t type = GL_DEBUG_TYPE_MARKER) {
        implDebugMessageInsert(context, GL_DEBUG_SOURCE_APPLICATION, type, id, severity, -1, text);
    }

    // The ids of every logged message, oldest first, walking the links both
    // ways and checking them against the count.
    std::vector<uint32_t> loggedIds() {
        std::vector<uint32_t> ids;
        const DebugLogEntry* previous = nullptr;
        for (const DebugLogEntry* e = context->debug.first; e; e = e->next) {
            EXPECT_EQ(e->prev, previous);
            ids.push_back(e->id);
            previous = e;
        }
        EXPECT_EQ(context->debug.last, previous);
        EXPECT_EQ(size_t(context->debug.count), ids.size());
        return ids;
    }

    GLContext* context = nullptr;
};

// GL_DEBUG_OUTPUT decides, in a debug context and in any other where the
// application turned it on.
TEST_F(DebugOutputTest, OnlyAContextWithOutputEnabledLogs) {
    context->state.enables.debugOutput = 0;
    insert(1);
    context->contextFlags = 0;
    insert(2);
    context->state.enables.debugOutput = 1;
    insert(3);
    context->contextFlags = kCtxFlagDebug;
    insert(4);
    EXPECT_EQ(loggedIds(), (std::vector<uint32_t>{3, 4}));
}

struct Received {
    std::vector<uint32_t> ids;
    std::string lastText;
};

void receive(uint32_t, uint32_t, uint32_t id, uint32_t, int32_t length, const char* text, const void* user) {
    auto* r = static_cast<Received*>(const_cast<void*>(user));
    r->ids.push_back(id);
    r->lastText.assign(text, size_t(length));
}

TEST_F(DebugOutputTest, ACallbackReceivesInsteadOfTheLog) {
    Received r;
    implDebugMessageCallback(context, receive, &r);
    insert(5, GL_DEBUG_SEVERITY_LOW, "hello");
    EXPECT_EQ(r.ids, std::vector<uint32_t>{5});
    EXPECT_EQ(r.lastText, "hello");
    EXPECT_TRUE(loggedIds().empty());
}

TEST_F(DebugOutputTest, DontCareSourceAndTypeMakeTheSeverityDontCareToo) {
    implDebugMessageControl(context, GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_HIGH, 0, nullptr, false);
    for (uint32_t severity :
         {GL_DEBUG_SEVERITY_HIGH, GL_DEBUG_SEVERITY_MEDIUM, GL_DEBUG_SEVERITY_LOW, GL_DEBUG_SEVERITY_NOTIFICATION})
        EXPECT_FALSE(debugMessageEnabled(context, GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1, severity));
    // With a named source only that source's chosen severity changes.
    implDebugMessageControl(context, GL_DEBUG_SOURCE_API, GL_DONT_CARE, GL_DEBUG_SEVERITY_LOW, 0, nullptr, true);
    EXPECT_TRUE(debugMessageEnabled(context, GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW));
    EXPECT_FALSE(debugMessageEnabled(context, GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_HIGH));
    EXPECT_FALSE(debugMessageEnabled(context, GL_DEBUG_SOURCE_OTHER, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW));
}

TEST_F(DebugOutputTest, TheIdOrClassSettingMadeLastDecides) {
    const uint32_t seven = 7;
    implDebugMessageControl(context, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, GL_DONT_CARE, 1, &seven, false);
    insert(7);
    insert(8);
    EXPECT_EQ(loggedIds(), std::vector<uint32_t>{8});
    // The setting made last decides: the class turned off, then the id on,
    // lets the id's messages through and no other of the class.
    implDebugMessageControl(context, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, GL_DONT_CARE, 0, nullptr,
                            false);
    implDebugMessageControl(context, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, GL_DONT_CARE, 1, &seven, true);
    insert(7);
    insert(9);
    EXPECT_EQ(loggedIds(), (std::vector<uint32_t>{8, 7}));
    // The second request updated the node instead of adding one.
    ASSERT_NE(context->debug.current->idControls, nullptr);
    EXPECT_EQ(context->debug.current->idControls->next, nullptr);
    // A later control of the id's class overrides the id's own setting, for
    // the severities it names.
    implDebugMessageControl(context, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_LOW, 0,
                            nullptr, false);
    EXPECT_FALSE(
        debugMessageEnabled(context, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 7, GL_DEBUG_SEVERITY_LOW));
    EXPECT_TRUE(
        debugMessageEnabled(context, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 7, GL_DEBUG_SEVERITY_HIGH));
}

TEST_F(DebugOutputTest, ReadingTheLogStopsAtAMessageThatDoesNotFit) {
    insert(1, GL_DEBUG_SEVERITY_HIGH, "abc");
    insert(2, GL_DEBUG_SEVERITY_HIGH, "de");
    uint32_t sources[2], types[2], ids[2], severities[2];
    int32_t lengths[2];
    char buffer[16];
    // One byte short of the first message and its terminator: nothing is
    // taken.
    EXPECT_EQ(implGetDebugMessageLog(context, 2, 3, sources, types, ids, severities, lengths, buffer), 0u);
    EXPECT_EQ(loggedIds(), (std::vector<uint32_t>{1, 2}));
    // Exactly the size GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH reports: the
    // first message, and the second stays.
    EXPECT_EQ(implGetDebugMessageLog(context, 2, 4, sources, types, ids, severities, lengths, buffer), 1u);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(lengths[0], 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(loggedIds(), (std::vector<uint32_t>{2}));
    insert(1, GL_DEBUG_SEVERITY_HIGH, "abc");
    EXPECT_EQ(implGetDebugMessageLog(context, 2, 16, sources, types, ids, severities, lengths, buffer), 2u);
    EXPECT_EQ(ids[0], 2u);
    EXPECT_EQ(lengths[1], 4);
    EXPECT_STREQ(buffer, "de");
    EXPECT_STREQ(buffer + 3, "abc");
    EXPECT_TRUE(loggedIds().empty());
    // Any array may be null: the text alone is read.
    insert(4, GL_DEBUG_SEVERITY_HIGH, "fg");
    EXPECT_EQ(implGetDebugMessageLog(context, 1, 16, nullptr, nullptr, nullptr, nullptr, nullptr, buffer), 1u);
    EXPECT_STREQ(buffer, "fg");
    EXPECT_TRUE(loggedIds().empty());
    // Without output arrays the messages are only removed and counted.
    insert(3);
    EXPECT_EQ(implGetDebugMessageLog(context, 5, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1u);
    EXPECT_TRUE(loggedIds().empty());
}

TEST_F(DebugOutputTest, AFullLogDropsNewMessages) {
    for (uint32_t id = 0; id < context->limits.maxDebugLoggedMessages + 5; ++id) insert(id);
    EXPECT_EQ(uint32_t(context->debug.count), context->limits.maxDebugLoggedMessages);
    EXPECT_EQ(context->debug.last->id, context->limits.maxDebugLoggedMessages - 1);
}

TEST_F(DebugOutputTest, PushesStopOneBelowTheMaximumDepth) {
    for (int i = 0; i < 70; ++i) implPushDebugGroup(context, GL_DEBUG_SOURCE_APPLICATION, uint32_t(i), 1, "g");
    EXPECT_EQ(context->debug.depth, 63);
    for (int i = 0; i < 63; ++i) implPopDebugGroup(context);
    EXPECT_EQ(context->debug.depth, 0);
    EXPECT_EQ(context->debug.current, &context->debug.bottom);
    EXPECT_EQ(context->pendingError, kGLNoError);
    implPopDebugGroup(context);
    EXPECT_EQ(context->pendingError, kGLStackUnderflow);
}

TEST_F(DebugOutputTest, PushAndPopMessagesFollowTheirGroupsControls) {
    Received r;
    implDebugMessageCallback(context, receive, &r);
    implPushDebugGroup(context, GL_DEBUG_SOURCE_APPLICATION, 1, 5, "outer");
    // The new group inherits the controls; disabling push messages there
    // silences the next push, and pop messages are filtered by the parent.
    implDebugMessageControl(context, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr,
                            false);
    implDebugMessageControl(context, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_POP_GROUP, GL_DONT_CARE, 0, nullptr,
                            false);
    implPushDebugGroup(context, GL_DEBUG_SOURCE_APPLICATION, 2, 5, "inner");
    implPopDebugGroup(context);  // filtered by "outer", which disables pops
    implPopDebugGroup(context);  // filtered by the bottom group: delivered
    EXPECT_EQ(r.ids, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(r.lastText, "outer");
}

// Popping a group keeps the messages logged inside it (they are the
// application's until it reads them); the log's head, tail, links and count
// stay right, so it can be read and refilled afterwards.
TEST_F(DebugOutputTest, PoppingAGroupKeepsItsMessagesLogged) {
    implDebugMessageControl(context, GL_DONT_CARE, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr, false);
    implDebugMessageControl(context, GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP, GL_DONT_CARE, 0, nullptr, false);
    insert(1);
    implPushDebugGroup(context, GL_DEBUG_SOURCE_APPLICATION, 9, 1, "g");
    insert(2);
    insert(3);
    implPopDebugGroup(context);
    EXPECT_EQ(loggedIds(), (std::vector<uint32_t>{1, 2, 3}));
    uint32_t sources[3], types[3], ids[3], severities[3];
    int32_t lengths[3];
    char buffer[64];
    EXPECT_EQ(implGetDebugMessageLog(context, 3, 64, sources, types, ids, severities, lengths, buffer), 3u);
    EXPECT_EQ(context->debug.first, nullptr);
    implPushDebugGroup(context, GL_DEBUG_SOURCE_APPLICATION, 9, 1, "g");
    insert(4);
    implPopDebugGroup(context);
    insert(5);
    EXPECT_EQ(loggedIds(), (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(implGetDebugMessageLog(context, 1, 64, sources, types, ids, severities, lengths, buffer), 1u);
    EXPECT_EQ(ids[0], 4u);
    EXPECT_EQ(loggedIds(), std::vector<uint32_t>{5});
}

// A pop at the bottom group reports GL_STACK_UNDERFLOW and changes nothing:
// the messages logged there stay, each with its text, and no pop message is
// emitted; the error's own message follows them.
TEST_F(DebugOutputTest, APopAtTheBottomKeepsTheLog) {
    insert(1, GL_DEBUG_SEVERITY_HIGH, "one");
    insert(2, GL_DEBUG_SEVERITY_LOW, "two");
    insert(3, GL_DEBUG_SEVERITY_MEDIUM, "three");
    implPopDebugGroup(context);
    EXPECT_EQ(context->pendingError, kGLStackUnderflow);
    EXPECT_EQ(context->debug.depth, 0);
    EXPECT_EQ(context->debug.current, &context->debug.bottom);
    ASSERT_EQ(loggedIds(), (std::vector<uint32_t>{1, 2, 3, kGLStackUnderflow}));
    EXPECT_EQ(context->debug.last->source, uint32_t(GL_DEBUG_SOURCE_API));
    EXPECT_EQ(context->debug.last->type, uint32_t(GL_DEBUG_TYPE_ERROR));
    const char* texts[] = {"one", "two", "three"};
    const uint32_t severities[] = {GL_DEBUG_SEVERITY_HIGH, GL_DEBUG_SEVERITY_LOW, GL_DEBUG_SEVERITY_MEDIUM};
    int i = 0;
    for (const DebugLogEntry* e = context->debug.first; e != context->debug.last; e = e->next, ++i) {
        EXPECT_STREQ(e->text, texts[i]);
        EXPECT_EQ(e->length, int32_t(strlen(texts[i])));
        EXPECT_EQ(e->severity, severities[i]);
        EXPECT_EQ(e->depth, 0);
    }
}

TEST_F(DebugOutputTest, ValidatorsAcceptTheTableValuesAndDontCare) {
    EXPECT_TRUE(debugIsValidSource(GL_DEBUG_SOURCE_OTHER));
    EXPECT_TRUE(debugIsValidSource(GL_DONT_CARE));
    EXPECT_FALSE(debugIsValidSource(GL_DEBUG_TYPE_ERROR));
    EXPECT_TRUE(debugIsValidType(GL_DEBUG_TYPE_POP_GROUP));
    EXPECT_FALSE(debugIsValidType(GL_DEBUG_SEVERITY_LOW));
    EXPECT_TRUE(debugIsValidSeverity(GL_DEBUG_SEVERITY_NOTIFICATION));
    EXPECT_FALSE(debugIsValidSeverity(0));
    EXPECT_TRUE(debugMessageLengthValid(context, 255, "x"));
    EXPECT_FALSE(debugMessageLengthValid(context, 256, "x"));
    const std::string longText(256, 'a');
    EXPECT_FALSE(debugLabelLengthValid(context, -1, longText.c_str()));
    EXPECT_TRUE(debugLabelLengthValid(context, -1, "short"));
}

// Each kind of labelled object, found through its own name table.
class LabelTest : public DebugOutputTest {
protected:
    void SetUp() override {
        DebugOutputTest::SetUp();
        context->api = kApiCompat;
        initBufferObjectState(context);
        initProgramState(context);
        initQueryState(context);
        initProgramPipelineState(context);
        initSamplerNameTable(context);
        initTextureState(context);
        vaoInitContext(context);
        initTransformFeedbackNameTable(context);
        initFramebufferState(context);
        extSetEnabled(&context->extensions, "GL_ARB_vertex_array_object", true);
    }
    void TearDown() override {
        freeBufferObjectState(context);
        freeProgramState(context);
        freeQueryState(context);
        freeProgramPipelineState(context);
        freeSamplerNameTable(context);
        freeTextureState(context);
        vaoFreeContext(context);
        freeTransformFeedbackState(context);
        freeFramebufferState(context);
        DebugOutputTest::TearDown();
    }

    uint32_t makeObject(NameTable* table) {
        const uint32_t name = nameTableGen(context, table, 1);
        // Zeroed room for the largest record of any kind: each kind's free
        // callback reads its own record behind the head.
        auto* object = static_cast<NamedObject*>(calloc(1, 4096));
        object->name = name;
        EXPECT_TRUE(nameTableStore(context, table, name, object));
        return name;
    }
};

TEST_F(LabelTest, EveryKindKeepsItsLabel) {
    struct Kind {
        uint32_t identifier;
        NameTable* table;
    } kinds[] = {
        {GL_BUFFER, context->names.buffers},
        {GL_SHADER, context->names.shaderPrograms},
        {GL_PROGRAM, context->names.shaderPrograms},
        {GL_QUERY, context->names.queries},
        {GL_PROGRAM_PIPELINE, context->names.pipelines},
        {GL_SAMPLER, context->names.samplers},
        {GL_TEXTURE, context->names.textures},
        {GL_VERTEX_ARRAY, context->names.vertexArrays},
        {GL_TRANSFORM_FEEDBACK, context->names.transformFeedbacks},
        {GL_FRAMEBUFFER, context->names.framebuffers},
        {GL_RENDERBUFFER, context->names.renderbuffers},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.identifier);
        ASSERT_NE(kind.table, nullptr);
        const uint32_t name = makeObject(kind.table);
        implObjectLabel(context, kind.identifier, name, -1, "my label");
        EXPECT_EQ(context->pendingError, kGLNoError);
        ObjectLabel* record = debugLookupLabeledObject(context, kind.identifier, name);
        ASSERT_NE(record, nullptr);
        char out[32];
        int32_t length = -1;
        implGetObjectLabel(context, kind.identifier, name, 32, &length, out, record);
        EXPECT_EQ(length, 8);
        EXPECT_STREQ(out, "my label");
        // A name without an object.
        implObjectLabel(context, kind.identifier, name + 100, -1, "x");
        EXPECT_EQ(glTakeError(context), kGLInvalidValue);
    }
    implObjectLabel(context, GL_DEBUG_SOURCE_API, 1, -1, "x");
    EXPECT_EQ(glTakeError(context), kGLInvalidEnum);
}

TEST_F(LabelTest, VertexArraysTakeNoLabelWithoutTheirExtension) {
    const uint32_t name = makeObject(context->names.vertexArrays);
    extSetEnabled(&context->extensions, "GL_ARB_vertex_array_object", false);
    implObjectLabel(context, GL_VERTEX_ARRAY, name, -1, "ignored");
    EXPECT_EQ(context->pendingError, kGLNoError);
    EXPECT_EQ(debugLookupLabeledObject(context, GL_VERTEX_ARRAY, name)->text, nullptr);
}

TEST_F(LabelTest, ReadingALabelFollowsTheBufferSize) {
    const uint32_t name = makeObject(context->names.buffers);
    implObjectLabel(context, GL_BUFFER, name, 5, "label text");  // the first five characters
    ObjectLabel* record = debugLookupLabeledObject(context, GL_BUFFER, name);
    struct Case {
        int32_t bufSize;
        int32_t length;
        const char* text;
    } cases[] = {{0, 5, nullptr}, {3, 2, "la"}, {6, 5, "label"}, {64, 5, "label"}};
    for (const Case& c : cases) {
        char out[64] = "untouched";
        int32_t length = -1;
        implGetObjectLabel(context, GL_BUFFER, name, c.bufSize, &length, out, record);
        EXPECT_EQ(length, c.length) << c.bufSize;
        EXPECT_STREQ(out, c.text ? c.text : "untouched") << c.bufSize;
    }
    // Same size again reuses the buffer; no label clears it.
    char* before = record->text;
    implObjectLabel(context, GL_BUFFER, name, -1, "other");
    EXPECT_EQ(record->text, before);
    EXPECT_STREQ(record->text, "other");
    implObjectLabel(context, GL_BUFFER, name, 0, nullptr);
    EXPECT_EQ(record->text, nullptr);
    EXPECT_EQ(record->size, 0u);
    char out[8] = "x";
    int32_t length = -1;
    implGetObjectLabel(context, GL_BUFFER, name, 8, &length, out, record);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(out, "");
}

TEST_F(LabelTest, TheExtensionTypesMapOntoTheIdentifiers) {
    const uint32_t buffer = makeObject(context->names.buffers);
    implLabelObject(context, 0x9151 /* GL_BUFFER_OBJECT_EXT */, buffer, 0, "ext");
    EXPECT_EQ(context->pendingError, kGLNoError);
    EXPECT_STREQ(debugLookupLabeledObject(context, GL_BUFFER, buffer)->text, "ext");
    const uint32_t texture = makeObject(context->names.textures);
    implLabelObject(context, GL_TEXTURE, texture, 3, "texture");
    EXPECT_STREQ(debugLookupLabeledObject(context, GL_TEXTURE, texture)->text, "tex");
    implLabelObject(context, GL_SAMPLER, 1, 0, "no");
    EXPECT_EQ(glTakeError(context), kGLInvalidEnum);
}

TEST_F(DebugOutputTest, SyncObjectsTakePointerLabels) {
    ObjectLabel sync{};
    implObjectPtrLabel(context, &sync, -1, "fence", &sync);
    char out[4];
    int32_t length = 0;
    implGetObjectPtrLabel(context, &sync, 4, &length, out, &sync);
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(out, "fen");
    implObjectPtrLabel(context, &sync, 0, nullptr, &sync);
    EXPECT_EQ(sync.text, nullptr);
}

}  // namespace

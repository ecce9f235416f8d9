// The debug-output and object-label commands as an application calls them:
// by name through EGL, on debug contexts of the simulated machine.
#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/named_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

const dritest::EglApi kDebugCore{
    "GL 4.5 core, debug",
    EGL_OPENGL_API,
    {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR}};
const dritest::EglApi kDebugCompat{"compatibility, debug",
                                   EGL_OPENGL_API,
                                   {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                    EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR}};
const dritest::EglApi kDebugEs32{"GL ES 3.2, debug",
                                 EGL_OPENGL_ES_API,
                                 {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_CONTEXT_FLAGS_KHR,
                                  EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR}};

// The commands, by name.
struct Gl {
    PFNGLGETERRORPROC getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    PFNGLDEBUGMESSAGEINSERTPROC insert = glProcOf<PFNGLDEBUGMESSAGEINSERTPROC>("glDebugMessageInsert");
    PFNGLDEBUGMESSAGECONTROLPROC control = glProcOf<PFNGLDEBUGMESSAGECONTROLPROC>("glDebugMessageControl");
    PFNGLDEBUGMESSAGECALLBACKPROC callback = glProcOf<PFNGLDEBUGMESSAGECALLBACKPROC>("glDebugMessageCallback");
    PFNGLGETDEBUGMESSAGELOGPROC log = glProcOf<PFNGLGETDEBUGMESSAGELOGPROC>("glGetDebugMessageLog");
    PFNGLPUSHDEBUGGROUPPROC push = glProcOf<PFNGLPUSHDEBUGGROUPPROC>("glPushDebugGroup");
    PFNGLPOPDEBUGGROUPPROC pop = glProcOf<PFNGLPOPDEBUGGROUPPROC>("glPopDebugGroup");
    PFNGLOBJECTLABELPROC label = glProcOf<PFNGLOBJECTLABELPROC>("glObjectLabel");
    PFNGLGETOBJECTLABELPROC getLabel = glProcOf<PFNGLGETOBJECTLABELPROC>("glGetObjectLabel");
    PFNGLOBJECTPTRLABELPROC ptrLabel = glProcOf<PFNGLOBJECTPTRLABELPROC>("glObjectPtrLabel");
    PFNGLGETOBJECTPTRLABELPROC getPtrLabel = glProcOf<PFNGLGETOBJECTPTRLABELPROC>("glGetObjectPtrLabel");
    bool complete() const {
        return getError && insert && control && callback && log && push && pop && label && getLabel && ptrLabel &&
               getPtrLabel;
    }
};

// One logged message as glGetDebugMessageLog hands it out.
struct Message {
    GLenum source, type;
    GLuint id;
    GLenum severity;
    std::string text;
    bool operator==(const Message& o) const {
        return source == o.source && type == o.type && id == o.id && severity == o.severity && text == o.text;
    }
};

void PrintTo(const Message& m, std::ostream* os) { *os << m.id << ":" << m.text; }

class DebugEntries : public dritest::EglSessionTest {
protected:
    // Makes a debug context of the API current; its record.
    GLContext* current(const dritest::EglApi& api) {
        if (!session->makeCurrent(api)) return nullptr;
        GLContext* context = EglSession::current();
        return context && (context->contextFlags & kCtxFlagDebug) ? context : nullptr;
    }

    // Takes every logged message.
    std::vector<Message> drain() {
        std::vector<Message> out;
        for (;;) {
            GLenum sources[4], types[4], severities[4];
            GLuint ids[4];
            GLsizei lengths[4];
            char text[1024];
            const GLuint n = gl.log(4, sizeof text, sources, types, ids, severities, lengths, text);
            const char* p = text;
            for (GLuint i = 0; i < n; ++i) {
                std::string message(p, size_t(lengths[i] - 1));
                // An error's message begins with the error's name: the rest
                // is the driver's wording.
                if (sources[i] == GL_DEBUG_SOURCE_API && types[i] == GL_DEBUG_TYPE_ERROR)
                    message = message.substr(0, message.find(':'));
                out.push_back({sources[i], types[i], ids[i], severities[i], message});
                p += lengths[i];
            }
            if (n == 0) return out;
        }
    }

    void insertApp(GLuint id, const char* text, GLenum type = GL_DEBUG_TYPE_MARKER,
                   GLenum severity = GL_DEBUG_SEVERITY_HIGH) {
        gl.insert(GL_DEBUG_SOURCE_APPLICATION, type, id, severity, -1, text);
    }

    Gl gl;
};

Message app(GLuint id, const char* text, GLenum type = GL_DEBUG_TYPE_MARKER, GLenum severity = GL_DEBUG_SEVERITY_HIGH) {
    return {GL_DEBUG_SOURCE_APPLICATION, type, id, severity, text};
}

// The message of a GL error the driver recorded.
Message apiError(GLenum code, const char* name) {
    return {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, code, GL_DEBUG_SEVERITY_HIGH, name};
}

// Inserted messages reach the log, in order; a pop at the bottom records
// GL_STACK_UNDERFLOW and loses none of them; groups log their push and pop
// messages, and the messages of a group stay logged after its pop.
TEST_F(DebugEntries, MessagesAndGroupsThroughTheLog) {
    ASSERT_TRUE(gl.complete());
    for (const dritest::EglApi* api : {&kDebugCore, &kDebugCompat, &kDebugEs32}) {
        SCOPED_TRACE(api->what);
        ASSERT_NE(current(*api), nullptr);
        insertApp(1, "first");
        insertApp(2, "second", GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW);
        gl.insert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PERFORMANCE, 3, GL_DEBUG_SEVERITY_MEDIUM, 5, "third!!");
        gl.pop();
        EXPECT_EQ(gl.getError(), GLenum(GL_STACK_UNDERFLOW));
        EXPECT_EQ(drain(),
                  (std::vector<Message>{
                      app(1, "first"),
                      app(2, "second", GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW),
                      {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PERFORMANCE, 3, GL_DEBUG_SEVERITY_MEDIUM, "third"},
                      apiError(GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"),
                  }));

        insertApp(10, "before");
        gl.push(GL_DEBUG_SOURCE_APPLICATION, 20, -1, "group");
        insertApp(11, "inside");
        gl.pop();
        insertApp(12, "after");
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        // A pop leaves the group's messages in the log: the push message,
        // the one inserted inside, then the pop message.
        EXPECT_EQ(drain(), (std::vector<Message>{
                               app(10, "before"),
                               app(20, "group", GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION),
                               app(11, "inside"),
                               app(20, "group", GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION),
                               app(12, "after"),
                           }));
    }
}

// Every GL error is reported to the debug output while GL_DEBUG_OUTPUT is
// on, the ones after a pending error too; switched off, errors reach only
// the flag.
TEST_F(DebugEntries, ErrorsAreLoggedWhileDebugOutputIsOn) {
    using Enable = void (*)(GLenum);
    const auto enable = glProcOf<Enable>("glEnable");
    const auto disable = glProcOf<Enable>("glDisable");
    ASSERT_TRUE(enable && disable);
    for (const dritest::EglApi* api : {&kDebugCore, &kDebugEs32}) {
        SCOPED_TRACE(api->what);
        ASSERT_NE(current(*api), nullptr);
        gl.pop();
        enable(0x1234);
        EXPECT_EQ(gl.getError(), GLenum(GL_STACK_UNDERFLOW));
        EXPECT_EQ(drain(), (std::vector<Message>{apiError(GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"),
                                                 apiError(GL_INVALID_ENUM, "GL_INVALID_ENUM")}));
        disable(GL_DEBUG_OUTPUT);
        gl.pop();
        EXPECT_EQ(gl.getError(), GLenum(GL_STACK_UNDERFLOW));
        EXPECT_TRUE(drain().empty());
        enable(GL_DEBUG_OUTPUT);
    }
}

// Display lists take labels in a compatibility context, a list made by
// glGenLists before anything is compiled into it too; a deleted list's
// label goes with it, so a name handed out again starts without one. Core
// and GL ES contexts know no GL_DISPLAY_LIST.
TEST_F(DebugEntries, DisplayListsTakeLabelsInCompatibilityContexts) {
    constexpr GLenum kDisplayList = 0x82E7;
    using GenLists = GLuint (*)(GLsizei);
    using DeleteLists = void (*)(GLuint, GLsizei);
    ASSERT_NE(current(kDebugCompat), nullptr);
    const auto genLists = glProcOf<GenLists>("glGenLists");
    const auto deleteLists = glProcOf<DeleteLists>("glDeleteLists");
    ASSERT_TRUE(genLists && deleteLists);
    const GLuint list = genLists(2);
    ASSERT_NE(list, 0u);
    gl.label(kDisplayList, list + 1, -1, "second list");
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    char text[32] = {};
    GLsizei length = -1;
    gl.getLabel(kDisplayList, list + 1, sizeof text, &length, text);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_STREQ(text, "second list");
    EXPECT_EQ(length, 11);
    gl.getLabel(kDisplayList, list, sizeof text, &length, text);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(text, "");
    gl.label(kDisplayList, list + 2, -1, "no list");
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
    deleteLists(list, 2);
    gl.getLabel(kDisplayList, list + 1, sizeof text, &length, text);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
    const GLuint again = genLists(2);
    ASSERT_EQ(again, list);
    length = -1;
    gl.getLabel(kDisplayList, again + 1, sizeof text, &length, text);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(length, 0);
    drain();
    for (const dritest::EglApi* api : {&kDebugCore, &kDebugEs32}) {
        SCOPED_TRACE(api->what);
        ASSERT_NE(current(*api), nullptr);
        gl.label(kDisplayList, 1, -1, "list");
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
        drain();
    }
}

// Message control by source, type and severity, and by a list of ids; the
// combinations the entry refuses change nothing.
TEST_F(DebugEntries, MessageControl) {
    ASSERT_NE(current(kDebugCore), nullptr);
    gl.control(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    gl.control(GL_DEBUG_SOURCE_APPLICATION, GL_DONT_CARE, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
    const GLuint ids[] = {7, 8};
    gl.control(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_MARKER, GL_DONT_CARE, 2, ids, GL_FALSE);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    insertApp(1, "other", GL_DEBUG_TYPE_OTHER);                        // type off
    insertApp(2, "marker");                                            // passes
    insertApp(3, "low", GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_LOW);  // severity off
    gl.insert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_MARKER, 7, GL_DEBUG_SEVERITY_HIGH, -1, "id 7");  // id off
    gl.insert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_MARKER, 9, GL_DEBUG_SEVERITY_HIGH, -1, "id 9");  // passes
    insertApp(7, "app 7");  // the id list names third-party markers only
    EXPECT_EQ(drain(), (std::vector<Message>{
                           app(2, "marker"),
                           {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_MARKER, 9, GL_DEBUG_SEVERITY_HIGH, "id 9"},
                           app(7, "app 7")}));

    const struct {
        GLenum source, type, severity;
        GLsizei count;
        GLenum error;
    } refused[] = {
        {GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, GL_DONT_CARE, 0, GL_INVALID_ENUM},  // not a source
        {GL_DONT_CARE, GL_DEBUG_SOURCE_API, GL_DONT_CARE, 0, GL_INVALID_ENUM},  // not a type
        {GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, 0, GL_INVALID_ENUM},  // not a severity
        {GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, -1, GL_INVALID_VALUE},
        {GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 1, GL_INVALID_OPERATION},
        {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_HIGH, 1, GL_INVALID_OPERATION},
    };
    for (const auto& r : refused) {
        // Each would turn every message off.
        gl.control(r.source, r.type, r.severity, r.count, ids, GL_FALSE);
        EXPECT_EQ(gl.getError(), r.error) << std::hex << r.source << " " << r.type << " " << r.severity;
    }
    gl.control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, ids, GL_TRUE);  // count 0 is accepted
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    insertApp(4, "on");
    // Each refusal logged its error.
    const Message badEnum = apiError(GL_INVALID_ENUM, "GL_INVALID_ENUM");
    const Message badOperation = apiError(GL_INVALID_OPERATION, "GL_INVALID_OPERATION");
    EXPECT_EQ(drain(), (std::vector<Message>{badEnum, badEnum, badEnum, apiError(GL_INVALID_VALUE, "GL_INVALID_VALUE"),
                                             badOperation, badOperation, app(4, "on")}));
    // Turned off like any other class, errors go on reaching the flag only.
    gl.control(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    gl.control(GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
    EXPECT_TRUE(drain().empty());
}

struct Received {
    std::vector<Message> messages;
    const void* user = nullptr;
};

void receive(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* text,
             const void* user) {
    auto* r = static_cast<Received*>(const_cast<void*>(user));
    r->messages.push_back({source, type, id, severity, std::string(text, size_t(length))});
    r->user = user;
}

// With a callback, messages go to it rather than to the log.
TEST_F(DebugEntries, TheCallbackReceivesWhatTheLogWould) {
    ASSERT_NE(current(kDebugEs32), nullptr);
    Received r;
    gl.callback(receive, &r);
    insertApp(1, "one");
    gl.push(GL_DEBUG_SOURCE_THIRD_PARTY, 2, 3, "grpxx");
    gl.pop();
    EXPECT_EQ(r.messages,
              (std::vector<Message>{
                  app(1, "one"),
                  {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PUSH_GROUP, 2, GL_DEBUG_SEVERITY_NOTIFICATION, "grp"},
                  {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_POP_GROUP, 2, GL_DEBUG_SEVERITY_NOTIFICATION, "grp"},
              }));
    EXPECT_EQ(r.user, &r);
    gl.callback(nullptr, nullptr);
    insertApp(5, "logged");
    EXPECT_EQ(drain(), (std::vector<Message>{app(5, "logged")}));
}

// Bad enums, lengths and stack depths give the errors the commands name,
// and a refused call emits nothing.
TEST_F(DebugEntries, RefusedInsertsAndPushes) {
    GLContext* context = current(kDebugCore);
    ASSERT_NE(context, nullptr);
    const uint32_t maxLength = context->limits.maxDebugMessageLength;
    const std::string atMax(maxLength, 'm'), belowMax(maxLength - 1, 'm');
    gl.insert(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH, -1, "api");
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
    gl.insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_SOURCE_API, 1, GL_DEBUG_SEVERITY_HIGH, -1, "type");
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
    gl.insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_TYPE_ERROR, -1, "severity");
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
    gl.insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_HIGH, -1, atMax.c_str());
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
    gl.insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_HIGH, GLsizei(maxLength),
              atMax.c_str());
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
    // A refused insert logs nothing of its own: only the error it records.
    const Message badEnum = apiError(GL_INVALID_ENUM, "GL_INVALID_ENUM");
    const Message badValue = apiError(GL_INVALID_VALUE, "GL_INVALID_VALUE");
    EXPECT_EQ(drain(), (std::vector<Message>{badEnum, badEnum, badEnum, badValue, badValue}));
    gl.insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_HIGH, -1, belowMax.c_str());
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(drain(), (std::vector<Message>{app(1, belowMax.c_str())}));

    char text[8];
    GLenum sources[1], types[1], severities[1];
    GLuint ids[1];
    GLsizei lengths[1];
    EXPECT_EQ(gl.log(1, -1, sources, types, ids, severities, lengths, text), 0u);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));

    gl.push(GL_DEBUG_SOURCE_API, 1, -1, "api");
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
    gl.push(GL_DEBUG_SOURCE_APPLICATION, 1, -1, atMax.c_str());
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(context->debug.depth, 0);
    const int pushes = int(context->limits.maxDebugGroupStackDepth) - 1;
    for (int i = 0; i < pushes; ++i) gl.push(GL_DEBUG_SOURCE_APPLICATION, GLuint(i), 1, "g");
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    gl.push(GL_DEBUG_SOURCE_APPLICATION, 99, 1, "g");
    EXPECT_EQ(gl.getError(), GLenum(GL_STACK_OVERFLOW));
    EXPECT_EQ(context->debug.depth, pushes);
    for (int i = 0; i < pushes; ++i) gl.pop();
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    gl.pop();
    EXPECT_EQ(gl.getError(), GLenum(GL_STACK_UNDERFLOW));
}

// An object of a kind whose creating command is not written in every set
// yet, stored in its table as that command will store it: zeros after the
// named head, room for the largest record a table's free callback reads
// (a zero kind word in the shader/program table reads as a bare shader).
GLuint plant(GLContext* context, NameTable* table, GLuint name) {
    auto* object = static_cast<NamedObject*>(calloc(1, 4096));
    object->name = name;
    if (!nameTableStore(context, table, name, object) || !nameTableMarkUsed(context, table, name)) {
        free(object);
        return 0;
    }
    return name;
}

// Labels round-trip with their lengths on buffers, programs, shaders and a
// sync object; what the commands refuse.
TEST_F(DebugEntries, LabelsRoundTrip) {
    for (const dritest::EglApi* api : {&kDebugCore, &kDebugEs32}) {
        SCOPED_TRACE(api->what);
        GLContext* context = current(*api);
        ASSERT_NE(context, nullptr);
        GLuint buffer = 0;
        implCreateBuffers(context, 1, &buffer);
        ASSERT_NE(buffer, 0u);
        const GLuint program = plant(context, context->names.shaderPrograms, 5);
        const GLuint shader = plant(context, context->names.shaderPrograms, 6);
        const GLuint syncName = plant(context, context->names.syncs, 3);
        ASSERT_TRUE(program && shader && syncName);
        const void* sync = reinterpret_cast<const void*>(uintptr_t(syncName));

        const struct {
            GLenum identifier;
            GLuint name;
            const char* label;
            GLsizei length;  // as passed
            const char* stored;
        } labels[] = {
            {GL_BUFFER, buffer, "vertex data", -1, "vertex data"},
            {GL_PROGRAM, program, "lighting pass", 8, "lighting"},
            {GL_SHADER, shader, "", 0, ""},
        };
        for (const auto& l : labels) {
            gl.label(l.identifier, l.name, l.length, l.label);
            EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR)) << l.label;
            char out[64];
            memset(out, 'x', sizeof out);
            GLsizei length = -7;
            gl.getLabel(l.identifier, l.name, sizeof out, &length, out);
            EXPECT_EQ(std::string(out), l.stored);
            EXPECT_EQ(length, GLsizei(strlen(l.stored)));
            // A buffer of 4 takes three characters and the terminator;
            // without a buffer only the length comes back.
            gl.getLabel(l.identifier, l.name, 4, &length, out);
            EXPECT_EQ(std::string(out), std::string(l.stored).substr(0, 3));
            gl.getLabel(l.identifier, l.name, 0, &length, nullptr);
            EXPECT_EQ(length, GLsizei(strlen(l.stored)));
        }
        gl.ptrLabel(sync, -1, "fence");
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        char out[16];
        GLsizei length = 0;
        gl.getPtrLabel(sync, sizeof out, &length, out);
        EXPECT_EQ(std::string(out), "fence");
        EXPECT_EQ(length, 5);
        // No label text removes the label.
        gl.label(GL_BUFFER, buffer, -1, nullptr);
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        gl.getLabel(GL_BUFFER, buffer, sizeof out, &length, out);
        EXPECT_EQ(std::string(out), "");
        EXPECT_EQ(length, 0);

        const std::string atMax(context->limits.maxLabelLength, 'l');
        const std::string belowMax(context->limits.maxLabelLength - 1, 'l');
        gl.label(GL_BUFFER, buffer, -1, belowMax.c_str());
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        gl.label(GL_BUFFER, buffer, -1, atMax.c_str());
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
        gl.label(GL_BUFFER, buffer, GLsizei(atMax.size()), atMax.c_str());
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
        char big[512];
        gl.getLabel(GL_BUFFER, buffer, sizeof big, &length, big);
        EXPECT_EQ(std::string(big), belowMax) << "a refused label keeps the stored one";

        gl.label(GL_BUFFER, 12345, -1, "never bound");
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
        gl.label(GL_TEXTURE_2D, buffer, -1, "not an identifier");
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
        gl.getLabel(GL_TEXTURE_2D, buffer, sizeof out, &length, out);
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
        gl.getLabel(GL_BUFFER, 12345, sizeof out, &length, out);
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
        gl.getLabel(GL_BUFFER, buffer, -1, &length, out);
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
        gl.getPtrLabel(sync, -1, &length, out);
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
        // A sync marked for deletion and a name without one.
        auto* record = static_cast<NamedObject*>(nameTableObject(context, context->names.syncs, syncName));
        record->flags |= 1;
        gl.ptrLabel(sync, -1, "deleted");
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
        gl.ptrLabel(reinterpret_cast<const void*>(uintptr_t(77)), -1, "none");
        EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
        record->flags &= ~1u;
        gl.getPtrLabel(sync, sizeof out, &length, out);
        EXPECT_EQ(std::string(out), "fence");
    }
}

// A negative length means a NUL-terminated label in every set that labels
// objects, with the checks on and off: glObjectLabel and glObjectPtrLabel in
// the core, compatibility and GL ES 3.2 sets, and the GL ES set's
// glLabelObject, whose entry checks nothing.
TEST_F(DebugEntries, NegativeLengthsMeanNulTerminatedLabels) {
    using LabelObjectProc = void (*)(GLenum, GLuint, GLsizei, const GLchar*);
    constexpr GLenum kBufferObjectExt = 0x9151;
    for (const dritest::EglApi* api : {&kDebugCore, &kDebugCompat, &kDebugEs32}) {
        SCOPED_TRACE(api->what);
        GLContext* context = current(*api);
        ASSERT_NE(context, nullptr);
        const bool es = context->api != kApiCore && context->api != kApiCompat;
        auto labelObject = glProcOf<LabelObjectProc>("glLabelObject");
        ASSERT_NE(labelObject, nullptr);
        GLuint buffer = 0;
        implCreateBuffers(context, 1, &buffer);
        const GLuint syncName = plant(context, context->names.syncs, 3);
        ASSERT_TRUE(buffer && syncName);
        const void* sync = reinterpret_cast<const void*>(uintptr_t(syncName));
        for (uint8_t checks : {1, 0}) {
            SCOPED_TRACE(checks ? "checked" : "unchecked");
            context->validateArguments = checks;
            char out[32];
            GLsizei length = 0;
            for (GLsizei negative : {-1, -1000}) {
                gl.label(GL_BUFFER, buffer, negative, "by name");
                gl.getLabel(GL_BUFFER, buffer, sizeof out, &length, out);
                EXPECT_EQ(std::string(out), "by name");
                gl.ptrLabel(sync, negative, "by pointer");
                gl.getPtrLabel(sync, sizeof out, &length, out);
                EXPECT_EQ(std::string(out), "by pointer");
                if (!es) continue;
                labelObject(kBufferObjectExt, buffer, negative, "by type");
                gl.getLabel(GL_BUFFER, buffer, sizeof out, &length, out);
                EXPECT_EQ(std::string(out), "by type");
                EXPECT_EQ(length, 7);
            }
            context->validateArguments = 1;
            EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        }
    }
}

}  // namespace

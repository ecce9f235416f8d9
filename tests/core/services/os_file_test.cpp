// Files: access types, mapped and unmapped reads and writes, sizes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/services/os.h"
#include "platform/testsupport/test_support.h"

namespace {

using vanta::test::readHostFile;
using vanta::test::TempDir;
using vanta::test::writeHostFile;

struct ScopedUmask {
    mode_t old;
    explicit ScopedUmask(mode_t m) : old(umask(m)) {}
    ~ScopedUmask() { umask(old); }
};

class OsFile : public ::testing::Test {
protected:
    std::string path(const char* name) const { return dir_.file(name); }
    TempDir dir_;
};

TEST_F(OsFile, RefusesNullPathAndUnknownTypes) {
    writeHostFile(path("f"), "data");
    EXPECT_EQ(osOpenFile(nullptr, OS_FILE_READ, 0), nullptr);
    for (uint32_t type : {0u, 6u, 0xFFFFFFFFu}) EXPECT_EQ(osOpenFile(path("f").c_str(), type, 0), nullptr) << type;
    EXPECT_EQ(osiMapOpenAccess(0, 0), -1);
    EXPECT_EQ(osiMapCreateMode(6), -1);
    EXPECT_EQ(osiMapFileMapAccess(9), -1);
    EXPECT_EQ(osiMapViewAccess(1), -1);
}

TEST_F(OsFile, ReadTypeMapsTheWholeFile) {
    writeHostFile(path("f"), "0123456789");
    OsFileRecord* f = osOpenFile(path("f").c_str(), OS_FILE_READ, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->view, nullptr);
    EXPECT_EQ(f->viewLength, 10u);
    EXPECT_EQ(f->accessType, OS_FILE_READ);
    EXPECT_GT(f->descriptor, 0);

    char buf[16] = {};
    EXPECT_EQ(osReadFile(f, 2, 4, buf), 4);
    EXPECT_EQ(std::string(buf, 4), "2345");
    EXPECT_EQ(osReadFile(f, 7, 8, buf), 3);  // only what lies inside the view
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(osReadFile(f, 10, 4, buf), 0);  // at the end
    EXPECT_EQ(osReadFile(f, 11, 4, buf), 0);  // beyond it
    EXPECT_EQ(osGetFileSize(f), 10u);
    // The view is read-only: a write is refused instead of faulting.
    EXPECT_EQ(osWriteFile(f, 0, 2, "xx"), 0u);
    EXPECT_EQ(osCloseFile(f), 1u);
    EXPECT_EQ(readHostFile(path("f")), "0123456789");
}

TEST_F(OsFile, ReadTypeNeedsAFileWithContent) {
    writeHostFile(path("empty"), "");
    EXPECT_EQ(osOpenFile(path("empty").c_str(), OS_FILE_READ, 0), nullptr);
    EXPECT_EQ(osOpenFile(path("missing").c_str(), OS_FILE_READ, 0), nullptr);
    EXPECT_EQ(access(path("missing").c_str(), F_OK), -1) << "a size query creates nothing";
    EXPECT_EQ(osiGetFileSizeEx(path("missing").c_str()), 0u);
    EXPECT_EQ(access(path("missing").c_str(), F_OK), -1);
}

TEST_F(OsFile, ReadViewEndsWithTheFile) {
    writeHostFile(path("f"), "abc");
    OsFileRecord* f = osOpenFile(path("f").c_str(), OS_FILE_READ, 8192);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->viewLength, 3u);
    char buf[16] = {};
    EXPECT_EQ(osReadFile(f, 0, 16, buf), 3);
    osCloseFile(f);
}

TEST_F(OsFile, UnmappedWriteCreatesWithModeAndNeverTruncates) {
    ScopedUmask mask(0);
    OsFileRecord* f = osOpenFile(path("new").c_str(), OS_FILE_WRITE, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->view, nullptr);
    EXPECT_EQ(f->viewLength, 0u);
    EXPECT_EQ(osWriteFile(f, 0, 0, "hello world"), 1u);  // length 0: up to the terminator
    EXPECT_EQ(osWriteFile(f, 6, 5, "WORLD"), 1u);
    osCloseFile(f);
    struct stat st;
    ASSERT_EQ(stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0764u);
    EXPECT_EQ(readHostFile(path("new")), "hello WORLD");

    for (uint32_t type : {OS_FILE_WRITE, OS_FILE_READWRITE, OS_FILE_DUMP}) {
        writeHostFile(path("old"), "ABCDEF");
        f = osOpenFile(path("old").c_str(), type, 0);
        ASSERT_NE(f, nullptr) << type;
        EXPECT_EQ(osWriteFile(f, 0, 2, "xy"), 1u);
        osCloseFile(f);
        EXPECT_EQ(readHostFile(path("old")), "xyCDEF") << type;
    }
}

TEST_F(OsFile, UnmappedReadAtOffsets) {
    writeHostFile(path("f"), "0123456789");
    OsFileRecord* f = osOpenFile(path("f").c_str(), OS_FILE_READWRITE, 0);
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(osReadFile(f, 8, 5, buf), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(osReadFile(f, 10, 5, buf), 0);
    EXPECT_EQ(osReadFile(f, 11, 5, buf), 0);  // the file is shorter than the offset
    osCloseFile(f);
}

TEST_F(OsFile, AppendWritesAtTheEndWhateverTheOffset) {
    writeHostFile(path("log"), "start;");
    OsFileRecord* f = osOpenFile(path("log").c_str(), OS_FILE_APPEND, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(osWriteFile(f, 0, 0, "a;"), 1u);
    EXPECT_EQ(osWriteFile(f, 2, 0, "b;"), 1u);
    osCloseFile(f);
    EXPECT_EQ(readHostFile(path("log")), "start;a;b;");
}

TEST_F(OsFile, MappedWriteStaysInsideTheView) {
    writeHostFile(path("m"), "xy");
    OsFileRecord* f = osOpenFile(path("m").c_str(), OS_FILE_READWRITE, 16);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->view, nullptr);
    EXPECT_EQ(f->viewLength, 16u);
    EXPECT_EQ(osGetFileSize(f), 16u) << "the file grows to the view";
    EXPECT_EQ(osWriteFile(f, 12, 4, "tail"), 1u);
    EXPECT_EQ(osWriteFile(f, 13, 4, "tail"), 0u);
    EXPECT_EQ(osWriteFile(f, 0xFFFFFFFFu, 2, "zz"), 0u);  // offset + length wraps in 32 bits
    char buf[4] = {};
    EXPECT_EQ(osReadFile(f, 12, 4, buf), 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
    EXPECT_EQ(osCloseFile(f), 1u);
    EXPECT_EQ(readHostFile(path("m")), std::string("xy") + std::string(10, '\0') + "tail");
}

TEST_F(OsFile, CloseAcceptsNullAndRecordsWithoutDescriptor) {
    EXPECT_EQ(osCloseFile(nullptr), 0u);
    void* block = nullptr;
    ASSERT_EQ(osAllocMem(sizeof(OsFileRecord), OS_TAG_FILE, &block), 0u);
    EXPECT_EQ(osCloseFile(static_cast<OsFileRecord*>(block)), 0u);
}

TEST_F(OsFile, CreatingTypesDoNotFollowAPlantedLink) {
    TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    for (uint32_t type : {OS_FILE_WRITE, OS_FILE_READWRITE, OS_FILE_APPEND, OS_FILE_DUMP}) {
        for (uint32_t length : {0u, 64u}) {
            writeHostFile(victim, "keep");
            unlink(path("link").c_str());
            ASSERT_EQ(symlink(victim.c_str(), path("link").c_str()), 0);
            EXPECT_EQ(osOpenFile(path("link").c_str(), type, length), nullptr) << type << " " << length;
            EXPECT_EQ(readHostFile(victim), "keep");
        }
    }
}

TEST_F(OsFile, SizesAndExistence) {
    writeHostFile(path("seven"), "1234567");
    EXPECT_EQ(osiGetFileSizeEx(path("seven").c_str()), 7u);
    const int fd = open(path("seven").c_str(), O_RDONLY);
    EXPECT_EQ(osiGetFdFileSize(fd), 7);
    close(fd);
    EXPECT_EQ(osiGetFdFileSize(-1), -1);

    uint32_t exists = 7;
    const std::string narrow = path("seven");
    const std::wstring wide(narrow.begin(), narrow.end());
    EXPECT_EQ(osCheckFileExistence(wide.c_str(), &exists), 0u);
    EXPECT_EQ(exists, 1u);
    EXPECT_EQ(osCheckFileExistence((wide + L"x").c_str(), &exists), 0u);
    EXPECT_EQ(exists, 0u);
    // A path too long for the conversion buffer is not cut to another name.
    const std::wstring longPath = wide + L"/" + std::wstring(600, L'a');
    EXPECT_EQ(osCheckFileExistence(longPath.c_str(), &exists), 0u);
    EXPECT_EQ(exists, 0u);

    EXPECT_EQ(osDeleteFile(path("seven").c_str()), 0);
    EXPECT_NE(osDeleteFile(path("seven").c_str()), 0);
    EXPECT_EQ(osInitFileIo(nullptr), 1u);
}

}  // namespace

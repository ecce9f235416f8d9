// One debug command line on a GL server over the simulated GPU, as the
// replay tool hands it to the driver. The server, two named buffers and the
// simulated root (so that no real settings or per-application file is read)
// are made once; every input is one line.
//
// A few commands take addresses in this process from the replay tool; the
// target gives them addresses of its own, filled from the input, since an
// address from outside is the tool's trust, not the parser's. The command
// that runs the outside assembler is left out: it starts programs.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/gl/dbg_command.h"
#include "core/server/server_create.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/kinterface.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "core/services/svc_service.h"
#include "platform/testsupport/test_support.h"
#include "tests/core/gl/dbg_named_buffer.h"

namespace {

struct World {
    vanta::test::SimRoot root;
    vanta::test::TempDir work;  // the render node's stand-in
    __SvcDeviceInfoRec device{};
    QV_ADAPTER_INFO adapter{};
    __ServiceRec service{};
    std::vector<uint64_t> serverMemory;
    CIL2Server_v7q* server = nullptr;
    dbgtest::NamedBuffer buffers[2];

    World() {
        if (svcInitialization() != 1) std::abort();
        const int fd = open(work.file("renderD128").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        __SvcCreateDeviceInfoRec info{};
        info.clientKind = SVC_CLIENT_GL;
        info.device = &device;
        info.adapterInfo = &adapter;
        info.fd = fd;
        if (fd < 0 || svcCreateDevice(&info) != 1) std::abort();
        service.engineCount = 2;
        service.device = &device;
        if (svcCreateContext(&service) != 1) std::abort();
        CIL2_CREATESERVER_V7Q create{};
        create.apiKind = CIL2_API_3D;
        create.subKind = CIL2_SUBKIND_GL;
        create.apiVersion = 12;
        create.pService = &service;
        create.pAdapterInfo = &adapter;
        create.clientFlag = 1;
        serverMemory.assign(CalcServerSize_v7q(&create) / 8 + 1, 0);
        server = reinterpret_cast<CIL2Server_v7q*>(serverMemory.data());
        create.pServer = server;
        if (InitServer_v7q(&create) != CORE_OK) std::abort();
        if (!dbgtest::makeNamedBuffer(server, "buf", 4096, buffers[0]) ||
            !dbgtest::makeNamedBuffer(server, "cb", 256, buffers[1]))
            std::abort();
        buffers[0].named.descriptorType = 3;
    }
};

World& world() {
    static World* w = new World;  // kept for the process: the fuzzer never ends it cleanly
    return *w;
}

// The commands that read memory of this process at a given address.
bool takesAddress(const std::string& command, size_t* argument) {
    if (command == "LH_CONTROL_CMD") return *argument = 2, true;
    if (command == "GET_GPU_USAGE") return *argument = 1, true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    // A line as the hook hands it over: up to the first NUL, bounded.
    std::string line(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    if (line.size() > 4096) return 0;

    // The command word as the interpreter splits it: after any white space.
    const size_t first = line.find_first_not_of(" \t\r\n");
    const std::string command =
        first == std::string::npos ? std::string() : line.substr(first, line.find_first_of(" \t\r\n", first) - first);
    if (command == "EU_SHADER_CODE_ADDR") return 0;
    uint32_t words[8] = {};
    std::memcpy(words, data, std::min(size, sizeof words));
    size_t argument = 0;
    if (takesAddress(command, &argument)) {
        // Swap the address word for one of the target's own.
        std::vector<std::string> parts;
        for (size_t at = 0; at < line.size();) {
            const size_t start = line.find_first_not_of(" \t\r\n", at);
            if (start == std::string::npos) break;
            const size_t end = line.find_first_of(" \t\r\n", start);
            parts.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            at = end == std::string::npos ? line.size() : end;
        }
        while (parts.size() <= argument + 1) parts.push_back("0");
        parts[argument] = std::to_string(reinterpret_cast<uintptr_t>(words));
        if (command == "GET_GPU_USAGE") parts[argument + 1] = std::to_string(sizeof words);
        line.clear();
        for (const std::string& p : parts) line += p + " ";
    }
    DBG_HWCTX_FLAGS_V7Q flags{};
    hwmProcessDebugCommand_v7q(w.server, line.c_str(), &flags);
    // Keep the command buffer moving as a driver would.
    if (w.service.engine[0].spaceLeftInDW < 1024) cmFlush(&w.service, 0);
    return 0;
}

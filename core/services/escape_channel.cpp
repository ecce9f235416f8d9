#include "core/services/escape_channel.h"

#include <cstring>

#include "core/services/kinterface.h"
#include "core/services/os.h"
#include "core/services/svc_service.h"

namespace {

// Everything one escape needs of its service record.
struct EscapeTarget {
    int fd;
    uint32_t device;
    uint32_t context;
};

bool findTarget(const CIL2ARG_ESCAPE* escape, EscapeTarget* target) {
    const __SvcDeviceInfoRec* dev = svc::device(escape->service);
    if (!dev || escape->engine >= SVC_MAX_ENGINES) return false;
    *target = {dev->fd, dev->hDevice, escape->service->engine[escape->engine].hContext};
    return true;
}

// One information query; the result, or nothing when the kernel fails.
bool query(const EscapeTarget& t, uint32_t type, uint32_t argument, uint64_t value, uint64_t* result) {
    QV_QUERY_INFO rec{};
    rec.type = type;
    rec.argument = argument;
    rec.value = value;
    if (kinterface_v2tovi->qvQueryInfo(t.fd, &rec) != 0) return false;
    if (result) *result = rec.value;
    return true;
}

int passThrough(const EscapeTarget& t, QV_ESCAPE* rec) {
    rec->device = t.device;
    rec->context = t.context;
    return kinterface_v2tovi->qvEscape(t.fd, rec);
}

void clearOutput(const _QV_ESCAPE_V7Q* p) {
    if (p->output && p->outputSize) memset(p->output, 0, p->outputSize);
}

CORE_STATUS chipEscape(const EscapeTarget& t, _QV_ESCAPE_V7Q* p) {
    enum : uint32_t {
        SUB_CODE_5 = 5,
        SUB_CODE_6 = 6,
        SUB_CODE_16 = 16,
        SUB_CODE_19 = 19,
        SUB_CODE_CLOCK_RATE = 26,
        SUB_CODE_GPU_TIMESTAMP = 27,
        SUB_CODE_REGISTER_WRITE = 30,
        SUB_CODE_REGISTER_READ = 31,
    };
    switch (p->subCode) {
    case SUB_CODE_5:
    case SUB_CODE_6:
    case SUB_CODE_16:
    case SUB_CODE_19: {
        QV_ESCAPE rec{};
        rec.code = p->subCode;
        rec.escClass = QV_ESCAPE_CLASS_CHIP;
        rec.input = reinterpret_cast<uintptr_t>(p->input);
        // Only the two buffer escapes carry their input's size to the kernel.
        if (p->subCode == SUB_CODE_5 || p->subCode == SUB_CODE_6) rec.inputSize = p->inputSize;
        rec.output = reinterpret_cast<uintptr_t>(p->output);
        if (passThrough(t, &rec) != 0) {
            clearOutput(p);
            return CORE_ERR_FAILED;
        }
        return CORE_OK;
    }
    case SUB_CODE_CLOCK_RATE:
    case SUB_CODE_GPU_TIMESTAMP:
    case SUB_CODE_REGISTER_READ: {
        if (!p->output) return CORE_ERR_REFUSED;
        uint32_t argument = 0;
        if (p->subCode == SUB_CODE_REGISTER_READ) {
            if (!p->input) return CORE_ERR_REFUSED;
            memcpy(&argument, p->input, sizeof(argument));
        }
        uint32_t type = p->subCode == SUB_CODE_CLOCK_RATE      ? QV_QUERY_CLOCK_RATE
                        : p->subCode == SUB_CODE_GPU_TIMESTAMP ? QV_QUERY_GPU_TIMESTAMP
                                                               : QV_QUERY_REGISTER_READ;
        uint64_t value = 0;
        bool ok = query(t, type, argument, 0, &value);
        if (p->subCode == SUB_CODE_CLOCK_RATE) {
            uint64_t out = uint32_t(value);
            memcpy(p->output, &out, sizeof(out));
        } else if (p->subCode == SUB_CODE_GPU_TIMESTAMP) {
            uint32_t n = p->outputSize < sizeof(value) ? p->outputSize : uint32_t(sizeof(value));
            memcpy(p->output, &value, n);
        } else {
            uint32_t out = uint32_t(value);
            memcpy(p->output, &out, sizeof(out));
        }
        return ok ? CORE_OK : CORE_ERR_FAILED;
    }
    case SUB_CODE_REGISTER_WRITE: {
        if (!p->input) return CORE_ERR_REFUSED;
        uint32_t words[2];
        memcpy(words, p->input, sizeof(words));
        return query(t, QV_QUERY_REGISTER_WRITE, words[0], words[1], nullptr) ? CORE_OK : CORE_ERR_FAILED;
    }
    default:
        // Nothing on this platform answers the other sub-codes.
        clearOutput(p);
        return CORE_OK;
    }
}

CORE_STATUS interfaceEscape(const EscapeTarget& t, CIL2_INTERFACE_ESCAPE* p) {
    switch (p->interfaceNumber) {
    case 52:
    case 53:
    case 65: {
        QV_ESCAPE rec{};
        rec.code = p->interfaceNumber;
        rec.escClass = QV_ESCAPE_CLASS_INTERFACE;
        rec.input = uint64_t(p->input[0]) | uint64_t(p->input[1]) << 32;
        rec.output = uint64_t(p->output[0]) | uint64_t(p->output[1]) << 32;
        if (passThrough(t, &rec) != 0) {
            p->output[0] = p->output[1] = 0;
            return CORE_ERR_FAILED;
        }
        p->output[0] = uint32_t(rec.output);
        p->output[1] = uint32_t(rec.output >> 32);
        return CORE_OK;
    }
    default:
        OS_PRINT(1, "%s(): interface-0x%x should not used!\n", "cmEscape", p->interfaceNumber);
        p->output[0] = p->output[1] = 0;
        return CORE_ERR_REFUSED;
    }
}

CORE_STATUS deviceQuery(const EscapeTarget& t, CIL2_DEVICE_QUERY_ESCAPE* p) {
    auto refuse = [p] {
        OS_PRINT(1, "%s(): func-0x%x, OpCode-0x%x should not used!\n", "cmEscape", p->function, p->opcode);
        p->result = 0;
        return CORE_ERR_REFUSED;
    };
    auto answer = [t, p](uint32_t type, uint64_t (*convert)(uint64_t)) {
        uint64_t value = 0;
        bool ok = query(t, type, 0, 0, &value);
        p->result = ok ? uint32_t(convert(value)) : 0;
        return ok ? CORE_OK : CORE_ERR_FAILED;
    };
    auto same = [](uint64_t v) { return v; };
    switch (p->function) {
    case 1:
        if (p->opcode == 12) return answer(QV_QUERY_GPU_COUNT, same);
        return refuse();
    case 2:
        switch (p->opcode) {
        case 2: return answer(QV_QUERY_DEVICE_WORD, same);
        case 4:
            // The clock query answers in units of 10 kHz; round to the nearest.
            return answer(QV_QUERY_CLOCK_RATE, [](uint64_t v) { return (uint32_t(v) + uint64_t(5000)) / 10000; });
        case 6: p->result = 0; return CORE_OK;
        default: return refuse();
        }
    default: p->result = 0; return CORE_OK;
    }
}

// A request that cannot be sent still leaves its outputs defined.
void clearPayloadOutputs(uint32_t kind, void* payload) {
    switch (kind) {
    case CIL2_ESCAPE_CHIP: clearOutput(static_cast<_QV_ESCAPE_V7Q*>(payload)); break;
    case CIL2_ESCAPE_INTERFACE: {
        auto* p = static_cast<CIL2_INTERFACE_ESCAPE*>(payload);
        p->output[0] = p->output[1] = 0;
        break;
    }
    case CIL2_ESCAPE_DEVICE_QUERY: static_cast<CIL2_DEVICE_QUERY_ESCAPE*>(payload)->result = 0; break;
    default: break;
    }
}

}  // namespace

extern "C" {

CORE_STATUS cmEscape(CIL2ARG_ESCAPE* escape) {
    EscapeTarget t;
    if (!escape || !escape->payload) return CORE_ERR_REFUSED;
    if (!findTarget(escape, &t)) {
        clearPayloadOutputs(escape->kind, escape->payload);
        return CORE_ERR_REFUSED;
    }
    switch (escape->kind) {
    case CIL2_ESCAPE_CHIP: return chipEscape(t, static_cast<_QV_ESCAPE_V7Q*>(escape->payload));
    case CIL2_ESCAPE_INTERFACE: return interfaceEscape(t, static_cast<CIL2_INTERFACE_ESCAPE*>(escape->payload));
    case CIL2_ESCAPE_DEVICE_QUERY: return deviceQuery(t, static_cast<CIL2_DEVICE_QUERY_ESCAPE*>(escape->payload));
    default: return CORE_OK;
    }
}

CORE_STATUS CIL2Escape(CIL2ARG_ESCAPE* escape) { return cmEscape(escape); }

CORE_STATUS CIL2Escape2(CIL2ARG_ESCAPE2* escape) {
    if (!escape) return CORE_ERR_REFUSED;
    CIL2_INTERFACE_ESCAPE payload{};
    payload.interfaceNumber = escape->interfaceNumber;
    payload.input[0] = uint32_t(escape->input);
    payload.input[1] = uint32_t(escape->input >> 32);
    payload.output[0] = uint32_t(escape->output);
    payload.output[1] = uint32_t(escape->output >> 32);
    CIL2ARG_ESCAPE rec{escape->service, escape->engine, &payload, CIL2_ESCAPE_INTERFACE};
    CORE_STATUS status = cmEscape(&rec);
    escape->output = uint64_t(payload.output[0]) | uint64_t(payload.output[1]) << 32;
    return status;
}

}  // extern "C"

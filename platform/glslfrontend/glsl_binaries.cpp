#include "platform/glslfrontend/glsl_binaries.h"

#include <algorithm>
#include <cstring>

namespace glslfe {

namespace {

uint32_t flagWord(LanguageFlags f) { return (f.core ? 1u : 0u) | (f.es ? 2u : 0u); }
LanguageFlags flagsOf(uint32_t w) { return {(w & 1) != 0, (w & 2) != 0}; }

class Writer {
public:
    void word(uint32_t w) {
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(w >> (8 * k)));
    }
    void text(const std::string& s) {
        word(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> bytes;
};

class Reader {
public:
    Reader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), left_(data ? size : 0) {}
    bool word(uint32_t* w) {
        if (left_ < 4) return false;
        *w = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        left_ -= 4;
        return true;
    }
    bool text(std::string* s) {
        uint32_t n;
        if (!word(&n) || n > left_) return false;
        s->assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        // Source text ends at its first zero byte, as a C string would.
        return s->find('\0') == std::string::npos;
    }
    bool done() const { return left_ == 0; }

private:
    const uint8_t* p_;
    size_t left_;
};

void copyOut(const std::vector<uint8_t>& bytes, void* buffer, size_t size) {
    if (buffer) std::memcpy(buffer, bytes.data(), std::min(size, bytes.size()));
}

std::vector<uint8_t> shaderBytes(const ShaderBinary& b) {
    Writer w;
    w.word(kShaderBinaryMagic);
    w.word(kBinaryVersion);
    w.word(b.stage);
    w.word(flagWord(b.flags));
    w.text(b.source);
    return w.bytes;
}

// Set in a program binary's stage word of the driver's pass-through
// tessellation-control shader.
constexpr uint32_t kPassThroughStage = 0x100;

std::vector<uint8_t> programBytes(const std::vector<ShaderSource>& sources, LanguageFlags flags,
                                  const LinkBindings& bindings) {
    Writer w;
    w.word(kProgramBinaryMagic);
    w.word(kBinaryVersion);
    w.word(flagWord(flags));
    w.word(uint32_t(sources.size()));
    for (const ShaderSource& s : sources) {
        w.word(s.stage | (s.passThrough ? kPassThroughStage : 0));
        w.text(s.text);
    }
    w.word(uint32_t(bindings.attributes.size()));
    for (auto& [name, index] : bindings.attributes) {
        w.word(index);
        w.text(name);
    }
    w.word(uint32_t(bindings.fragmentData.size()));
    for (auto& [name, where] : bindings.fragmentData) {
        w.word(where.first);
        w.word(where.second);
        w.text(name);
    }
    return w.bytes;
}

}  // namespace

size_t shaderBinaryLength(const std::string& source) {
    ShaderBinary b;
    b.source = source;
    return shaderBytes(b).size();
}

void writeShaderBinary(const ShaderBinary& b, void* buffer, size_t size) { copyOut(shaderBytes(b), buffer, size); }

bool readShaderBinary(const void* data, size_t size, ShaderBinary* out) {
    Reader r(data, size);
    uint32_t magic, version, flags;
    if (!r.word(&magic) || magic != kShaderBinaryMagic || !r.word(&version) || version != kBinaryVersion) return false;
    if (!r.word(&out->stage) || out->stage > kStageTessEvaluation || !r.word(&flags) || !r.text(&out->source))
        return false;
    out->flags = flagsOf(flags);
    return r.done();
}

size_t programBinaryLength(const std::vector<ShaderSource>& sources, const LinkBindings& bindings) {
    return programBytes(sources, {}, bindings).size();
}

void writeProgramBinary(const std::vector<ShaderSource>& sources, LanguageFlags flags, const LinkBindings& bindings,
                        void* buffer, size_t size) {
    copyOut(programBytes(sources, flags, bindings), buffer, size);
}

bool readProgramBinary(const void* data, size_t size, ProgramBinary* out) {
    Reader r(data, size);
    uint32_t magic, version, flags, count;
    if (!r.word(&magic) || magic != kProgramBinaryMagic || !r.word(&version) || version != kBinaryVersion) return false;
    if (!r.word(&flags) || !r.word(&count)) return false;
    out->flags = flagsOf(flags);
    for (uint32_t k = 0; k < count; ++k) {
        ShaderSource s;
        if (!r.word(&s.stage)) return false;
        s.passThrough = (s.stage & kPassThroughStage) != 0 && (s.stage & ~kPassThroughStage) == kStageTessControl;
        if (s.passThrough) s.stage &= ~kPassThroughStage;
        if (s.stage > kStageTessEvaluation || !r.text(&s.text)) return false;
        out->sources.push_back(std::move(s));
    }
    if (!r.word(&count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t index;
        std::string name;
        if (!r.word(&index) || !r.text(&name)) return false;
        out->bindings.attributes[name] = index;
    }
    if (!r.word(&count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t colour, index;
        std::string name;
        if (!r.word(&colour) || !r.word(&index) || !r.text(&name)) return false;
        out->bindings.fragmentData[name] = {colour, index};
    }
    return r.done() && !out->sources.empty();
}

}  // namespace glslfe

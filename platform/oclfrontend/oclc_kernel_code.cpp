#include "platform/oclfrontend/oclc_kernel_code.h"

#include "platform/oclfrontend/oclc_asm_writer.h"
#include "platform/oclfrontend/oclc_ir_text.h"
#include "platform/oclfrontend/oclc_vector_lanes.h"

#include <algorithm>
#include <functional>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace oclfe {

namespace {

// Constant words the driver fills for every launch: work dimension, group
// counts, local sizes, global offsets, global sizes.
constexpr uint32_t kWorkDimWord = 0, kGroupCountWord = 1, kLocalSizeWord = 4, kGlobalOffsetWord = 7,
                   kGlobalSizeWord = 10;
// R0-R2 local id, R3-R5 group id, R6 the running local-memory offset, R7
// the half conversions' register (below); values
// from R8 (a 64-bit integer takes two, its low and its high word), the
// working registers of division loops and of the two-word operations in
// R170-R177, the pair a multiply writes (low word, high word) in R178-R179,
// phi staging in R180-R199 (also the working registers of a two-word
// division, which never runs while phis are staged), scratch in R200-R207.
constexpr int kLocalIdReg = 0, kGroupIdReg = 3, kLocalCursorReg = 6, kFirstValueReg = 8, kLastValueReg = 169;
constexpr int kFirstLoopReg = 170, kProductReg = 178;
// The channel order among an image argument's constant words.
constexpr uint32_t kImageOrderWord = 4;
// A sub-group: the work-items one hardware thread runs (SIMD32), as the
// driver answers the sub-group queries.
constexpr uint32_t kSubGroupWidth = 32, kSubGroupShift = 5;
constexpr int kFirstStageReg = 180, kStageRegs = 20, kFirstScratchReg = 200, kScratchRegs = 8;
// A half value is held as the float it is (every half is one, so float
// arithmetic, compares and selects take it as it stands): R7's low half,
// the EU's half register HR14, rounds a float written to it to the nearest
// half (ties to even) and widens the half read from it, which is how a
// result becomes a half and how a half's 16 bits go to and from memory.
constexpr char kHalfView[] = "HR14";
constexpr int kHalfReg = 7;
// The working registers of the two-word operations.
constexpr int kW0 = kFirstLoopReg;
std::string wreg(int k) { return "R" + std::to_string(kW0 + k); }

struct Pointer {
    bool local = false;
    uint32_t slot = 0;
    int offset = -1;       // register of the byte offset, -1 for `base`
    uint32_t base = 0;     // the byte offset without a register (a local variable's place)
    int addressWord = -1;  // a buffer argument's first address word (its GPU address), -1 unknown
    bool priv = false;     // the work-item's private memory (its share of the dispatch's scratch space)
    uint32_t size = 0;     // a private variable's bytes (0 past its start or unknown)
    // A global pointer read from memory (as a block's captured pointer is):
    // the registers of its GPU address, low and high word, -1 for none.
    int addrLo = -1, addrHi = -1;
    bool gpu() const { return addrLo >= 0; }
};

// The private memory a work-item may take here.
constexpr uint32_t kMaxPrivateBytes = 16384;

// Device-side events of a kernel that may set a user event to an error: the
// first word of a clk_event_t names the event. kCellEvent | byte: a cell of
// the work-item's private memory (a user event or a marker), nonzero once
// the event has failed; kRecordEvent | byte: the cancel word of a launch
// record in the enqueue buffer (the block kernel's constant word 13, one of
// three a record leaves unused), nonzero once the launch is cancelled, in
// which case the block's kernel ends where it starts. The work-item keeps a
// table of what waits on what (event, then waiter), in the order the waits
// were made, so that one pass over it cancels every launch an error reaches.
constexpr uint32_t kCellEvent = 0x40000000u, kRecordEvent = 0x80000000u;
constexpr uint32_t kEventTableEntries = 64, kEventCells = 16;
// The block kernel's constant word a launch record's cancel word becomes.
constexpr uint32_t kCancelWord = 13;

// A 64-bit integer in registers (or immediates' registers): low and high word.
struct Pair {
    std::string lo, hi;
};

// The GPU address an access through an address read from memory reaches:
// two registers of their own, low word first.
constexpr int kGpuPlaceReg = kFirstStageReg + 18;

// A branch target ("label %7") as its block's name, empty when it names none.
std::string labelName(const std::string& s) {
    const std::string w = lastWord(s);
    return w.size() > 1 && w[0] == '%' ? w.substr(1) : std::string();
}

class Translator {
public:
    Translator(const KernelDesc& k, const std::vector<ArgPlace>& args, const std::string& prefix,
               const std::vector<GlobalVar>& globals, uint32_t firstGlobalSlot, PrintfPlaces* printfPlaces,
               const EnqueuePlaces* enqueue)
        : kernel_(k),
          args_(args),
          prefix_(prefix),
          globals_(globals),
          firstGlobalSlot_(firstGlobalSlot),
          printf_(printfPlaces),
          enqueue_(enqueue) {}

    bool run(const std::string& ir, std::string& code, std::string& why);
    uint32_t privateBytes() const { return privateBytes_; }

private:
    bool fail(const std::string& why) {
        if (why_.empty()) why_ = why;
        return false;
    }
    void emit(const std::string& line) { lines_ += line + "\n"; }
    static std::string reg(int r) { return "R" + std::to_string(r); }
    int scratch() { return kFirstScratchReg + (nextScratch_++ % kScratchRegs); }
    std::string label(const std::string& block) const { return prefix_ + "B" + block; }

    bool findFunction(const std::string& ir, std::string& header, std::vector<std::string>& body);
    void readLocations(const std::string& ir);
    bool readParams(const std::string& header);
    bool readBlocks(const std::vector<std::string>& body);
    bool prologue();
    bool allocate();
    bool gpuAddress(const Pointer& p);
    bool pointerPhi(const Instr& in, const std::string& type, const std::string& list, const std::string& from,
                    const std::function<bool(int, const std::string&)>& stage);
    bool pointerSelect(const std::string& result, const std::vector<std::string>& parts);
    bool localVariables(const std::string& ir);
    bool privateVariables();
    bool instruction(const Block& b, const Instr& in);
    bool valueReg(const std::string& v, int& out);
    bool operand(const std::string& typedValue, std::string& out, int64_t* constant = nullptr);
    bool intConstant(const std::string& v, int64_t& out) const;
    bool floatConstant(const std::string& v, uint32_t& out) const;
    bool defineReg(const std::string& name, int& out);
    bool typeSize(const std::string& type, uint32_t& out) const;
    bool binary(const std::string& result, const std::vector<std::string>& w, const std::string& rest);
    bool compare(const std::string& result, bool isFloat, const std::string& rest);
    std::string widened(const std::string& type, const std::string& v, bool isSigned);
    std::string flushed(const std::string& v);
    void flushInPlace(int d);
    void floatDivide(int d, const std::string& a, const std::string& b);
    void roundToHalf(int d) {
        emit(std::string("FMOV ") + kHalfView + ", " + reg(d));
        emit("FMOV " + reg(d) + ", " + kHalfView);
    }
    void halfFromBits(int d, const std::string& bits) {
        emit("MOV " + reg(kHalfReg) + ", " + bits);
        emit("FMOV " + reg(d) + ", " + kHalfView);
    }
    std::string halfBits(const std::string& v) {
        emit(std::string("FMOV ") + kHalfView + ", " + v);
        return reg(kHalfReg);
    }
    bool gep(const std::string& result, const std::string& rest);
    bool address(const std::string& text, Pointer& p, int d);
    bool pointerOf(const std::string& typed, Pointer& p);
    bool layout(const std::string& type, uint64_t& size, uint64_t& align) const;
    bool field(const std::string& type, int64_t index, uint64_t& offset, std::string& fieldType) const;
    bool memoryAccess(const std::string& result, const std::string& rest, bool store);
    bool accessValue(const std::string& result, const std::string& typedValue, bool store, std::string& value, int& d);
    bool narrowAccess(const std::string& result, const std::string& typedValue, const Pointer& p, int offset,
                      uint32_t size, bool store);
    bool call(const std::string& result, const std::string& rest);
    bool memsetCall(const std::string& name, const std::vector<std::string>& args);
    bool memcpyCall(const std::string& name, const std::vector<std::string>& args);
    bool copyBytes(const Pointer& to, int toBase, const Pointer& from, int fromBase, int64_t length, bool words,
                   bool mayOverlap);
    bool pipeCall(const std::string& result, const std::string& name, const std::vector<std::string>& args);
    void wordAccess(const Pointer& p, int offset, int v, bool store);
    void gpuPlace(const Pointer& p, int offset);
    bool storePointer(const std::string& typedValue, const Pointer& to, int offset);
    bool enqueueCall(const std::string& result, const std::string& name, const std::vector<std::string>& args);
    bool profilingSlotCall(const std::string& result, const std::vector<std::string>& args);
    bool profilingTimeCall(const std::string& result, const std::vector<std::string>& args);
    bool ndrangeCall(const std::string& name, const std::vector<std::string>& args);
    bool markerCall(const std::string& result, const std::vector<std::string>& args);
    // The event tracking of a kernel that sets user events to errors.
    bool tracksEvents_ = false;
    uint32_t eventTable_ = 0;  // private byte of the table's count, then its entries
    void newEventCell(int d, const std::string& none);
    bool waitRoom(const std::string& count, const std::string& list, const std::string& full);
    bool recordWaits(const std::string& count, const std::string& list, int waiter);
    void eventFailed(int dst, int id);
    void failEvent(int id);
    void eventMark(int id, int value, bool write);
    bool userEventStatus(const std::vector<std::string>& args);
    bool branchTo(const std::string& from, const std::string& to);
    void multiply(int d, const std::string& a, const std::string& b, bool isSigned, bool high);
    void divide(int d, const std::string& a, const std::string& b, bool isSigned, bool remainder);
    void countLeadingZeros(int d, const std::string& a);
    void popCount(int d, const std::string& a);
    bool builtin(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                 bool& handled);
    bool conversion(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                    bool& handled);
    bool c11Atomic(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                   bool& handled);
    bool groupFunction(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                       bool& handled);
    void intToFloat(int d, const std::string& v, bool isSigned, const std::string& mode);
    bool printfCall(const std::string& result, const std::vector<std::string>& args);
    bool subGroupQuery(const std::string& result, const std::string& name);
    bool imageAccess(const std::string& result, const std::string& name, const std::vector<std::string>& args);
    bool imageCoordinates(const std::vector<std::string>& coords, uint32_t axes, bool layered, bool texelCentres,
                          int first, bool& isFloat);
    void storedChannelOrder(int data, uint32_t orderWord, bool toMemory);
    bool stringIndex(const std::string& text, uint32_t& index);
    bool offsetReg(const Pointer& p, int& out);
    // 64-bit integers: two registers a value.
    std::string resultType(const std::string& text) const;
    bool wideInstruction(const Instr& in);
    bool pairOf(const std::string& typedValue, Pair& out);
    bool definePair(const std::string& name, Pair& out);
    bool wideBinary(const Pair& d, const std::string& op, const Pair& a, const Pair& b);
    bool wideCompare(const std::string& result, const std::string& pred, const std::string& rest);
    void lessThan(const std::string& d, const Pair& a, const Pair& b, bool isSigned);
    void addPairs(const Pair& d, const Pair& a, const Pair& b, bool subtract);
    void multiplyPairs(const Pair& d, const Pair& a, const Pair& b);
    void shiftPair(const Pair& d, const Pair& a, const std::string& amount, const std::string& op);
    void negatePair(int lo, int hi);
    void multiplyHigh(const Pair& d, const Pair& a, const Pair& b, bool isSigned);
    void dividePairs(const Pair& d, const Pair& a, const Pair& b, bool isSigned, bool remainder);
    bool wideAccess(const std::string& result, const std::string& typedValue, const Pointer& p, int offset, bool store);
    bool wideExtension(const Pair& d, const std::string& op, const std::string& from);
    bool wideCall(const std::string& result, const std::string& rest);
    bool wideToFloat(int d, const Pair& a, bool isSigned);
    bool floatToWide(const Pair& d, const std::string& v, bool isSigned);
    bool wideAtomic(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                    const std::string& what, bool local, bool isUnsigned);
    void emitGlobalWideAtomic(const Pointer& place, int offset, const std::string& sources, const std::string& op);

    const KernelDesc& kernel_;
    const std::vector<ArgPlace>& args_;
    std::string prefix_;
    const std::vector<GlobalVar>& globals_;
    uint32_t firstGlobalSlot_;
    PrintfPlaces* printf_;
    const EnqueuePlaces* enqueue_;
    std::set<std::string> halfParams_;     // the half arguments (their words hold the halves' bits)
    std::set<std::string> floatAsDouble_;  // fpext results: the float kept, widened where printf takes it
    std::set<std::string> storedGlobals_;  // program-scope pointer variables the program writes
    std::string lines_, why_;
    std::vector<Block> blocks_;
    std::map<std::string, int> regs_;
    std::map<std::string, Pointer> pointers_;
    std::map<std::string, size_t> paramIndex_;
    std::map<std::string, uint32_t> samplerInits_;     // a declared sampler's value: its CLK bits
    std::map<std::string, std::string> vectorParams_;  // vector value parameters -> their type
    std::map<unsigned long, uint32_t> locations_;      // debug location number -> source line
    std::map<std::string, std::string> structs_;       // "%struct.S" -> "{ i32, float }"
    std::map<std::string, int> assigned_;              // value -> register, from allocate()
    std::set<std::string> wide_;                       // the 64-bit integer values (parameters and results)
    std::map<std::string, int> assignedHigh_;          // a 64-bit value -> its high word's register
    std::map<std::string, int> highRegs_;
    bool lowWordTaken_ = false;  // a 64-bit operand may be read as its low word
    uint32_t privateBytes_ = 0;  // the allocas' private memory
    uint32_t nextLabel_ = 0;
    uint32_t nextScratch_ = 0;
};

bool Translator::findFunction(const std::string& ir, std::string& header, std::vector<std::string>& body) {
    size_t at = 0;
    const std::string needle = "@" + kernel_.name + "(";
    while (at < ir.size()) {
        size_t end = ir.find('\n', at);
        if (end == std::string::npos) end = ir.size();
        const std::string line = ir.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 7, "define ") != 0 || line.find("spir_kernel") == std::string::npos ||
            line.find(needle) == std::string::npos)
            continue;
        header = line;
        while (at < ir.size()) {
            end = ir.find('\n', at);
            if (end == std::string::npos) end = ir.size();
            const std::string l = ir.substr(at, end - at);
            at = end + 1;
            if (l == "}") return true;
            body.push_back(l);
        }
        return fail("the function has no end");
    }
    return fail("the kernel's function is not in the IR");
}

// Clang's debug locations ("!12 = !DILocation(line: 5, column: 3, ...)"):
// the source line a refused instruction is reported at; and the program's
// named structure types.
void Translator::readLocations(const std::string& ir) {
    for (const GlobalVar& g : globals_) {
        // Any store whose text names the variable (its address or a cast of
        // it) counts as a write.
        const std::string name = "@" + g.name;
        for (size_t at = ir.find("store ", 0); g.isPointer && at != std::string::npos; at = ir.find("store ", at + 6)) {
            const size_t end = ir.find('\n', at);
            const std::string line = ir.substr(at, end == std::string::npos ? std::string::npos : end - at);
            for (size_t n = line.find(name); n != std::string::npos; n = line.find(name, n + 1)) {
                const size_t after = n + name.size();
                if (after >= line.size() || !(std::isalnum(static_cast<unsigned char>(line[after])) ||
                                              line[after] == '_' || line[after] == '.'))
                    storedGlobals_.insert(name);
            }
        }
    }
    size_t at = 0;
    while (at < ir.size()) {
        size_t end = ir.find('\n', at);
        if (end == std::string::npos) end = ir.size();
        if (ir[at] == '%') {
            const size_t eq = ir.find(" = type ", at);
            if (eq != std::string::npos && eq < end)
                structs_[ir.substr(at, eq - at)] = trim(ir.substr(eq + 8, end - eq - 8));
        }
        if (ir[at] == '!') {
            const size_t loc = ir.find(" = !DILocation(line: ", at);
            if (loc != std::string::npos && loc < end)
                locations_[std::strtoul(ir.c_str() + at + 1, nullptr, 10)] =
                    uint32_t(std::strtoul(ir.c_str() + loc + 21, nullptr, 10));
        }
        at = end + 1;
    }
}

bool Translator::readParams(const std::string& header) {
    const size_t open = header.find('(', header.find("@" + kernel_.name));
    int depth = 0;
    size_t close = open;
    for (; close < header.size(); ++close) {
        if (header[close] == '(') ++depth;
        if (header[close] == ')' && --depth == 0) break;
    }
    const std::vector<std::string> params = splitTop(header.substr(open + 1, close - open - 1));
    // A block's images are arguments of its kernel that its parameters do
    // not list: it loads them from its captures.
    if (params.size() + kernel_.blockImages.size() != kernel_.args.size() || kernel_.args.size() != args_.size())
        return fail("the parameters differ");
    for (size_t i = 0; i < params.size(); ++i) {
        const std::vector<std::string> w = words(params[i]);
        if (w.empty() || w.back()[0] != '%') return fail("a parameter without a name");
        paramIndex_[w.back()] = i;
        if (w[0] == "i64") wide_.insert(w.back());
        if (w[0] == "half") halfParams_.insert(w.back());
        if (params[i][0] == '<' && params[i][1] != '{' && params[i].find('>') != std::string::npos)
            vectorParams_[w.back()] = params[i].substr(0, params[i].find('>') + 1);
    }
    return true;
}

bool Translator::readBlocks(const std::vector<std::string>& body) {
    // The entry block takes the number after the unnamed parameters.
    uint32_t numbered = 0;
    for (const auto& [name, index] : paramIndex_)
        if (name.size() > 1 && std::isdigit(static_cast<unsigned char>(name[1]))) ++numbered;
    blocks_.push_back({std::to_string(numbered), {}});
    for (const std::string& raw : body) {
        std::string line = raw;
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line.erase(comment);
        line = trim(line);
        if (line.empty()) continue;
        if (line.back() == ':') {
            blocks_.push_back({line.substr(0, line.size() - 1), {}});
            continue;
        }
        // The source line of the debug location, then metadata and attribute
        // references at the end are not the instruction's.
        uint32_t sourceLine = 0;
        if (const size_t dbg = line.find("!dbg !"); dbg != std::string::npos) {
            auto it = locations_.find(std::strtoul(line.c_str() + dbg + 6, nullptr, 10));
            if (it != locations_.end()) sourceLine = it->second;
        }
        const size_t meta = line.find(", !");
        if (meta != std::string::npos) line.erase(meta);
        const size_t hash = line.find(" #");
        if (hash != std::string::npos) line.erase(hash);
        Instr in;
        in.line = sourceLine;
        const size_t eq = line.find(" = ");
        if (line[0] == '%' && eq != std::string::npos) {
            in.result = line.substr(0, eq);
            in.text = trim(line.substr(eq + 3));
        } else {
            in.text = line;
        }
        blocks_.back().instrs.push_back(in);
    }
    if (blocks_.front().instrs.empty()) blocks_.erase(blocks_.begin());
    if (blocks_.empty()) return fail("an empty function");
    // Each block's name is its label in the code: two of one name would be
    // one label defined twice.
    std::set<std::string> names;
    for (const Block& b : blocks_)
        if (!names.insert(b.name).second) return fail("the block %" + b.name + " defined twice");
    return true;
}

// The kernel's own __local variables ("@k.name = internal addrspace(3)
// global T undef, align N"), at the start of local memory in the order the
// IR defines them, as the reader sized them.
bool Translator::localVariables(const std::string& ir) {
    const std::string prefix = "@" + kernel_.name + ".";
    uint64_t total = 0;
    size_t at = 0;
    while (at < ir.size()) {
        size_t end = ir.find('\n', at);
        if (end == std::string::npos) end = ir.size();
        const std::string line = ir.substr(at, end - at);
        at = end + 1;
        const size_t g = line.find(" addrspace(3) global ");
        if (line.compare(0, prefix.size(), prefix) != 0 || g == std::string::npos) continue;
        const std::string name = line.substr(0, line.find(' '));
        std::string rest = line.substr(g + 21);
        // The type runs up to " undef" or " zeroinitializer".
        size_t cut = rest.find(" undef");
        if (cut == std::string::npos) cut = rest.find(" zeroinitializer");
        if (cut == std::string::npos) cut = rest.find(" poison");
        uint64_t size, align;
        if (cut == std::string::npos || !layout(rest.substr(0, cut), size, align))
            return fail("the local variable " + name);
        const size_t a = line.find(", align ");
        if (a != std::string::npos) align = std::strtoull(line.c_str() + a + 8, nullptr, 10);
        if (!align) align = 1;
        total = (total + align - 1) / align * align;
        Pointer p;
        p.local = true;
        p.base = uint32_t(total);
        pointers_[name] = p;
        total += size;
    }
    if (kernel_.workGroupSlots) total = (total + 7) / 8 * 8 + 8ull * kernel_.workGroupSlots;
    if (total != kernel_.localMemoryBytes) return fail("the kernel's local variables (sized differently)");
    return true;
}

// The kernel's private variables (the allocas the passes leave: arrays and
// objects whose address is taken), each at its aligned place in the
// work-item's private memory.
bool Translator::privateVariables() {
    uint64_t total = 0;
    for (const Block& b : blocks_)
        for (const Instr& in : b.instrs) {
            if (in.text.compare(0, 7, "alloca ") != 0) continue;
            const std::vector<std::string> parts = splitTop(in.text.substr(7));
            uint64_t size, align;
            if (parts.empty() || !layout(parts[0], size, align)) return fail("the private variable " + in.text);
            for (size_t i = 1; i < parts.size(); ++i) {
                if (parts[i].compare(0, 6, "align ") == 0)
                    align = std::max<uint64_t>(align, std::strtoull(parts[i].c_str() + 6, nullptr, 10));
                else if (parts[i].compare(0, 9, "addrspace") != 0)
                    return fail("the private variable " + in.text);
            }
            if (!align) align = 1;
            total = (total + align - 1) / align * align;
            Pointer p;
            p.priv = true;
            p.base = uint32_t(total);
            p.size = uint32_t(size);
            pointers_[in.result] = p;
            total += size;
            if (total > kMaxPrivateBytes)
                return fail("the private variables: more than the " + std::to_string(kMaxPrivateBytes) +
                            " bytes of private memory a work-item has");
        }
    // Whole words: the narrow stores change their word.
    privateBytes_ = uint32_t((total + 3) / 4 * 4);
    return true;
}

bool Translator::prologue() {
    for (size_t i = 0; i < globals_.size(); ++i)
        pointers_["@" + globals_[i].name] = Pointer{false, firstGlobalSlot_ + uint32_t(i), -1};
    // A launch an error cancelled: its record's cancel word is set.
    if (kernel_.enqueuedBlock) {
        const int t = scratch();
        emit("MOV " + reg(t) + ", CB[" + std::to_string(kCancelWord) + "]");
        emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
        emit("B " + reg(t) + ", " + prefix_ + "END");
    }
    emit("ILD_SGV " + reg(kLocalIdReg) + ", CS, LocalID");
    emit("ILD_SGV " + reg(kGroupIdReg) + ", CS, GroupID");
    emit("MOVIMM " + reg(kLocalCursorReg) + ", " + std::to_string(kernel_.localMemoryBytes));
    if (tracksEvents_) {
        eventTable_ = (privateBytes_ + 7) / 8 * 8;
        privateBytes_ = eventTable_ + 8 + 8 * kEventTableEntries + 4 * kEventCells;
        if (privateBytes_ > kMaxPrivateBytes) return fail("the private variables and the device events' table");
        // The table's count, then the count of cells taken.
        const int z = scratch(), at = scratch();
        emit("MOVIMM " + reg(z) + ", 0");
        emit("MOVIMM " + reg(at) + ", " + std::to_string(eventTable_));
        emit("PM_WR " + reg(z) + ", " + reg(at));
        emit("MOVIMM " + reg(at) + ", " + std::to_string(eventTable_ + 4));
        emit("PM_WR " + reg(z) + ", " + reg(at));
    }
    for (size_t i = 0; i < args_.size(); ++i) {
        std::string name;
        for (const auto& [n, index] : paramIndex_)
            if (index == i) name = n;
        const ArgPlace& a = args_[i];
        switch (a.kind) {
        case ArgKind::GlobalPointer:
        case ArgKind::ConstantPointer: pointers_[name] = Pointer{false, a.uavSlot, -1, 0, int(a.word)}; break;
        case ArgKind::LocalPointer: {
            int r;
            if (!defineReg(name, r)) return false;
            // The local arguments follow one another, each the size its
            // constant word gives, rounded up to whole dwords.
            emit("MOV " + reg(r) + ", " + reg(kLocalCursorReg));
            const int t = scratch();
            emit("IADDI " + reg(t) + ", CB[" + std::to_string(a.word) + "], 3");
            emit("SHRI " + reg(t) + ", " + reg(t) + ", 2");
            emit("SHLI " + reg(t) + ", " + reg(t) + ", 2");
            emit("IADD " + reg(kLocalCursorReg) + ", " + reg(kLocalCursorReg) + ", " + reg(t));
            pointers_[name] = Pointer{true, 0, r};
            regs_.erase(name);
            break;
        }
        case ArgKind::Value: {
            if (kernel_.enqueuedBlock && i == 0) {
                // A block's captures, from the constant words its launch
                // record filled, into private memory of the work-item's.
                const uint32_t at = (privateBytes_ + 7) / 8 * 8;
                if (at + kBlockCaptureBytes > kMaxPrivateBytes) return fail("the private variables and captures");
                privateBytes_ = at + kBlockCaptureBytes;
                const int v = scratch(), p = scratch();
                for (uint32_t k = 0; k < kBlockCaptureBytes / 4; ++k) {
                    emit("MOV " + reg(v) + ", CB[" + std::to_string(a.word + k) + "]");
                    emit("MOVIMM " + reg(p) + ", " + std::to_string(at + 4 * k));
                    emit("PM_WR " + reg(v) + ", " + reg(p));
                }
                Pointer c;
                c.priv = true;
                c.base = at;
                pointers_[name] = c;
                break;
            }
            int r;
            if (!defineReg(name, r)) return false;
            emit("MOV " + reg(r) + ", CB[" + std::to_string(a.word) + "]");
            if (wide_.count(name)) emit("MOV " + reg(highRegs_[name]) + ", CB[" + std::to_string(a.word + 1) + "]");
            // A half argument: its 16 bits in the word's low half.
            if (halfParams_.count(name)) halfFromBits(r, reg(r));
            break;
        }
        default: break;  // images, samplers and pipes: a use of them fails below
        }
    }
    return true;
}

// Registers by live range: every value the function defines (its parameters
// at the start) lives from its first definition or use to its last, in the
// order the blocks are written; a range that reaches into a loop without
// lying inside it, or a value used before it is defined there, lives through
// the whole loop (a back edge runs from a block to one written before it). A
// phi is written at the end of each predecessor. Ranges that never overlap
// share a register; a register is free again only after the instruction of
// its value's last use.
bool Translator::allocate() {
    std::map<std::string, std::pair<uint32_t, uint32_t>> range;  // first and last position
    std::map<std::string, uint32_t> defined;
    std::map<std::string, std::string> alias;  // pointer casts: the value they cast
    std::map<std::string, uint32_t> start, end;
    std::set<std::string> blockNames;
    uint32_t pos = 1;
    for (const Block& b : blocks_) {
        blockNames.insert(b.name);
        start[b.name] = pos;
        pos += uint32_t(b.instrs.size());
        end[b.name] = pos - 1;
        ++pos;
    }
    auto root = [&](std::string v) {
        for (int i = 0; i < 64 && alias.count(v); ++i) v = alias[v];
        return v;
    };
    // Global pointers read from memory hold their GPU address in two
    // registers, and so does every element address made from one.
    std::set<std::string> addressed;
    auto touch = [&](const std::string& v, uint32_t at) {
        auto it = range.find(v);
        if (it == range.end())
            range[v] = {at, at};
        else
            it->second = {std::min(it->second.first, at), std::max(it->second.second, at)};
    };
    for (const auto& [name, index] : paramIndex_) defined[name] = 0, touch(name, 0);
    // The local names an instruction text reads.
    auto uses = [&](const std::string& text, uint32_t at) {
        for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
            size_t e = i + 1;
            while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '.' ||
                                       text[e] == '_' || text[e] == '-' || text[e] == '$'))
                ++e;
            const std::string v = text.substr(i, e - i);
            if (v.size() > 1 && !blockNames.count(v.substr(1))) touch(root(v), at);
        }
    };
    std::vector<std::pair<uint32_t, uint32_t>> loops;
    pos = 1;
    for (const Block& b : blocks_) {
        for (const Instr& in : b.instrs) {
            const std::string& t = in.text;
            if (!in.result.empty() && t.compare(0, 7, "alloca ") != 0) {
                if ((t.compare(0, 8, "bitcast ") == 0 || t.compare(0, 14, "addrspacecast ") == 0) &&
                    t.substr(0, t.find(" to ")).find('*') != std::string::npos) {
                    const std::string from = t.substr(0, t.find(" to "));
                    const std::string last = lastWord(from);
                    if (!last.empty() && last[0] == '%') alias[in.result] = root(last);
                }
                if (!alias.count(in.result)) {
                    defined.emplace(in.result, pos);
                    touch(in.result, pos);
                    if (resultType(t) == "i64") wide_.insert(in.result);
                }
                // A global pointer chosen between two is an address.
                if (t.compare(0, 7, "select ") == 0) {
                    const std::vector<std::string> parts = splitTop(after(t, 7));
                    const std::string type =
                        parts.size() == 3 ? parts[1].substr(0, parts[1].rfind(' ')) : std::string();
                    if (type.size() > 13 && type.compare(type.size() - 13, 13, "addrspace(1)*") == 0)
                        addressed.insert(in.result), wide_.insert(in.result);
                }
                if (t.compare(0, 5, "load ") == 0) {
                    const std::vector<std::string> parts = splitTop(after(t, 5));
                    const std::string type = parts.empty() ? std::string() : trim(parts[0]);
                    if (type.size() > 13 && type.compare(type.size() - 13, 13, "addrspace(1)*") == 0)
                        addressed.insert(in.result), wide_.insert(in.result);
                } else if (t.compare(0, 14, "getelementptr ") == 0) {
                    std::string tail = trim(after(t, 14));
                    if (tail.compare(0, 9, "inbounds ") == 0) tail = trim(tail.substr(9));
                    const std::vector<std::string> parts = splitTop(tail);
                    if (parts.size() > 1 && addressed.count(root(lastWord(parts[1]))))
                        addressed.insert(in.result), wide_.insert(in.result);
                }
            }
            if (t.compare(0, 4, "phi ") == 0) {
                // [ value, %pred ]: the value is read and the phi written at
                // the end of the predecessor. A phi whose predecessors all
                // come before it (the join of a branch) is written first at
                // the earliest of them, within one pass of a loop around it;
                // one reached from a later block (a loop's header) carries
                // its value around the loop.
                uint32_t first = pos;
                for (size_t open = t.find('['); open != std::string::npos; open = t.find('[', open + 1)) {
                    const size_t close = t.find(']', open);
                    if (close == std::string::npos) break;
                    const std::vector<std::string> iv = splitTop(t.substr(open + 1, close - open - 1));
                    if (iv.size() != 2 || iv[1].size() < 2 || !end.count(iv[1].substr(1))) {
                        first = 0;
                        continue;
                    }
                    const uint32_t at = end[iv[1].substr(1)];
                    uses(iv[0], at);
                    touch(in.result, at);
                    first = at < pos && first ? std::min(first, at) : 0;
                }
                if (first && first < pos && defined.count(in.result)) defined[in.result] = first;
            } else {
                uses(t, pos);
            }
            if (t.compare(0, 3, "br ") == 0) {
                for (size_t l = t.find("label %"); l != std::string::npos; l = t.find("label %", l + 1)) {
                    const std::string target =
                        lastWord(t.substr(0, t.find(',', l) == std::string::npos ? std::string::npos : t.find(',', l)));
                    auto s = start.find(target.size() > 1 ? target.substr(1) : std::string());
                    if (s != start.end() && s->second <= start[b.name]) loops.push_back({s->second, end[b.name]});
                }
            }
            ++pos;
        }
        ++pos;
    }
    // Ranges that cross into a loop, or are read before they are written in
    // it, cover the whole loop; repeated for nested loops.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& [v, r] : range) {
            const uint32_t def = defined.count(v) ? defined[v] : r.first;
            for (const auto& [ls, le] : loops) {
                const bool overlaps = r.first <= le && r.second >= ls;
                const bool inside = r.first >= ls && r.second <= le;
                const bool readBefore = def >= ls && def <= le && r.first < def;
                if (overlaps && (!inside || readBefore) && (r.first > ls || r.second < le)) {
                    r = {std::min(r.first, ls), std::max(r.second, le)};
                    changed = true;
                }
            }
        }
    }
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> order;
    for (const auto& [v, r] : range)
        if (defined.count(v)) order.push_back({r, v});
    std::sort(order.begin(), order.end());
    std::multimap<uint32_t, int> active;  // end -> register
    std::vector<int> free;
    for (int r = kLastValueReg; r >= kFirstValueReg; --r) free.push_back(r);
    for (const auto& [r, v] : order) {
        while (!active.empty() && active.begin()->first < r.first) {
            free.push_back(active.begin()->second);
            active.erase(active.begin());
        }
        for (int word = 0; word < (wide_.count(v) ? 2 : 1); ++word) {
            if (free.empty())
                return fail("the kernel needs more than " + std::to_string(kLastValueReg - kFirstValueReg + 1) +
                            " registers at once (the EU has no spill road here)");
            (word ? assignedHigh_ : assigned_)[v] = free.back();
            active.insert({r.second, free.back()});
            free.pop_back();
        }
    }
    return true;
}

bool Translator::defineReg(const std::string& name, int& out) {
    auto it = regs_.find(name);
    if (it != regs_.end()) {
        out = it->second;
        return true;
    }
    auto a = assigned_.find(name);
    if (a == assigned_.end()) return fail("the value " + name + " has no register");
    out = regs_[name] = a->second;
    if (auto h = assignedHigh_.find(name); h != assignedHigh_.end()) highRegs_[name] = h->second;
    return true;
}

bool Translator::intConstant(const std::string& v, int64_t& out) const {
    if (v == "true") return out = 1, true;
    // An undefined value may be anything: 0.
    if (v == "false" || v == "null" || v == "zeroinitializer" || v == "undef" || v == "poison") return out = 0, true;
    if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-')) return false;
    char* end = nullptr;
    out = std::strtoll(v.c_str(), &end, 10);
    return end && *end == '\0';
}

bool Translator::floatConstant(const std::string& v, uint32_t& out) const {
    if (v == "undef" || v == "poison" || v == "zeroinitializer") return out = 0, true;
    double d;
    if (v.compare(0, 2, "0x") == 0 && v.size() == 18) {
        const uint64_t b = std::strtoull(v.c_str() + 2, nullptr, 16);
        std::memcpy(&d, &b, 8);
    } else {
        char* end = nullptr;
        d = std::strtod(v.c_str(), &end);
        if (!end || *end != '\0') return false;
    }
    const float f = float(d);
    std::memcpy(&out, &f, 4);
    return true;
}

bool Translator::valueReg(const std::string& v, int& out) {
    auto it = regs_.find(v);
    if (it == regs_.end()) return fail("the value " + v + " is not known here");
    out = it->second;
    return true;
}

// A typed operand ("i32 %5", "float 1.0e+00", "i64 2") as register text.
bool Translator::operand(const std::string& typedValue, std::string& out, int64_t* constant) {
    std::vector<std::string> w = words(typedValue);
    while (w.size() > 2 && isFlag(w[1])) w.erase(w.begin() + 1);
    if (w.size() != 2) return fail("the operand " + typedValue);
    const std::string& type = w[0];
    const std::string& v = w[1];
    // A 64-bit value is read whole (pairOf) except where its low word is
    // all that is asked for.
    if (type == "i64" && !lowWordTaken_) return fail("a 64-bit operand taken as 32 bits (" + typedValue + ")");
    if (v[0] == '%') {
        int r;
        if (!valueReg(v, r)) return false;
        out = reg(r);
        return true;
    }
    uint32_t bits;
    int64_t n;
    if (type == "half") {
        // "0xH3C00": the half's bits, widened by the EU.
        uint32_t h = 0;
        if (v.compare(0, 3, "0xH") == 0 && v.size() == 7) {
            char* end = nullptr;
            h = uint32_t(std::strtoul(v.c_str() + 3, &end, 16));
            if (!end || *end != '\0') return fail("the constant " + typedValue);
        } else if (v != "undef" && v != "poison" && v != "zeroinitializer") {
            return fail("the constant " + typedValue);
        }
        const int t = scratch(), hb = scratch();
        emit("MOVIMM " + reg(hb) + ", " + std::to_string(h));
        halfFromBits(t, reg(hb));
        out = reg(t);
        return true;
    }
    if (type == "float" || type == "double") {
        if (type != "float" || !floatConstant(v, bits)) return fail("the constant " + typedValue);
    } else if (intConstant(v, n)) {
        if (constant) *constant = n;
        bits = uint32_t(n);
    } else {
        return fail("the constant " + typedValue);
    }
    const int t = scratch();
    emit("MOVIMM " + reg(t) + ", " + std::to_string(bits));
    out = reg(t);
    return true;
}

bool Translator::typeSize(const std::string& type, uint32_t& out) const {
    static const std::map<std::string, uint32_t> sizes = {{"i8", 1},   {"i16", 2},   {"i32", 4},   {"i64", 8},
                                                          {"half", 2}, {"float", 4}, {"double", 8}};
    auto it = sizes.find(type);
    if (it == sizes.end()) return false;
    out = it->second;
    return true;
}

bool Translator::offsetReg(const Pointer& p, int& out) {
    if (p.offset >= 0) {
        out = p.offset;
        return true;
    }
    out = scratch();
    emit("MOVIMM " + reg(out) + ", " + std::to_string(p.base));
    return true;
}

bool Translator::binary(const std::string& result, const std::vector<std::string>& w, const std::string& rest) {
    const std::string& op = w[0];
    static const std::map<std::string, std::string> ints = {{"add", "IADD"},  {"and", "AND"}, {"or", "OR"},
                                                            {"xor", "XOR"},   {"shl", "SHL"}, {"lshr", "SHR"},
                                                            {"ashr", "SHR.s"}};
    static const std::map<std::string, std::string> floats = {{"fadd", "FADD"}, {"fmul", "FMUL"}};
    // "<op> [flags] <type> a, b"
    const size_t at = rest.find(' ');
    if (at == std::string::npos) return fail("the instruction " + rest);
    std::string tail = trim(rest.substr(at));
    std::vector<std::string> tw = words(tail);
    while (!tw.empty() && isFlag(tw[0])) tail = trim(tail.substr(tw[0].size())), tw.erase(tw.begin());
    if (tw.empty()) return fail("the instruction " + rest);
    const std::string type = tw[0];
    const std::vector<std::string> ops = splitTop(trim(tail.substr(type.size())));
    if (ops.size() != 2) return fail("the instruction " + rest);
    std::string a, b;
    if (!operand(type + " " + ops[0], a) || !operand(type + " " + ops[1], b)) return false;
    int d;
    if (!defineReg(result, d)) return false;
    if (type != "float" && type != "half" && type != "i32" && type != "i64" && type != "i16" && type != "i8" &&
        type != "i1")
        return fail("the type " + type);
    // Half arithmetic is float arithmetic on the halves' exact floats,
    // rounded once to half: a float holds every sum, difference and product
    // of two halves exactly, or within far less than half a half ulp, so
    // the result is the correctly rounded half.
    const bool half = type == "half";
    const bool real = half || type == "float";
    // The operations that read a narrow value's upper bits take it widened.
    if (op == "lshr" || op == "udiv" || op == "urem") {
        a = widened(type, a, false);
        b = widened(type, b, false);
    } else if (op == "ashr" || op == "sdiv" || op == "srem") {
        a = widened(type, a, true);
        b = widened(type, b, true);
    }
    const bool flush = type == "float" && kernel_.denormsAreZero;
    if (flush) {
        a = flushed(a);
        b = flushed(b);
    }
    // Two-source instructions compute source 0 op source 1, and the assembly
    // text names source 1 before source 0: "OP d, b, a" is a op b.
    if (auto it = ints.find(op); it != ints.end() && !real) {
        emit(it->second + " " + reg(d) + ", " + b + ", " + a);
    } else if (auto f = floats.find(op); f != floats.end() && real) {
        emit(f->second + " " + reg(d) + ", " + b + ", " + a);
    } else if (op == "mul" && !real) {
        multiply(d, a, b, false, false);
    } else if ((op == "udiv" || op == "sdiv" || op == "urem" || op == "srem") && !real) {
        divide(d, a, b, op[0] == 's', op.compare(1, 3, "rem") == 0);
    } else if (op == "sub" && !real) {
        emit("IADD " + reg(d) + ", -" + b + ", " + a);
    } else if (op == "fsub" && real) {
        emit("FADD " + reg(d) + ", -" + b + ", " + a);
    } else if (op == "fdiv" && type == "float") {
        floatDivide(d, a, b);
    } else if (op == "fdiv" && real) {
        const int t = scratch();
        emit("RCP " + reg(t) + ", " + b);
        emit("FMUL " + reg(d) + ", " + reg(t) + ", " + a);
    } else {
        return fail("the operation " + op);
    }
    if (flush) flushInPlace(d);
    if (half) roundToHalf(d);
    return true;
}

// a / b in float: the reciprocal of the divisor, its product with a, and
// one correction step by the product's remainder (two fused multiply-adds),
// which makes the quotient the correctly rounded one or within a hair of
// it. A divisor of 2^126 or more, or a denormal one, is first scaled by
// 2^-32 or 2^32 (exactly), and the quotient by the same, so that its
// reciprocal is neither a denormal nor infinite. The correction is left out
// where the first quotient is a zero, an infinity or NaN (a zero or
// infinite divisor, a zero dividend), whose remainder says nothing.
void Translator::floatDivide(int d, const std::string& a, const std::string& b) {
    // Eight scratch registers, the whole ring: the operands are copied
    // first, so that no later one reuses theirs.
    const int A = scratch(), B = scratch(), x = scratch(), s = scratch(), y = scratch(), bs = scratch(), r = scratch(),
              q0 = scratch();
    emit("MOV " + reg(A) + ", " + a);
    emit("MOV " + reg(B) + ", " + b);
    emit("MOVIMM " + reg(x) + ", " + std::to_string(0x7F800000u));
    emit("AND " + reg(x) + ", " + reg(x) + ", " + reg(B));          // the exponent bits
    emit("MOVIMM " + reg(s) + ", " + std::to_string(0x3F800000u));  // 1
    emit("MOVIMM " + reg(y) + ", " + std::to_string(0x7E000000u));  // 2^126 and above
    emit("ICMP_LT " + reg(y) + ", " + reg(x) + ", " + reg(y));
    emit("ICMPI_NE P1, " + reg(y) + ", 0");
    emit("MOVIMM " + reg(y) + ", " + std::to_string(0x2F800000u));  // 2^-32
    emit("SEL " + reg(s) + ", P1, " + reg(s) + ", " + reg(y));
    emit("ICMPI_EQ P1, " + reg(x) + ", 0");
    emit("MOVIMM " + reg(y) + ", " + std::to_string(0x4F800000u));  // 2^32
    emit("SEL " + reg(s) + ", P1, " + reg(s) + ", " + reg(y));
    emit("FMUL " + reg(bs) + ", " + reg(s) + ", " + reg(B));
    emit("RCP " + reg(r) + ", " + reg(bs));
    emit("FMUL " + reg(q0) + ", " + reg(r) + ", " + reg(A));
    emit("FMOV " + reg(x) + ", -" + reg(q0));
    emit("FMA " + reg(x) + ", " + reg(A) + ", " + reg(bs) + ", " + reg(x));  // the remainder
    emit("FMA " + reg(y) + ", " + reg(q0) + ", " + reg(r) + ", " + reg(x));  // the corrected quotient
    emit("FMOV " + reg(x) + ", |" + reg(q0) + "|");
    emit("MOVIMM " + reg(bs) + ", " + std::to_string(0x7F800000u));
    emit("ICMP_LT " + reg(x) + ", " + reg(bs) + ", " + reg(x));  // finite
    emit("MOVIMM " + reg(bs) + ", 0");
    emit("FCMP_NE " + reg(bs) + ", " + reg(bs) + ", " + reg(q0));  // not zero
    emit("AND " + reg(x) + ", " + reg(bs) + ", " + reg(x));
    emit("ICMPI_NE P1, " + reg(x) + ", 0");
    emit("SEL " + reg(q0) + ", P1, " + reg(q0) + ", " + reg(y));
    emit("FMUL " + reg(d) + ", " + reg(s) + ", " + reg(q0));
}

// A float operand with a denormal taken as the zero of its sign (the EU
// keeps denormals): no exponent bits, only the sign bit stays.
std::string Translator::flushed(const std::string& v) {
    const int t = scratch(), c = scratch();
    emit("MOVIMM " + reg(c) + ", " + std::to_string(0x7F800000u));
    emit("AND " + reg(c) + ", " + reg(c) + ", " + v);
    emit("ICMPI_EQ P1, " + reg(c) + ", 0");
    emit("MOVIMM " + reg(c) + ", " + std::to_string(0x80000000u));
    emit("AND " + reg(c) + ", " + reg(c) + ", " + v);
    emit("SEL " + reg(t) + ", P1, " + v + ", " + reg(c));
    return reg(t);
}

void Translator::flushInPlace(int d) {
    const std::string r = flushed(reg(d));
    emit("MOV " + reg(d) + ", " + r);
}

// An operand of a narrow integer type (i8, i16) as its 32-bit value, zero-
// or sign-extended: the registers of narrow values may hold other bits above.
std::string Translator::widened(const std::string& type, const std::string& v, bool isSigned) {
    const int bits = type == "i8" ? 8 : type == "i16" ? 16 : 0;
    if (!bits) return v;
    const int t = scratch(), c = scratch();
    emit("MOVIMM " + reg(c) + ", " + std::to_string(32 - bits));
    emit("SHL " + reg(t) + ", " + reg(c) + ", " + v);
    emit(std::string(isSigned ? "SHR.s " : "SHR ") + reg(t) + ", " + reg(c) + ", " + reg(t));
    return reg(t);
}

bool Translator::compare(const std::string& result, bool isFloat, const std::string& rest) {
    // "icmp <pred> <type> a, b"
    std::vector<std::string> w = words(rest);
    while (w.size() > 1 && isFlag(w[1])) w.erase(w.begin() + 1);
    if (w.size() < 4) return fail("the compare " + rest);
    static const std::map<std::string, std::string> ints = {
        {"eq", "EQ"},    {"ne", "NE"},    {"ugt", "GT.u"}, {"uge", "GE.u"}, {"ult", "LT.u"},
        {"ule", "LE.u"}, {"sgt", "GT.s"}, {"sge", "GE.s"}, {"slt", "LT.s"}, {"sle", "LE.s"}};
    // Float predicates: the ordered compare, whether the operands must be
    // ordered too, and whether the answer is the complement (the unordered
    // predicates are the complements of ordered ones).
    struct FloatPred {
        const char* cond;
        bool ordered, negate;
    };
    static const std::map<std::string, FloatPred> floats = {
        {"oeq", {"EQ", false, false}}, {"one", {"NE", true, false}},  {"ogt", {"GT", false, false}},
        {"oge", {"GE", false, false}}, {"olt", {"LT", false, false}}, {"ole", {"LE", false, false}},
        {"ord", {"EQ", true, false}},  {"ueq", {"NE", true, true}},   {"une", {"NE", false, false}},
        {"ugt", {"LE", false, true}},  {"uge", {"LT", false, true}},  {"ult", {"GE", false, true}},
        {"ule", {"GT", false, true}},  {"uno", {"EQ", true, true}},   {"true", {"EQ", false, false}},
    };
    const std::string pred = w[1];
    if (isFloat ? !floats.count(pred) || pred == "true" : !ints.count(pred)) return fail("the compare " + pred);
    const std::string type = w[2];
    const size_t start = rest.find(type, rest.find(pred) + pred.size()) + type.size();
    const std::vector<std::string> ops = splitTop(trim(after(rest, start)));
    if (ops.size() != 2) return fail("the compare " + rest);
    if (type == "i64" && !isFloat) return wideCompare(result, pred, rest);
    std::string a, b;
    if (!operand(type + " " + ops[0], a) || !operand(type + " " + ops[1], b)) return false;
    if (type == "float" || type == "half" ? !isFloat : isFloat) return fail("the compare of type " + type);
    int d;
    if (!defineReg(result, d)) return false;
    if (isFloat) {
        const FloatPred& f = floats.at(pred);
        // Source 0 (named last) compared with source 1; the chip writes a
        // mask, an i1 holds 0 or 1.
        if (pred == "ord" || pred == "uno") {
            const int t = scratch();
            emit("FCMP_EQ " + reg(t) + ", " + a + ", " + a);
            emit("FCMP_EQ " + reg(d) + ", " + b + ", " + b);
            emit("AND " + reg(d) + ", " + reg(t) + ", " + reg(d));
        } else {
            emit(std::string("FCMP_") + f.cond + " " + reg(d) + ", " + b + ", " + a);
            if (f.ordered) {
                const int t = scratch(), u = scratch();
                emit("FCMP_EQ " + reg(t) + ", " + a + ", " + a);
                emit("FCMP_EQ " + reg(u) + ", " + b + ", " + b);
                emit("AND " + reg(t) + ", " + reg(u) + ", " + reg(t));
                emit("AND " + reg(d) + ", " + reg(t) + ", " + reg(d));
            }
        }
        emit("ANDI " + reg(d) + ", " + reg(d) + ", 1");
        if (f.negate) emit("XORI " + reg(d) + ", " + reg(d) + ", 1");
        return true;
    }
    std::string cond = ints.at(pred);
    std::string mod;
    const size_t dot = cond.find('.');
    if (dot != std::string::npos) {
        mod = cond.substr(dot) == ".s" ? ".s" : "";
        cond.erase(dot);
    }
    a = widened(type, a, mod == ".s");
    b = widened(type, b, mod == ".s");
    emit("ICMP_" + cond + mod + " " + reg(d) + ", " + b + ", " + a);
    emit("ANDI " + reg(d) + ", " + reg(d) + ", 1");
    return true;
}

// The size and alignment of an IR type: integers, floats, pointers (8
// bytes), arrays, vectors (three elements take four) and structures (the
// program's named ones from its type lines).
bool Translator::layout(const std::string& type, uint64_t& size, uint64_t& align) const {
    const std::string t = trim(type);
    uint32_t scalar;
    if (typeSize(t, scalar)) return size = align = scalar, true;
    if (t == "i1") return size = align = 1, true;
    if (!t.empty() && t.back() == '*') return size = align = 8, true;
    if (t.size() > 2 && (t[0] == '[' || t[0] == '<') && t[1] != '{') {
        const size_t x = t.find(" x ");
        if (x == std::string::npos) return false;
        const uint64_t n = std::strtoull(t.c_str() + 1, nullptr, 10);
        uint64_t es, ea;
        if (!layout(t.substr(x + 3, t.size() - x - 4), es, ea) || n > (1u << 24)) return false;
        if (t[0] == '[') return size = es * n, align = ea, true;
        const uint64_t lanes = n == 3 ? 4 : n;
        return size = align = es * lanes, true;
    }
    std::string fields;
    bool packed = false;
    if (t[0] == '%') {
        auto it = structs_.find(t);
        if (it == structs_.end()) return false;
        fields = it->second;
    } else {
        fields = t;
    }
    if (fields.compare(0, 2, "<{") == 0) packed = true, fields = fields.substr(1, fields.size() - 2);
    if (fields.size() < 2 || fields[0] != '{') return false;
    uint64_t at = 0, most = 1;
    for (const std::string& f : splitTop(fields.substr(1, fields.size() - 2))) {
        uint64_t fs, fa;
        if (!layout(f, fs, fa)) return false;
        if (packed) fa = 1;
        at = (at + fa - 1) / fa * fa + fs;
        most = std::max(most, fa);
    }
    return size = (at + most - 1) / most * most, align = most, true;
}

// The byte offset of field `index` of a structure type, and its type.
bool Translator::field(const std::string& type, int64_t index, uint64_t& offset, std::string& fieldType) const {
    std::string fields = trim(type);
    if (fields[0] == '%') {
        auto it = structs_.find(fields);
        if (it == structs_.end()) return false;
        fields = it->second;
    }
    const bool packed = fields.compare(0, 2, "<{") == 0;
    if (packed) fields = fields.substr(1, fields.size() - 2);
    if (fields.size() < 2 || fields[0] != '{') return false;
    const std::vector<std::string> list = splitTop(fields.substr(1, fields.size() - 2));
    if (index < 0 || size_t(index) >= list.size()) return false;
    uint64_t at = 0;
    for (size_t i = 0;; ++i) {
        uint64_t fs, fa;
        if (!layout(list[i], fs, fa)) return false;
        if (packed) fa = 1;
        at = (at + fa - 1) / fa * fa;
        if (i == size_t(index)) return offset = at, fieldType = list[i], true;
        at += fs;
    }
}

// An address: "T, T addrspace(N)* base, i64 a, i32 b, ...". The first index
// steps over whole elements of T, the next ones into arrays, vectors and
// structures (whose indices are constants).
bool Translator::address(const std::string& text, Pointer& p, int d) {
    std::string tail = trim(text);
    if (tail.compare(0, 9, "inbounds ") == 0) tail = trim(tail.substr(9));
    const std::vector<std::string> parts = splitTop(tail);
    if (parts.size() < 3) return fail("the address " + text);
    if (!pointerOf(parts[1], p)) return false;
    std::string type = parts[0];
    int64_t bytes = 0;
    std::vector<std::pair<int, uint64_t>> scaled;  // register, element size
    for (size_t k = 2; k < parts.size(); ++k) {
        std::vector<std::string> idx = words(parts[k]);
        while (idx.size() > 2 && isFlag(idx[0])) idx.erase(idx.begin());
        if (idx.size() != 2) return fail("the index " + parts[k]);
        int64_t c = 0;
        const bool constant = intConstant(idx[1], c);
        uint64_t size = 0, align = 0;
        std::string next = type;
        if (k > 2) {
            const std::string t = trim(type);
            if (t[0] == '[' || (t[0] == '<' && t[1] != '{')) {
                const size_t x = t.find(" x ");
                next = t.substr(x + 3, t.size() - x - 4);
            } else {
                uint64_t offset;
                if (!constant || !field(t, c, offset, next)) return fail("the structure field " + parts[k]);
                if (__builtin_add_overflow(bytes, int64_t(offset), &bytes)) return fail("the address " + text);
                type = next;
                continue;
            }
        }
        if (!layout(next, size, align)) return fail("the element type " + next);
        if (constant) {
            // A constant index whose offset does not fit 64 bits addresses
            // nothing the kernel can reach.
            int64_t step;
            if (__builtin_mul_overflow(c, int64_t(size), &step) || __builtin_add_overflow(bytes, step, &bytes))
                return fail("the address " + text);
        } else {
            int r;
            if (!valueReg(idx[1], r)) return false;
            scaled.push_back({r, size});
        }
        type = next;
    }
    int from;
    if (!offsetReg(p, from)) return false;
    std::string sum = reg(from);
    for (const auto& [r, size] : scaled) {
        const int t = scratch();
        uint32_t shift = 0;
        while ((1ull << shift) < size) ++shift;
        if ((1ull << shift) == size) {
            emit("SHLI " + reg(t) + ", " + reg(r) + ", " + std::to_string(shift));
        } else {
            const int c = scratch();
            emit("MOVIMM " + reg(c) + ", " + std::to_string(uint32_t(size)));
            multiply(t, reg(r), reg(c), false, false);
        }
        emit("IADD " + reg(d) + ", " + reg(t) + ", " + sum);
        sum = reg(d);
    }
    if (bytes >= -4096 && bytes < 4096) {
        emit("IADDI " + reg(d) + ", " + sum + ", " + std::to_string(bytes));
    } else {
        const int t = scratch();
        emit("MOVIMM " + reg(t) + ", " + std::to_string(uint32_t(bytes)));
        emit("IADD " + reg(d) + ", " + reg(t) + ", " + sum);
    }
    p.offset = d;
    return true;
}

// A typed pointer operand: a value the kernel computed, a program-scope
// variable, or a constant address expression or cast of one.
bool Translator::pointerOf(const std::string& typed, Pointer& p) {
    const std::string t = trim(typed);
    const size_t expr = t.find("getelementptr");
    if (expr != std::string::npos) {
        const size_t open = t.find('(', expr), close = t.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) return fail("the address " + t);
        std::string inner = t.substr(expr + 13, open - expr - 13) + t.substr(open + 1, close - open - 1);
        return address(inner, p, scratch());
    }
    const size_t cast = t.find("bitcast (");
    const size_t spaceCast = t.find("addrspacecast (");
    if (cast != std::string::npos || spaceCast != std::string::npos) {
        const size_t open = t.find('(', cast != std::string::npos ? cast : spaceCast);
        const size_t to = t.rfind(" to ");
        if (to == std::string::npos || to < open) return fail("the cast " + t);
        return pointerOf(t.substr(open + 1, to - open - 1), p);
    }
    const std::string name = lastWord(t);
    auto it = pointers_.find(name);
    if (it == pointers_.end()) return fail("the pointer " + name);
    p = it->second;
    return true;
}

bool Translator::gep(const std::string& result, const std::string& rest) {
    // "getelementptr inbounds T, T addrspace(N)* %p, i64 %i, ..."
    int d;
    if (!defineReg(result, d)) return false;
    Pointer p;
    if (!address(rest.substr(std::strlen("getelementptr")), p, d)) return false;
    if (p.gpu()) {
        // An address read from memory: the element's own address.
        Pair pair;
        if (!definePair(result, pair)) return false;
        gpuPlace(p, d);
        emit("MOV " + pair.lo + ", " + reg(kGpuPlaceReg));
        emit("MOV " + pair.hi + ", " + reg(kGpuPlaceReg + 1));
        p = Pointer{};
        p.addrLo = std::stoi(pair.lo.substr(1)), p.addrHi = std::stoi(pair.hi.substr(1));
    }
    pointers_[result] = p;
    regs_.erase(result);
    return true;
}

// The register an access moves: a store's operand, or a load's result
// defined as `d`.
bool Translator::accessValue(const std::string& result, const std::string& typedValue, bool store, std::string& value,
                             int& d) {
    if (store) return operand(typedValue, value);
    if (!defineReg(result, d)) return false;
    value = reg(d);
    return true;
}

bool Translator::memoryAccess(const std::string& result, const std::string& rest, bool store) {
    // "load T, T addrspace(N)* %p, align 4" and "store T %v, T addrspace(N)* %p, align 4".
    std::string body = trim(after(rest, store ? 6 : 5));
    // A volatile access is an access: every one reaches memory here.
    if (body.compare(0, 9, "volatile ") == 0) body = trim(body.substr(9));
    const std::vector<std::string> parts = splitTop(body);
    if (parts.size() < 2) return fail("the access " + rest);
    Pointer p;
    if (!pointerOf(parts[1], p)) return false;
    const std::string type = firstWord(parts[0]);
    // Device-side events and queues are tokens: a word (the place's first
    // of two).
    if (trim(parts[0]).compare(0, 17, "%opencl.sampler_t") == 0 && store) {
        // A sampler the kernel declares, written into a block's captures: its
        // initialiser value, which the block's kernel (declaring every such
        // value) turns back into the sampler. A sampler argument's state is
        // the host's: a launch record has no place that names it.
        auto init = samplerInits_.find(lastWord(parts[0]));
        if (init == samplerInits_.end())
            return fail(
                "a sampler argument stored to memory (a block capturing one: a launch record has no place that "
                "names a sampler argument; a block takes the samplers its launcher declares)");
        if (!p.priv) return fail("a sampler written to memory other than a block's captures");
        int offset;
        if (!offsetReg(p, offset)) return false;
        const int v = scratch(), at = scratch();
        emit("MOVIMM " + reg(v) + ", " + std::to_string(init->second));
        wordAccess(p, offset, v, true);
        emit("MOVIMM " + reg(v) + ", 0");
        emit("IADDI " + reg(at) + ", " + reg(offset) + ", 4");
        wordAccess(p, at, v, true);
        return true;
    }
    if (trim(parts[0]).compare(0, 12, "%opencl.pipe") == 0 && store)
        return fail(
            "a pipe stored to memory (a block capturing one: the replay binds a block's kernel no pipe "
            "information, and a pipe argument has no word that gives its ring's address)");
    if (trim(parts[0]).compare(0, 8, "%opencl.") == 0) {
        int offset;
        if (!offsetReg(p, offset)) return false;
        std::string value;
        int d = -1;
        // An image written into a block's captures: the index of the
        // argument that holds it, which the launch record names for the
        // replay to bind.
        auto image = store ? paramIndex_.find(lastWord(parts[0])) : paramIndex_.end();
        if (image != paramIndex_.end() && args_[image->second].kind == ArgKind::Image) {
            if (!p.priv) return fail("an image written to memory other than a block's captures");
        } else if (!accessValue(result, parts[0], store, value, d)) {
            return false;
        }
        const int v = scratch(), zero = scratch(), at = scratch();
        if (value.empty())
            emit("MOVIMM " + reg(v) + ", " + std::to_string(image->second));
        else
            emit("MOV " + reg(v) + ", " + value);
        wordAccess(p, offset, v, store);
        if (!store) {
            emit("MOV " + value + ", " + reg(v));
            return true;
        }
        emit("MOVIMM " + reg(zero) + ", 0");
        emit("IADDI " + reg(at) + ", " + reg(offset) + ", 4");
        wordAccess(p, at, zero, true);
        return true;
    }
    // A stored pointer: its type's first or second word ends in '*' ("i8*
    // %5", "i8 addrspace(1)* %5", "i8 addrspace(4)* addrspacecast (...)"),
    // or all but the value's name does ("<4 x float> addrspace(1)* %0").
    const std::vector<std::string> typeWords = words(parts[0]);
    const size_t nameAt = parts[0].rfind(' ');
    const std::string storedType = nameAt == std::string::npos ? std::string() : trim(parts[0].substr(0, nameAt));
    const bool pointerValue = (!typeWords.empty() && typeWords[0].back() == '*') ||
                              (typeWords.size() > 1 && typeWords[1].back() == '*') ||
                              (!storedType.empty() && storedType.back() == '*');
    if (store && pointerValue) {
        int offset;
        return offsetReg(p, offset) && storePointer(parts[0], p, offset);
    }
    if (!store && trim(parts[0]).back() == '*') {
        // A program-scope pointer variable that no code of the program
        // writes holds its initial target: the load is that place.
        const std::string from = lastWord(parts[1]);
        for (size_t i = 0; i < globals_.size(); ++i) {
            const GlobalVar& g = globals_[i];
            if (from != "@" + g.name || !g.isPointer || storedGlobals_.count(from)) continue;
            for (size_t t = 0; t < globals_.size(); ++t) {
                if (globals_[t].name != g.target) continue;
                int d;
                if (!defineReg(result, d)) return false;
                emit("MOVIMM " + reg(d) + ", " + std::to_string(uint32_t(g.targetOffset)));
                pointers_[result] = Pointer{false, firstGlobalSlot_ + uint32_t(t), d};
                regs_.erase(result);
                return true;
            }
        }
        // A global pointer read from memory (a block's captured buffer): its GPU
        // address, reached by address from then on.
        if (trim(parts[0]).find("addrspace(1)*") != std::string::npos && assignedHigh_.count(result)) {
            int offset;
            Pair d;
            if (!offsetReg(p, offset) || !definePair(result, d)) return false;
            const int hiAt = scratch();
            emit("IADDI " + reg(hiAt) + ", " + reg(offset) + ", 4");
            const int lo = std::stoi(d.lo.substr(1)), hi = std::stoi(d.hi.substr(1));
            wordAccess(p, offset, lo, false);
            wordAccess(p, hiAt, hi, false);
            Pointer q;
            q.addrLo = lo, q.addrHi = hi;
            pointers_[result] = q;
            return true;
        }
        return fail("a pointer loaded from memory");
    }
    uint32_t size;
    if (type != "i64" && (!typeSize(type, size) || (size != 4 && !(size < 4 && (type[0] == 'i' || type == "half")))))
        return fail("an access of type " + type);
    int offset;
    if (!offsetReg(p, offset)) return false;
    if (type == "i64") return wideAccess(result, parts[0], p, offset, store);
    if (size < 4) return narrowAccess(result, parts[0], p, offset, size, store);
    std::string value;
    int d = -1;
    if (!accessValue(result, parts[0], store, value, d)) return false;
    if (p.gpu()) {
        gpuPlace(p, offset);
        emit(std::string(store ? "GM_ST.rp1 " : "GM_LD.rp1 ") + value + ", " + reg(kGpuPlaceReg) + ", uint32");
    } else if (p.priv) {
        emit(std::string(store ? "PM_WR " : "PM_RD ") + value + ", " + reg(offset));
    } else if (p.local) {
        const int t = scratch();
        emit("SHRI " + reg(t) + ", " + reg(offset) + ", 2");
        emit(std::string(store ? "SM_WR " : "SM_RD ") + value + ", " + reg(t));
    } else {
        emit(std::string(store ? "STU " : "LDU ") + value + ", " + reg(offset) + ", U" + std::to_string(p.slot) +
             (store ? "" : ", uint32"));
    }
    return true;
}

// A byte or a 16-bit access: the word that holds it, read and shifted; a
// store changes only its bytes of the word, through two atomics on global
// memory (clear, then set), so that work-items writing the other bytes of
// the word keep theirs.
bool Translator::narrowAccess(const std::string& result, const std::string& typedValue, const Pointer& p, int offset,
                              uint32_t size, bool store) {
    const int word = scratch(), shift = scratch(), t = scratch();
    // Through an address (which itself may fall inside a word: a pointer
    // selected at run time, a block's captured element) the whole address
    // is aligned, else the offset.
    const int at = p.gpu() ? kGpuPlaceReg : offset;
    if (p.gpu()) gpuPlace(p, offset);
    emit("ANDI " + reg(shift) + ", " + reg(at) + ", 3");
    emit("SHLI " + reg(shift) + ", " + reg(shift) + ", 3");
    emit("ANDI " + reg(t) + ", " + reg(at) + ", 3");
    emit("IADD " + reg(p.gpu() ? at : word) + ", -" + reg(t) + ", " + reg(at));  // the aligned address
    if (p.local) emit("SHRI " + reg(word) + ", " + reg(word) + ", 2");
    if (!store) {
        int d;
        if (!defineReg(result, d)) return false;
        if (p.gpu())
            emit("GM_LD.rp1 " + reg(d) + ", " + reg(kGpuPlaceReg) + ", uint32");
        else if (p.priv)
            emit("PM_RD " + reg(d) + ", " + reg(word));
        else if (p.local)
            emit("SM_RD " + reg(d) + ", " + reg(word));
        else
            emit("LDU " + reg(d) + ", " + reg(word) + ", U" + std::to_string(p.slot) + ", uint32");
        emit("SHR " + reg(d) + ", " + reg(shift) + ", " + reg(d));
        if (firstWord(typedValue) == "half") halfFromBits(d, reg(d));
        return true;
    }
    std::string value;
    if (!operand(typedValue, value)) return false;
    if (firstWord(typedValue) == "half") value = halfBits(value);
    const int mask = scratch(), bits = scratch();
    emit("MOVIMM " + reg(mask) + ", " + std::to_string(size == 1 ? 0xFFu : 0xFFFFu));
    emit("AND " + reg(bits) + ", " + reg(mask) + ", " + value);
    emit("SHL " + reg(bits) + ", " + reg(shift) + ", " + reg(bits));
    emit("SHL " + reg(mask) + ", " + reg(shift) + ", " + reg(mask));
    emit("MOVIMM " + reg(t) + ", 4294967295");
    emit("XOR " + reg(mask) + ", " + reg(t) + ", " + reg(mask));  // the other bytes
    if (p.gpu()) {
        emit("GM_REDU.rp1 " + reg(t) + ", " + reg(kGpuPlaceReg) + ", VOID, " + reg(mask) + ", AND, uint32");
        emit("GM_REDU.rp1 " + reg(t) + ", " + reg(kGpuPlaceReg) + ", VOID, " + reg(bits) + ", OR, uint32");
    } else if (p.priv) {
        // The work-item's own word: read, changed and written back.
        emit("PM_RD " + reg(t) + ", " + reg(word));
        emit("AND " + reg(t) + ", " + reg(mask) + ", " + reg(t));
        emit("OR " + reg(t) + ", " + reg(bits) + ", " + reg(t));
        emit("PM_WR " + reg(t) + ", " + reg(word));
    } else if (p.local) {
        emit("SM_RD " + reg(t) + ", " + reg(word));
        emit("AND " + reg(t) + ", " + reg(mask) + ", " + reg(t));
        emit("OR " + reg(t) + ", " + reg(bits) + ", " + reg(t));
        emit("SM_WR " + reg(t) + ", " + reg(word));
    } else {
        const std::string slot = ", U" + std::to_string(p.slot);
        emit("REDUU " + reg(t) + ", " + reg(word) + ", VOID, " + reg(mask) + slot + ", AND, uint32");
        emit("REDUU " + reg(t) + ", " + reg(word) + ", VOID, " + reg(bits) + slot + ", OR, uint32");
    }
    return true;
}

// A 32-bit product: IMUL writes the low word to its destination and the high
// word to the register after it, so it writes the pair kept for it.
void Translator::multiply(int d, const std::string& a, const std::string& b, bool isSigned, bool high) {
    emit(std::string(isSigned ? "IMUL.s " : "IMUL ") + reg(kProductReg) + ", " + b + ", " + a);
    emit("MOV " + reg(d) + ", " + reg(kProductReg + (high ? 1 : 0)));
}

// Division and remainder by shift and subtract, one quotient bit a step from
// the top. The result is defined for every pair: a zero divisor gives the
// quotient of all ones and the dividend as remainder, INT_MIN / -1 gives
// INT_MIN with remainder 0; nothing traps.
void Translator::divide(int d, const std::string& a, const std::string& b, bool isSigned, bool remainder) {
    const int n = kFirstLoopReg, m = n + 1, q = n + 2, r = n + 3, i = n + 4, t = n + 5;
    emit("MOV " + reg(n) + ", " + a);
    emit("MOV " + reg(m) + ", " + b);
    if (isSigned) {
        // The magnitudes, each negated where its sign bit is set.
        for (int v : {n, m}) {
            emit("MOVIMM " + reg(t) + ", 0");
            emit("IADD " + reg(t) + ", -" + reg(v) + ", " + reg(t));
            emit("ICMPI_LT.s P1, " + reg(v) + ", 0");
            emit("SEL " + reg(v) + ", P1, " + reg(v) + ", " + reg(t));
        }
    }
    emit("MOVIMM " + reg(q) + ", 0");
    emit("MOVIMM " + reg(r) + ", 0");
    emit("MOVIMM " + reg(i) + ", 31");
    const std::string loop = prefix_ + "D" + std::to_string(nextLabel_++);
    emit(loop + ":");
    emit("SHR " + reg(t) + ", " + reg(i) + ", " + reg(n));
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("SHLI " + reg(r) + ", " + reg(r) + ", 1");
    emit("OR " + reg(r) + ", " + reg(t) + ", " + reg(r));
    emit("ICMP_GE P1, " + reg(m) + ", " + reg(r));
    emit("IADD " + reg(t) + ", -" + reg(m) + ", " + reg(r));
    emit("SEL " + reg(r) + ", P1, " + reg(r) + ", " + reg(t));
    emit("MOVIMM " + reg(t) + ", 1");
    emit("SHL " + reg(t) + ", " + reg(i) + ", " + reg(t));
    emit("OR " + reg(t) + ", " + reg(t) + ", " + reg(q));
    emit("SEL " + reg(q) + ", P1, " + reg(q) + ", " + reg(t));
    emit("IADDI " + reg(i) + ", " + reg(i) + ", -1");
    emit("ICMPI_NE " + reg(t) + ", " + reg(i) + ", -1");
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + loop);
    const int out = remainder ? r : q;
    if (isSigned) {
        // A remainder takes the dividend's sign, a quotient the sign of the
        // product of the operands' signs.
        if (remainder)
            emit("MOV " + reg(t) + ", " + a);
        else
            emit("XOR " + reg(t) + ", " + b + ", " + a);
        emit("ICMPI_LT.s P1, " + reg(t) + ", 0");
        emit("MOVIMM " + reg(t) + ", 0");
        emit("IADD " + reg(t) + ", -" + reg(out) + ", " + reg(t));
        emit("SEL " + reg(d) + ", P1, " + reg(out) + ", " + reg(t));
    } else {
        emit("MOV " + reg(d) + ", " + reg(out));
    }
}

// The one bits of a word: summed in pairs, nibbles, bytes, then halves.
void Translator::popCount(int d, const std::string& a) {
    const int x = kFirstLoopReg, t = x + 1, m = x + 2;
    emit("MOV " + reg(x) + ", " + a);
    const struct {
        int shift;
        uint32_t mask;
    } steps[] = {{1, 0x55555555u}, {2, 0x33333333u}, {4, 0x0F0F0F0Fu}, {8, 0x00FF00FFu}, {16, 0x0000FFFFu}};
    for (const auto& st : steps) {
        emit("MOVIMM " + reg(m) + ", " + std::to_string(st.mask));
        emit("SHRI " + reg(t) + ", " + reg(x) + ", " + std::to_string(st.shift));
        emit("AND " + reg(t) + ", " + reg(m) + ", " + reg(t));
        emit("AND " + reg(x) + ", " + reg(m) + ", " + reg(x));
        emit("IADD " + reg(x) + ", " + reg(t) + ", " + reg(x));
    }
    emit("MOV " + reg(d) + ", " + reg(x));
}

// The leading zero bits of a word (32 for zero), by halving steps.
void Translator::countLeadingZeros(int d, const std::string& a) {
    const int x = kFirstLoopReg, c = x + 1, t = x + 2, u = x + 3;
    emit("MOV " + reg(x) + ", " + a);
    emit("MOVIMM " + reg(c) + ", 0");
    for (int step : {16, 8, 4, 2, 1}) {
        // Where the top `step` bits are zero: count them and shift them out.
        emit("SHRI " + reg(t) + ", " + reg(x) + ", " + std::to_string(32 - step));
        emit("ICMPI_EQ P1, " + reg(t) + ", 0");
        emit("IADDI " + reg(u) + ", " + reg(c) + ", " + std::to_string(step));
        emit("SEL " + reg(c) + ", P1, " + reg(c) + ", " + reg(u));
        emit("SHLI " + reg(u) + ", " + reg(x) + ", " + std::to_string(step));
        emit("SEL " + reg(x) + ", P1, " + reg(x) + ", " + reg(u));
    }
    // Still zero after 31 counted bits: the word was zero.
    emit("ICMPI_EQ P1, " + reg(x) + ", 0");
    emit("IADDI " + reg(u) + ", " + reg(c) + ", 1");
    emit("SEL " + reg(d) + ", P1, " + reg(c) + ", " + reg(u));
}

// The string-table index of a constant string operand (the address of a
// program-scope character array, as printf's format or a %s argument).
bool Translator::stringIndex(const std::string& text, uint32_t& index) {
    const size_t at = text.find('@');
    if (at == std::string::npos || !printf_) return fail("the string " + text);
    size_t end = at + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                 text[end] == '_' || text[end] == '$' || text[end] == '-'))
        ++end;
    const std::string name = text.substr(at + 1, end - at - 1);
    const GlobalVar* g = nullptr;
    for (const GlobalVar& v : globals_) g = v.name == name ? &v : g;
    if (!g || g->isPointer || g->data.empty() || g->data.back() != 0) return fail("the string @" + name);
    if (text.find(", i64 0, i64 0)") == std::string::npos && text.find('(') != std::string::npos)
        return fail("a string that starts inside its array");
    auto it = std::find(printf_->strings.begin(), printf_->strings.end(), name);
    index = uint32_t(it - printf_->strings.begin());
    if (it == printf_->strings.end()) printf_->strings.push_back(name);
    return true;
}

// printf: a record appended to the launch's printf buffer, whose first word
// counts the bytes of the records after it: the format's string index, the
// argument count, each argument's kind (4 a 32-bit value, 8 a 64-bit one,
// all ones a string's index), then the values. The space is taken with an
// atomic add on the count.
// OpenCL's vector conversions ("%v4hlf", "%5.1v2hd") written out as the
// scalar conversions the driver's printer formats, one a lane, joined by
// commas as OpenCL prints a vector (the flags, width and precision on each;
// hh, h and l keep their meaning, hl is the 32-bit lanes' length, none).
// convs gets each argument's conversion and its lanes' bits (hh 8, h 16, l
// 64, else 32), so that a narrow lane is extended as the conversion reads
// it. False for a malformed vector conversion.
bool expandVectorFormat(const std::string& format, std::string& text, std::vector<std::pair<char, int>>& convs,
                        bool& vectors) {
    vectors = false;
    text.clear();
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            text += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            text += "%%";
            i += 2;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0", format[j])) ++j;
        while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '.')) ++j;
        const std::string head = format.substr(i, j - i);
        unsigned lanes = 0;
        if (j < format.size() && format[j] == 'v') {
            size_t k = j + 1;
            while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
            lanes = k > j + 1 && k - j <= 3 ? unsigned(std::stoul(format.substr(j + 1, k - j - 1))) : 0;
            if (lanes != 2 && lanes != 3 && lanes != 4 && lanes != 8 && lanes != 16) return false;
            j = k;
        }
        size_t l = j;
        while (l < format.size() && (format[l] == 'h' || format[l] == 'l')) ++l;
        const std::string length = format.substr(j, l - j);
        if (l >= format.size()) {
            text += format.substr(i);
            break;
        }
        const char conv = format[l];
        const int bits = length == "hh" ? 8 : length == "h" ? 16 : length == "l" ? 64 : 32;
        if (!lanes) {
            text += format.substr(i, l + 1 - i);
            convs.push_back({conv, bits});
        } else {
            if (length != "hh" && length != "h" && length != "hl" && length != "l" && length != "") return false;
            if (!std::strchr("diouxXaAeEfFgG", conv)) return false;
            vectors = true;
            for (unsigned k = 0; k < lanes; ++k) {
                text += (k ? "," : "") + head + (length == "hl" ? "" : length) + conv;
                convs.push_back({conv, bits});
            }
        }
        i = l + 1;
    }
    return true;
}

bool Translator::printfCall(const std::string& result, const std::vector<std::string>& args) {
    if (!printf_) return fail("printf");
    if (args.empty()) return fail("printf without a format");
    uint32_t format;
    if (!stringIndex(args[0], format)) return false;
    // A format with vector conversions: the scalar form, a string of the
    // translation's own.
    std::vector<std::pair<char, int>> convs;
    {
        const std::string& name = printf_->strings[format];
        const GlobalVar* g = nullptr;
        for (const GlobalVar& v : globals_) g = v.name == name ? &v : g;
        const std::string original(g->data.begin(), g->data.end() - 1);
        std::string text;
        bool vectors;
        if (!expandVectorFormat(original, text, convs, vectors))
            return fail("a printf vector conversion that is not OpenCL's (its size or length)");
        if (vectors) {
            std::string made;
            for (const auto& [n, t] : printf_->made)
                if (t == text) made = n;
            if (made.empty()) {
                made = ".oclc.format." + std::to_string(printf_->made.size());
                printf_->made[made] = text;
            }
            auto it = std::find(printf_->strings.begin(), printf_->strings.end(), made);
            format = uint32_t(it - printf_->strings.begin());
            if (it == printf_->strings.end()) printf_->strings.push_back(made);
        }
    }
    struct Value {
        Value(uint32_t k, std::string l, std::string h, std::string n = "", bool s = false)
            : kind(k), low(std::move(l)), high(std::move(h)), narrow(std::move(n)), isSigned(s) {}
        uint32_t kind;
        std::string low, high;  // registers or immediates ("#n")
        std::string narrow;     // "i8" or "i16": a lane to extend
        bool isSigned;
    };
    std::vector<Value> values;
    for (size_t i = 1; i < args.size(); ++i) {
        std::vector<std::string> w = words(args[i]);
        while (w.size() > 2 && isFlag(w[1])) w.erase(w.begin() + 1);
        if (w.empty()) return fail("the printf argument " + args[i]);
        const std::string type = w[0];
        if (args[i].find('*') != std::string::npos) {
            uint32_t index;
            if (!stringIndex(args[i], index)) return false;
            values.push_back({0xFFFFFFFFu, "#" + std::to_string(index), "#0"});
        } else if (type == "double") {
            const std::string v = w.back();
            if (v[0] == '%') {
                if (!floatAsDouble_.count(v)) return fail("a double printf argument");
                values.push_back({8, v, ""});
            } else {
                double d;
                if (v.compare(0, 2, "0x") == 0 && v.size() == 18) {
                    const uint64_t b = std::strtoull(v.c_str() + 2, nullptr, 16);
                    std::memcpy(&d, &b, 8);
                } else {
                    d = std::strtod(v.c_str(), nullptr);
                }
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                values.push_back({8, "#" + std::to_string(uint32_t(bits)), "#" + std::to_string(uint32_t(bits >> 32))});
            }
        } else if (type == "i64") {
            int64_t n;
            Pair p;
            if (w.back()[0] != '%' && intConstant(w.back(), n))
                values.push_back({8, "#" + std::to_string(uint32_t(uint64_t(n))),
                                  "#" + std::to_string(uint32_t(uint64_t(n) >> 32))});
            else if (pairOf(args[i], p))
                values.push_back({8, p.lo, p.hi});
            else
                return false;
        } else if (type == "i32" || type == "float" || type == "half" || type == "i8" || type == "i16") {
            // A narrow lane of a vector: extended as its conversion reads it
            // (the signed ones by its sign), to the bits of its length.
            const bool narrow = type == "i8" || type == "i16";
            const char conv = i - 1 < convs.size() ? convs[i - 1].first : 'd';
            const bool isSigned = conv == 'd' || conv == 'i';
            std::string v;
            int64_t n;
            if (w.back()[0] != '%' && intConstant(w.back(), n)) {
                if (narrow) {
                    const int bits = type == "i8" ? 8 : 16;
                    const uint64_t mask = (uint64_t(1) << bits) - 1;
                    n = int64_t(uint64_t(n) & mask);
                    if (isSigned && (n >> (bits - 1)) != 0) n -= int64_t(1) << bits;
                }
                v = "#" + std::to_string(uint32_t(n));
            } else if (!operand(args[i], v)) {
                return false;
            } else if (narrow) {
                // Extended where the record is written (a scratch register
                // would not last until then).
                values.push_back({4, v, "#0", type, isSigned});
                continue;
            }
            values.push_back({4, v, "#0"});
        } else {
            return fail("a printf argument of type " + type);
        }
    }
    uint32_t bytes = 8;
    for (const Value& v : values) bytes += 4 + (v.kind == 4 ? 4 : 8);
    const int at = kFirstLoopReg, where = at + 1, word = at + 2, room = at + 3, next = at + 4, old = at + 5, t = at + 6;
    const std::string slot = ", U" + std::to_string(printf_->slot);
    // The driver gives the launch 128 bytes a work-item, which every
    // work-item's records share: a record is written only where it fits
    // whole (its place taken with a compare-and-exchange of the byte count),
    // else printf answers -1 and the count stays, so that the records
    // written are all the driver reads.
    const std::string retry = prefix_ + "P" + std::to_string(nextLabel_++), full = retry + "_full",
                      done = retry + "_end";
    emit("MOV " + reg(room) + ", CB[" + std::to_string(kGlobalSizeWord) + "]");
    for (uint32_t k = 1; k < 3; ++k) {
        emit("MOV " + reg(t) + ", CB[" + std::to_string(kGlobalSizeWord + k) + "]");
        emit("IMUL " + reg(kProductReg) + ", " + reg(t) + ", " + reg(room));
        emit("MOV " + reg(room) + ", " + reg(kProductReg));
    }
    emit("SHLI " + reg(room) + ", " + reg(room) + ", 7");
    emit("MOVIMM " + reg(where) + ", 0");
    emit(retry + ":");
    emit("LDU " + reg(at) + ", " + reg(where) + slot + ", uint32");
    emit("MOVIMM " + reg(t) + ", " + std::to_string(bytes + 4));
    emit("IADD " + reg(next) + ", " + reg(t) + ", " + reg(at));
    emit("ICMP_LT.u " + reg(t) + ", " + reg(next) + ", " + reg(room));  // room < the record's end
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + full);
    emit("IADDI " + reg(next) + ", " + reg(at) + ", " + std::to_string(bytes));
    emit("REDUU " + reg(old) + ", " + reg(where) + ", " + reg(next) + ", " + reg(at) + slot + ", CMP_EXCH, uint32");
    emit("ICMP_NE " + reg(t) + ", " + reg(at) + ", " + reg(old));
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + retry);
    emit("IADDI " + reg(at) + ", " + reg(at) + ", 4");
    uint32_t offset = 0;
    // One word of the record: a register, or an immediate through a register.
    auto put = [&](const std::string& v) {
        std::string r = v;
        if (v[0] == '#') {
            emit("MOVIMM " + reg(word) + ", " + v.substr(1));
            r = reg(word);
        }
        emit("IADDI " + reg(where) + ", " + reg(at) + ", " + std::to_string(offset));
        emit("STU " + r + ", " + reg(where) + slot);
        offset += 4;
    };
    put("#" + std::to_string(format));
    put("#" + std::to_string(values.size()));
    for (const Value& v : values) put("#" + std::to_string(v.kind));
    for (const Value& v : values) {
        if (v.kind == 8 && v.high.empty()) {
            // The float widened: FPTDP writes the double to the pair.
            int r;
            if (!valueReg(v.low, r)) return false;
            emit("FPTDP " + reg(kProductReg) + ", " + reg(r));
            put(reg(kProductReg));
            put(reg(kProductReg + 1));
            continue;
        }
        put(v.narrow.empty() ? v.low : widened(v.narrow, v.low, v.isSigned));
        if (v.kind != 4) put(v.high);
    }
    printf_->used = true;
    int d = -1;
    if (!result.empty() && !defineReg(result, d)) return false;
    if (d >= 0) emit("MOVIMM " + reg(d) + ", 0");
    emit("B VOID, " + done);
    emit(full + ":");
    if (d >= 0) emit("MOVIMM " + reg(d) + ", 4294967295");
    emit(done + ":");
    return true;
}

// The built-in functions the library leaves to the device (its primitives)
// and the intrinsics the passes leave, on 32-bit floats and integers. Not
// handled: a call the caller reports by name.
// The conversions between the 32-bit and narrower scalar types:
// "_Z15convert_int_rtzf", "_Z17convert_char_satj" and the like. Float to
// integer rounds as the mode says (toward zero by default) and saturates to
// the target's range (NaN gives 0), which is what _sat asks and what the
// unsaturated forms leave undefined; integer to integer keeps the low bits,
// or clamps with _sat; integer to float rounds to nearest even, or as the
// mode says.
bool Translator::conversion(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                            bool& handled) {
    handled = false;
    if (name.compare(0, 2, "_Z") != 0 || args.size() != 1) return true;
    size_t at = 2;
    const size_t len = std::strtoul(name.c_str() + at, nullptr, 10);
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    if (name.compare(at, 8, "convert_") != 0 || at + len + 1 != name.size()) return true;
    std::string base = name.substr(at + 8, len - 8);
    const char from = name.back();
    std::string mode;
    bool sat = false;
    for (const char* m : {"_rte", "_rtz", "_rtp", "_rtn"})
        if (base.size() > 4 && base.compare(base.size() - 4, 4, m) == 0) mode = m + 1, base.erase(base.size() - 4);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, "_sat") == 0) sat = true, base.erase(base.size() - 4);
    struct Kind {
        const char* name;
        char code;
        unsigned bits;
        bool isSigned, isFloat;
    };
    static const Kind kinds[] = {
        {"char", 'c', 8, true, false},     {"uchar", 'h', 8, false, false},  {"short", 's', 16, true, false},
        {"ushort", 't', 16, false, false}, {"int", 'i', 32, true, false},    {"uint", 'j', 32, false, false},
        {"long", 'l', 64, true, false},    {"ulong", 'm', 64, false, false}, {"float", 'f', 32, true, true},
        {"double", 'd', 64, true, true},   {"half", 0, 16, true, true}};
    const Kind *to = nullptr, *src = nullptr;
    for (const Kind& k : kinds) {
        if (base == k.name) to = &k;
        if (from == k.code) src = &k;
    }
    if (!to || !src) return true;
    handled = true;
    if (to->bits == 64 || to->code == 0 || (src->bits == 64 && (src->isFloat || to->isFloat)))
        return fail("the conversion " + name + " (64-bit and half values are not carried here)");
    if (sat && to->isFloat) return fail("the conversion " + name);
    std::string v;
    int d;
    if (src->bits == 64) {
        // A 64-bit integer: its low word, or with _sat the target's limit it
        // passes (compared by both words).
        Pair x;
        if (!pairOf(args[0], x) || !defineReg(result, d)) return false;
        emit("MOV " + reg(d) + ", " + x.lo);
        if (!sat) return true;
        const int64_t hi = to->isSigned ? (int64_t(1) << (to->bits - 1)) - 1 : (int64_t(1) << to->bits) - 1;
        const int64_t lo = to->isSigned ? -(int64_t(1) << (to->bits - 1)) : 0;
        auto bound = [&](int64_t value) {
            const Pair p{reg(scratch()), reg(scratch())};
            emit("MOVIMM " + p.lo + ", " + std::to_string(uint32_t(uint64_t(value))));
            emit("MOVIMM " + p.hi + ", " + std::to_string(uint32_t(uint64_t(value) >> 32)));
            return p;
        };
        if (src->isSigned) {
            const Pair least = bound(lo);
            lessThan(reg(kFirstLoopReg + 4), x, least, true);
            emit("ICMPI_NE P1, " + reg(kFirstLoopReg + 4) + ", 0");
            emit("SEL " + reg(d) + ", P1, " + reg(d) + ", " + least.lo);
        }
        const Pair most = bound(hi);
        lessThan(reg(kFirstLoopReg + 4), most, x, src->isSigned);
        emit("ICMPI_NE P1, " + reg(kFirstLoopReg + 4) + ", 0");
        emit("SEL " + reg(d) + ", P1, " + reg(d) + ", " + most.lo);
        return true;
    }
    if (!operand(args[0], v) || !defineReg(result, d)) return false;
    const std::string fromType = firstWord(args[0]);
    if (to->isFloat && src->isFloat) {
        emit("MOV " + reg(d) + ", " + v);
        return true;
    }
    if (to->isFloat) {
        intToFloat(d, widened(fromType, v, src->isSigned), src->isSigned, mode);
        return true;
    }
    if (src->isFloat) {
        // The fixed-point form of the target's width: a signed one counts
        // its bits beside the sign.
        static const std::map<std::string, std::string> rounding = {
            {"", "Z"}, {"rtz", "Z"}, {"rte", "NE"}, {"rtp", "PI"}, {"rtn", "NI"}};
        emit("FPTFX_" + rounding.at(mode) + (to->isSigned ? ".s " : " ") + reg(d) + ", " + v + ", FX" +
             std::to_string(to->isSigned ? to->bits - 1 : to->bits) + ".0");
        return true;
    }
    std::string x = widened(fromType, v, src->isSigned);
    if (sat) {
        const int64_t hi = to->isSigned ? (int64_t(1) << (to->bits - 1)) - 1 : (int64_t(1) << to->bits) - 1;
        const int64_t lo = to->isSigned ? -(int64_t(1) << (to->bits - 1)) : 0;
        const int c = scratch(), t = scratch();
        if (src->isSigned) {
            // Signed source: clamped below, then above where the target is narrower.
            if (lo > INT32_MIN) {
                emit("MOVIMM " + reg(c) + ", " + std::to_string(uint32_t(lo)));
                emit("IMAX.s " + reg(t) + ", " + reg(c) + ", " + x);
                x = reg(t);
            }
            if (hi < INT32_MAX) {
                emit("MOVIMM " + reg(c) + ", " + std::to_string(uint32_t(hi)));
                emit("IMIN.s " + reg(t) + ", " + reg(c) + ", " + x);
                x = reg(t);
            }
        } else if (hi < int64_t(UINT32_MAX)) {
            emit("MOVIMM " + reg(c) + ", " + std::to_string(uint32_t(hi)));
            emit("IMIN " + reg(t) + ", " + reg(c) + ", " + x);
            x = reg(t);
        }
    }
    emit("MOV " + reg(d) + ", " + x);
    return true;
}

// A 32-bit integer to float. Nearest even is the conversion's own rounding;
// toward zero keeps the top 24 bits of the magnitude (exact in a float), and
// toward either infinity adds one unit of the kept bits where bits were
// dropped and the sign points that way.
void Translator::intToFloat(int d, const std::string& v, bool isSigned, const std::string& mode) {
    const std::string sign = isSigned ? ".s" : "";
    if (mode.empty() || mode == "rte") {
        emit("FXTFP" + sign + " " + reg(d) + ", " + v + (isSigned ? ", FX31.0" : ", FX32.0"));
        return;
    }
    // The leading-zero count works in the first four loop registers and
    // writes the second.
    const int s = kFirstLoopReg + 1, t = kFirstLoopReg + 2, u = kFirstLoopReg + 3, m = kFirstLoopReg + 4,
              neg = kFirstLoopReg + 5, f = kFirstLoopReg + 6;
    emit("MOV " + reg(m) + ", " + v);
    emit("MOVIMM " + reg(neg) + ", 0");
    if (isSigned) {
        emit("SHRI " + reg(neg) + ", " + v + ", 31");
        emit("MOVIMM " + reg(t) + ", 0");
        emit("IADD " + reg(t) + ", -" + v + ", " + reg(t));
        emit("ICMPI_NE P1, " + reg(neg) + ", 0");
        emit("SEL " + reg(m) + ", P1, " + reg(m) + ", " + reg(t));
    }
    // The bits below the top 24 of the magnitude: 8 - clz, at least 0.
    countLeadingZeros(s, reg(m));
    emit("MOVIMM " + reg(t) + ", 8");
    emit("IADD " + reg(s) + ", -" + reg(s) + ", " + reg(t));
    emit("MOVIMM " + reg(t) + ", 0");
    emit("IMAX.s " + reg(s) + ", " + reg(t) + ", " + reg(s));
    emit("SHR " + reg(t) + ", " + reg(s) + ", " + reg(m));
    emit("SHL " + reg(t) + ", " + reg(s) + ", " + reg(t));  // the kept bits
    emit("ICMP_NE " + reg(u) + ", " + reg(t) + ", " + reg(m));
    emit("ANDI " + reg(u) + ", " + reg(u) + ", 1");  // bits were dropped
    emit("FXTFP " + reg(f) + ", " + reg(t) + ", FX32.0");
    if (mode != "rtz") {
        // Away from zero where the rounding points the sign's way: rtp for
        // a positive value, rtn for a negative one.
        if (mode == "rtp") emit("XORI " + reg(neg) + ", " + reg(neg) + ", 1");
        emit("AND " + reg(u) + ", " + reg(neg) + ", " + reg(u));
        emit("MOVIMM " + reg(t) + ", 1");
        emit("SHL " + reg(t) + ", " + reg(s) + ", " + reg(t));
        emit("FXTFP " + reg(t) + ", " + reg(t) + ", FX32.0");
        emit("FADD " + reg(t) + ", " + reg(t) + ", " + reg(f));
        emit("ICMPI_NE P1, " + reg(u) + ", 0");
        emit("SEL " + reg(f) + ", P1, " + reg(f) + ", " + reg(t));
        if (mode == "rtp") emit("XORI " + reg(neg) + ", " + reg(neg) + ", 1");
    }
    if (isSigned) {
        emit("ICMPI_NE P1, " + reg(neg) + ", 0");
        emit("FMOV " + reg(t) + ", -" + reg(f));
        emit("SEL " + reg(d) + ", P1, " + reg(f) + ", " + reg(t));
    } else {
        emit("MOV " + reg(d) + ", " + reg(f));
    }
}

bool Translator::builtin(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                         bool& handled) {
    if (name.compare(0, 5, "llvm.") == 0 && name.size() > 9 && name.compare(name.size() - 4, 4, ".f16") == 0) {
        // The intrinsics on half (fmuladd, fabs, copysign, min and max,
        // floor and the like): the float form on the halves' floats, its
        // result rounded to half.
        if (name == "llvm.fmuladd.f16") {
            // A contracted a * b + c on halves: the product rounded to half,
            // then the sum (the unfused of the two forms the contraction
            // allows; the fused one would need a third rounding step).
            std::string a, b, c;
            int d;
            if (args.size() != 3 || !operand(args[0], a) || !operand(args[1], b) || !operand(args[2], c) ||
                !defineReg(result, d))
                return false;
            handled = true;
            emit("FMUL " + reg(d) + ", " + b + ", " + a);
            roundToHalf(d);
            emit("FADD " + reg(d) + ", " + c + ", " + reg(d));
            roundToHalf(d);
            return true;
        }
        if (name == "llvm.fma.f16") return fail("the call of llvm.fma.f16 (a fused half multiply-add)");
        const std::string single = name.substr(0, name.size() - 4) + ".f32";
        if (!builtin(result, single, args, handled)) return false;
        if (!handled) return true;
        int d;
        if (!valueReg(result, d)) return false;
        roundToHalf(d);
        return true;
    }
    if (!conversion(result, name, args, handled)) return false;
    if (handled) return true;
    handled = true;
    std::vector<std::string> v(args.size());
    auto take = [&](size_t count) {
        if (args.size() != count)
            return fail("the call of " + name + " with " + std::to_string(args.size()) + " arguments");
        for (size_t i = 0; i < count; ++i)
            if (firstWord(args[i]) == "i64") return fail("the call of " + name + " on 64-bit integers");
        for (size_t i = 0; i < count; ++i)
            if (!operand(args[i], v[i])) return false;
        return true;
    };
    int d = -1;
    auto out = [&]() { return defineReg(result, d); };
    static const std::map<std::string, std::string> unary = {
        {"_Z4sqrtf", "SQRT"},          {"_Z11native_sqrtf", "SQRT"},
        {"_Z9half_sqrtf", "SQRT"},     {"_Z5rsqrtf", "RSQ"},
        {"_Z12native_rsqrtf", "RSQ"},  {"_Z10half_rsqrtf", "RSQ"},
        {"_Z12native_recipf", "RCP"},  {"_Z10half_recipf", "RCP"},
        {"_Z11native_exp2f", "EXP"},   {"_Z9half_exp2f", "EXP"},
        {"_Z11native_log2f", "LOG"},   {"_Z9half_log2f", "LOG"},
        {"_Z5floorf", "ROUND_NI"},     {"_Z4ceilf", "ROUND_PI"},
        {"_Z5truncf", "ROUND_Z"},      {"_Z4rintf", "ROUND_NE"},
        {"llvm.sqrt.f32", "SQRT"},     {"llvm.floor.f32", "ROUND_NI"},
        {"llvm.ceil.f32", "ROUND_PI"}, {"llvm.trunc.f32", "ROUND_Z"},
        {"llvm.rint.f32", "ROUND_NE"}, {"llvm.nearbyint.f32", "ROUND_NE"},
    };
    if ((name == "_Z13convert_floatl" || name == "_Z13convert_floatm" || name == "_Z17convert_float_rtel" ||
         name == "_Z17convert_float_rtem") &&
        args.size() == 1) {
        // Rounded to nearest even, as the conversion rounds by default.
        Pair a;
        return pairOf(args[0], a) && out() && wideToFloat(d, a, name.back() == 'l');
    }
    if (auto it = unary.find(name); it != unary.end()) {
        if (!take(1) || !out()) return false;
        emit(it->second + " " + reg(d) + ", " + v[0]);
        return true;
    }
    if (name == "_Z5roundf" || name == "llvm.round.f32") {
        // Halves away from zero: the value truncated, one step further out
        // (by its sign) where the part cut off is half or more. The
        // truncation keeps the sign of a zero result; infinities and NaN
        // cut off nothing that compares.
        if (!take(1) || !out()) return false;
        const int t = scratch(), r = scratch(), c = scratch(), one = scratch();
        emit("ROUND_Z " + reg(t) + ", " + v[0]);
        emit("FMOV " + reg(r) + ", -" + reg(t));
        emit("FADD " + reg(r) + ", " + reg(r) + ", " + v[0]);
        emit("FMOV " + reg(r) + ", |" + reg(r) + "|");
        emit("MOVIMM " + reg(c) + ", 1056964608");  // 0.5
        emit("FCMP_GE " + reg(c) + ", " + reg(c) + ", " + reg(r));
        emit("MOVIMM " + reg(one) + ", 2147483648");
        emit("AND " + reg(one) + ", " + reg(one) + ", " + v[0]);
        emit("MOVIMM " + reg(r) + ", 1065353216");  // 1.0
        emit("OR " + reg(one) + ", " + reg(one) + ", " + reg(r));
        emit("FADD " + reg(one) + ", " + reg(one) + ", " + reg(t));
        emit("ICMPI_NE P1, " + reg(c) + ", 0");
        emit("SEL " + reg(d) + ", P1, " + reg(t) + ", " + reg(one));
        return true;
    }
    if (name == "_Z4fabsf" || name == "llvm.fabs.f32") {
        if (!take(1) || !out()) return false;
        emit("FMOV " + reg(d) + ", |" + v[0] + "|");
        return true;
    }
    if (name == "_Z5isnanf" || name == "_Z5isinff" || name == "_Z8isfinitef") {
        if (!take(1) || !out()) return false;
        if (name == "_Z5isnanf") {
            emit("FCMP_NE " + reg(d) + ", " + v[0] + ", " + v[0]);
        } else {
            // The magnitude's bits against those of infinity.
            const int t = scratch(), c = scratch();
            emit("FMOV " + reg(t) + ", |" + v[0] + "|");
            emit("MOVIMM " + reg(c) + ", 2139095040");
            emit(std::string(name == "_Z5isinff" ? "ICMP_EQ " : "ICMP_LT ") + reg(d) + ", " + reg(c) + ", " + reg(t));
        }
        emit("ANDI " + reg(d) + ", " + reg(d) + ", 1");
        return true;
    }
    static const std::map<std::string, std::string> binaryOps = {
        {"_Z4fminff", "FMIN"},       {"_Z4fmaxff", "FMAX"},     {"llvm.minnum.f32", "FMIN"},
        {"llvm.maxnum.f32", "FMAX"}, {"_Z3minii", "IMIN.s"},    {"_Z3maxii", "IMAX.s"},
        {"_Z3minjj", "IMIN"},        {"_Z3maxjj", "IMAX"},      {"llvm.smin.i32", "IMIN.s"},
        {"llvm.smax.i32", "IMAX.s"}, {"llvm.umin.i32", "IMIN"}, {"llvm.umax.i32", "IMAX"},
        {"_Z3minff", "FMIN"},        {"_Z3maxff", "FMAX"},
    };
    if (auto it = binaryOps.find(name); it != binaryOps.end()) {
        if (!take(2) || !out()) return false;
        emit(it->second + " " + reg(d) + ", " + v[1] + ", " + v[0]);
        return true;
    }
    if (name == "_Z13native_divideff" || name == "_Z11half_divideff") {
        if (!take(2) || !out()) return false;
        const int t = scratch();
        emit("RCP " + reg(t) + ", " + v[1]);
        emit("FMUL " + reg(d) + ", " + reg(t) + ", " + v[0]);
        return true;
    }
    if (name == "_Z8copysignff" || name == "llvm.copysign.f32") {
        if (!take(2) || !out()) return false;
        const int m = scratch(), t = scratch(), u = scratch();
        emit("MOVIMM " + reg(m) + ", 2147483647");
        emit("AND " + reg(t) + ", " + reg(m) + ", " + v[0]);
        emit("MOVIMM " + reg(m) + ", 2147483648");
        emit("AND " + reg(u) + ", " + reg(m) + ", " + v[1]);
        emit("OR " + reg(d) + ", " + reg(u) + ", " + reg(t));
        return true;
    }
    if (name == "_Z9bitselectiii" || name == "_Z9bitselectjjj" || name == "_Z9bitselectfff") {
        // The bits of b where c has them, else those of a.
        if (!take(3) || !out()) return false;
        const int t = scratch(), u = scratch(), ones = scratch();
        emit("AND " + reg(t) + ", " + v[2] + ", " + v[1]);
        emit("MOVIMM " + reg(ones) + ", 4294967295");
        emit("XOR " + reg(u) + ", " + reg(ones) + ", " + v[2]);
        emit("AND " + reg(u) + ", " + reg(u) + ", " + v[0]);
        emit("OR " + reg(d) + ", " + reg(u) + ", " + reg(t));
        return true;
    }
    if (name == "_Z3madfff" || name == "llvm.fmuladd.f32" || name == "_Z3fmafff" || name == "llvm.fma.f32") {
        if (!take(3) || !out()) return false;
        // One rounding where the call asks for it, and for the multiply-adds
        // clang contracts (a * b + c), as the peers round them; mad() may
        // round twice.
        const bool fused = name != "_Z3madfff";
        if (kernel_.denormsAreZero)
            for (std::string& x : v) x = flushed(x);
        emit(std::string(fused ? "FMA " : "FMAD ") + reg(d) + ", " + v[2] + ", " + v[1] + ", " + v[0]);
        if (kernel_.denormsAreZero) flushInPlace(d);
        return true;
    }
    if (name == "_Z5clampfff" || name == "_Z5clampiii" || name == "_Z5clampjjj") {
        if (!take(3) || !out()) return false;
        const std::string kind = name == "_Z5clampfff" ? "F" : "I";
        const std::string sign = name == "_Z5clampiii" ? ".s" : "";
        const int t = scratch();
        emit(kind + "MAX" + sign + " " + reg(t) + ", " + v[1] + ", " + v[0]);
        emit(kind + "MIN" + sign + " " + reg(d) + ", " + v[2] + ", " + reg(t));
        return true;
    }
    if (name == "_Z3absi" || name == "llvm.abs.i32") {
        if (args.size() < 1 || !operand(args[0], v[0]) || !out()) return false;
        const int t = scratch();
        emit("MOVIMM " + reg(t) + ", 0");
        emit("IADD " + reg(t) + ", -" + v[0] + ", " + reg(t));
        emit("IMAX.s " + reg(d) + ", " + reg(t) + ", " + v[0]);
        return true;
    }
    if (name == "_Z3absj") {
        if (!take(1) || !out()) return false;
        emit("MOV " + reg(d) + ", " + v[0]);
        return true;
    }
    if (name == "_Z6mul_hiii" || name == "_Z6mul_hijj") {
        if (!take(2) || !out()) return false;
        multiply(d, v[0], v[1], name == "_Z6mul_hiii", true);
        return true;
    }
    if (name == "_Z5mad24iii" || name == "_Z5mad24jjj" || name == "_Z5mul24ii" || name == "_Z5mul24jj") {
        // The full product: the 24-bit forms are defined where it is exact.
        const bool mad = name.compare(3, 3, "mad") == 0;
        if (!take(mad ? 3 : 2) || !out()) return false;
        multiply(d, v[0], v[1], false, false);
        if (mad) emit("IADD " + reg(d) + ", " + v[2] + ", " + reg(d));
        return true;
    }
    static const std::set<std::string> narrowClz = {"llvm.ctlz.i16", "llvm.ctlz.i8", "_Z3clzs",
                                                    "_Z3clzt",       "_Z3clzc",      "_Z3clzh"};
    if (narrowClz.count(name)) {
        // The 32-bit count of the zero-extended value, less the bits above the type.
        if (args.size() < 1 || !operand(args[0], v[0]) || !out()) return false;
        const std::string type = firstWord(args[0]);
        if (type != "i8" && type != "i16") return fail("the call of " + name);
        countLeadingZeros(d, widened(type, v[0], false));
        emit("IADDI " + reg(d) + ", " + reg(d) + ", " + std::string(type == "i8" ? "-24" : "-16"));
        return true;
    }
    if (name == "_Z11native_powrff" || name == "_Z9half_powrff") {
        // x to the y as exp2(y * log2(x)), the precision the native form allows.
        if (!take(2) || !out()) return false;
        const int t = scratch();
        emit("LOG " + reg(t) + ", " + v[0]);
        emit("FMUL " + reg(t) + ", " + v[1] + ", " + reg(t));
        emit("EXP " + reg(d) + ", " + reg(t));
        return true;
    }
    if (name == "_Z3clzi" || name == "_Z3clzj" || name == "llvm.ctlz.i32") {
        if (args.size() < 1 || !operand(args[0], v[0]) || !out()) return false;
        countLeadingZeros(d, v[0]);
        return true;
    }
    if (name == "llvm.bswap.i32" || name == "llvm.bswap.i16") {
        if (!take(1) || !out()) return false;
        const int t = scratch(), u = scratch(), m = scratch(), c = scratch();
        if (name == "llvm.bswap.i16") {
            emit("ANDI " + reg(t) + ", " + v[0] + ", 255");
            emit("SHLI " + reg(t) + ", " + reg(t) + ", 8");
            emit("SHRI " + reg(u) + ", " + v[0] + ", 8");
            emit("ANDI " + reg(u) + ", " + reg(u) + ", 255");
            emit("OR " + reg(d) + ", " + reg(u) + ", " + reg(t));
            return true;
        }
        emit("SHLI " + reg(t) + ", " + v[0] + ", 24");
        emit("SHRI " + reg(u) + ", " + v[0] + ", 24");
        emit("OR " + reg(t) + ", " + reg(u) + ", " + reg(t));
        emit("MOVIMM " + reg(m) + ", 65280");
        emit("SHRI " + reg(u) + ", " + v[0] + ", 8");
        emit("AND " + reg(u) + ", " + reg(m) + ", " + reg(u));
        emit("OR " + reg(t) + ", " + reg(u) + ", " + reg(t));
        emit("MOVIMM " + reg(c) + ", 16711680");
        emit("SHLI " + reg(u) + ", " + v[0] + ", 8");
        emit("AND " + reg(u) + ", " + reg(c) + ", " + reg(u));
        emit("OR " + reg(d) + ", " + reg(u) + ", " + reg(t));
        return true;
    }
    if (name == "llvm.ctpop.i32" || name == "_Z8popcounti" || name == "_Z8popcountj") {
        if (!take(1) || !out()) return false;
        popCount(d, v[0]);
        return true;
    }
    if (name == "llvm.fshl.i32" || name == "llvm.fshr.i32") {
        // fshl: the high word of (a:b) << (c mod 32); fshr: the low word of
        // (a:b) >> (c mod 32). A shift of 32 - s is written as 1 then 31 - s,
        // which is 0 bits of the other word for s = 0.
        if (!take(3) || !out()) return false;
        const bool left = name == "llvm.fshl.i32";
        const int s = scratch(), w = scratch(), x = scratch(), y = scratch();
        emit("ANDI " + reg(s) + ", " + v[2] + ", 31");
        emit("MOVIMM " + reg(w) + ", 31");
        emit("IADD " + reg(w) + ", -" + reg(s) + ", " + reg(w));
        emit(std::string(left ? "SHL " : "SHR ") + reg(x) + ", " + reg(s) + ", " + v[left ? 0 : 1]);
        emit(std::string(left ? "SHRI " : "SHLI ") + reg(y) + ", " + v[left ? 1 : 0] + ", 1");
        emit(std::string(left ? "SHR " : "SHL ") + reg(y) + ", " + reg(w) + ", " + reg(y));
        emit("OR " + reg(d) + ", " + reg(y) + ", " + reg(x));
        return true;
    }
    handled = false;
    return true;
}

// llvm.memset of a constant byte over a constant length: whole words where
// the destination is word-aligned and the length whole words, else byte by
// byte (each changing only its byte of the word).
bool Translator::memsetCall(const std::string& name, const std::vector<std::string>& args) {
    int64_t value, length;
    if (args.size() < 3 || !intConstant(lastWord(args[1]), value) || !intConstant(lastWord(args[2]), length) ||
        length < 0 || length > 4096)
        return fail("the call of " + name + " (a computed value or length)");
    Pointer p;
    if (!pointerOf(args[0], p)) return false;
    int base;
    if (!offsetReg(p, base)) return false;
    // Kept apart from the scratch registers the stores take.
    const int at = kFirstStageReg, from = at + 1;
    emit("MOV " + reg(from) + ", " + reg(base));
    const size_t align = args[0].find(" align ");
    const bool words =
        align != std::string::npos && std::strtoull(args[0].c_str() + align + 7, nullptr, 10) >= 4 && length % 4 == 0;
    const uint32_t byte = uint32_t(value) & 0xFF;
    for (int64_t k = 0; k < length; k += words ? 4 : 1) {
        Pointer q = p;
        emit("IADDI " + reg(at) + ", " + reg(from) + ", " + std::to_string(k));
        q.offset = at;
        if (!words) {
            if (!narrowAccess("", "i8 " + std::to_string(byte), q, at, 1, true)) return false;
            continue;
        }
        const int v = scratch();
        emit("MOVIMM " + reg(v) + ", " + std::to_string(byte * 0x01010101u));
        wordAccess(p, at, v, true);
    }
    return true;
}

// The address of a byte offset (signed) from a GPU address into the place
// registers.
void Translator::gpuPlace(const Pointer& p, int offset) {
    const int lo = kGpuPlaceReg, hi = lo + 1, t = scratch(), c = scratch();
    emit("IADD " + reg(lo) + ", " + reg(offset) + ", " + reg(p.addrLo));
    emit("ICMP_LT " + reg(t) + ", " + reg(p.addrLo) + ", " + reg(lo));  // carried
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("IADD " + reg(hi) + ", " + reg(t) + ", " + reg(p.addrHi));
    emit("MOVIMM " + reg(c) + ", 31");
    emit("SHR.s " + reg(t) + ", " + reg(c) + ", " + reg(offset));  // -1 below zero
    emit("IADD " + reg(hi) + ", " + reg(t) + ", " + reg(hi));
}

// A global pointer's GPU address into kGpuPlaceReg and the register after
// it: an address read from memory, or a buffer argument's address words,
// plus the byte offset.
bool Translator::gpuAddress(const Pointer& p) {
    int by;
    if (!offsetReg(p, by)) return false;
    if (p.gpu()) {
        gpuPlace(p, by);
        return true;
    }
    if (p.local || p.priv || p.addressWord < 0) return fail("the address of a pointer to other than a buffer");
    const int lo = kFirstStageReg + 10, hi = lo + 1;
    Pointer buffer;
    buffer.addrLo = lo, buffer.addrHi = hi;
    emit("MOV " + reg(lo) + ", CB[" + std::to_string(p.addressWord) + "]");
    emit("MOV " + reg(hi) + ", CB[" + std::to_string(p.addressWord + 1) + "]");
    gpuPlace(buffer, by);
    return true;
}

// A select of two pointers. Into one memory (the same local, private or
// buffer place): the selected offset. A global pointer into either of two
// buffers: the selected GPU address, through which the accesses go.
bool Translator::pointerSelect(const std::string& result, const std::vector<std::string>& parts) {
    std::string c;
    Pointer a, b;
    if (!operand(parts[0], c) || !pointerOf(parts[1], a) || !pointerOf(parts[2], b)) return false;
    if (!wide_.count(result)) {
        if (a.gpu() || b.gpu() || a.local != b.local || a.priv != b.priv || a.slot != b.slot)
            return fail("a select of pointers into different memories");
        int oa, ob, d;
        if (!offsetReg(a, oa) || !offsetReg(b, ob) || !defineReg(result, d)) return false;
        emit("ICMPI_NE P1, " + c + ", 0");
        emit("SEL " + reg(d) + ", P1, " + reg(ob) + ", " + reg(oa));
        Pointer p = a;
        p.offset = d, p.base = 0, p.size = 0;
        pointers_[result] = p;
        regs_.erase(result);
        return true;
    }
    Pair pair;
    if (!definePair(result, pair)) return false;
    // The first address waits in the result's own registers.
    if (!gpuAddress(a)) return false;
    const int lo = std::stoi(pair.lo.substr(1)), hi = std::stoi(pair.hi.substr(1));
    emit("MOV " + reg(lo) + ", " + reg(kGpuPlaceReg));
    emit("MOV " + reg(hi) + ", " + reg(kGpuPlaceReg + 1));
    if (!gpuAddress(b)) return false;
    emit("ICMPI_NE P1, " + c + ", 0");
    emit("SEL " + reg(lo) + ", P1, " + reg(kGpuPlaceReg) + ", " + reg(lo));
    emit("SEL " + reg(hi) + ", P1, " + reg(kGpuPlaceReg + 1) + ", " + reg(hi));
    Pointer p;
    p.addrLo = lo, p.addrHi = hi;
    pointers_[result] = p;
    regs_.erase(result);
    return true;
}

// A pointer written to memory (into a block's captures): a buffer's GPU
// address (its address words plus the offset), an address read from memory,
// or 0 for the block's function, which no code here calls through memory.
bool Translator::storePointer(const std::string& typedValue, const Pointer& to, int offset) {
    const std::string v = trim(typedValue);
    const int lo = kFirstStageReg + 10, hi = lo + 1, at = lo + 2;
    emit("MOV " + reg(at) + ", " + reg(offset));
    if (lastWord(v) == "null" || (v.find("@") != std::string::npos && v.find("_block_invoke") != std::string::npos)) {
        emit("MOVIMM " + reg(lo) + ", 0");
        emit("MOVIMM " + reg(hi) + ", 0");
    } else {
        Pointer from;
        int by;
        if (!pointerOf(v, from) || !offsetReg(from, by)) return false;
        if (from.gpu()) {
            gpuPlace(from, by);
        } else if (!from.local && !from.priv && from.addressWord >= 0) {
            Pointer buffer;
            buffer.addrLo = lo, buffer.addrHi = hi;
            emit("MOV " + reg(lo) + ", CB[" + std::to_string(from.addressWord) + "]");
            emit("MOV " + reg(hi) + ", CB[" + std::to_string(from.addressWord + 1) + "]");
            gpuPlace(buffer, by);
        } else {
            return fail("a pointer to other than a buffer argument written to memory");
        }
        emit("MOV " + reg(lo) + ", " + reg(kGpuPlaceReg));
        emit("MOV " + reg(hi) + ", " + reg(kGpuPlaceReg + 1));
    }
    wordAccess(to, at, lo, true);
    emit("IADDI " + reg(at) + ", " + reg(at) + ", 4");
    wordAccess(to, at, hi, true);
    return true;
}

// One word of memory at a byte offset: read into or written from register v.
void Translator::wordAccess(const Pointer& p, int offset, int v, bool store) {
    if (p.gpu()) {
        gpuPlace(p, offset);
        emit(std::string(store ? "GM_ST.rp1 " : "GM_LD.rp1 ") + reg(v) + ", " + reg(kGpuPlaceReg) + ", uint32");
        return;
    }
    if (p.priv) {
        emit(std::string(store ? "PM_WR " : "PM_RD ") + reg(v) + ", " + reg(offset));
    } else if (p.local) {
        const int w = scratch();
        emit("SHRI " + reg(w) + ", " + reg(offset) + ", 2");
        emit(std::string(store ? "SM_WR " : "SM_RD ") + reg(v) + ", " + reg(w));
    } else {
        emit(std::string(store ? "STU " : "LDU ") + reg(v) + ", " + reg(offset) + ", U" + std::to_string(p.slot) +
             (store ? "" : ", uint32"));
    }
}

// llvm.memcpy and llvm.memmove of a constant length: word by word between
// word-aligned places, else byte by byte (memmove from the end where the
// places may overlap upwards: both orders are written, chosen at run time).
bool Translator::memcpyCall(const std::string& name, const std::vector<std::string>& args) {
    int64_t length;
    if (args.size() < 3 || !intConstant(lastWord(args[2]), length) || length < 0 || length > 4096)
        return fail("the call of " + name + " (a computed length)");
    auto aligned = [](const std::string& a) {
        const size_t at = a.find(" align ");
        return at != std::string::npos && std::strtoull(a.c_str() + at + 7, nullptr, 10) >= 4;
    };
    const bool words = aligned(args[0]) && aligned(args[1]) && length % 4 == 0;
    Pointer to, from;
    int toBase, fromBase;
    if (!pointerOf(args[0], to) || !offsetReg(to, toBase) || !pointerOf(args[1], from) || !offsetReg(from, fromBase))
        return false;
    return copyBytes(to, toBase, from, fromBase, length, words, name.compare(0, 13, "llvm.memmove.") == 0);
}

// `length` bytes from one place to another, word by word between
// word-aligned places, else byte by byte; where the places may overlap
// upwards the copy runs from the end (both orders are written, chosen at run
// time).
bool Translator::copyBytes(const Pointer& to, int toBase, const Pointer& from, int fromBase, int64_t length, bool words,
                           bool mayOverlap) {
    const int step = words ? 4 : 1;
    const int dst = kFirstStageReg, src = dst + 1, at = dst + 2, value = dst + 3, back = dst + 4, t = dst + 5,
              w = dst + 6;
    emit("MOV " + reg(dst) + ", " + reg(toBase));
    emit("MOV " + reg(src) + ", " + reg(fromBase));
    const std::string byteName = "%.copied.byte";
    auto copy = [&](int64_t k) {
        emit("IADDI " + reg(at) + ", " + reg(src) + ", " + std::to_string(k));
        if (words) {
            wordAccess(from, at, value, false);
            emit("IADDI " + reg(at) + ", " + reg(dst) + ", " + std::to_string(k));
            wordAccess(to, at, value, true);
            return true;
        }
        // The byte from its word, then stored as a byte.
        emit("ANDI " + reg(t) + ", " + reg(at) + ", 3");
        emit("IADD " + reg(w) + ", -" + reg(t) + ", " + reg(at));
        wordAccess(from, w, value, false);
        emit("SHLI " + reg(t) + ", " + reg(t) + ", 3");
        emit("SHR " + reg(value) + ", " + reg(t) + ", " + reg(value));
        emit("IADDI " + reg(at) + ", " + reg(dst) + ", " + std::to_string(k));
        regs_[byteName] = value;
        Pointer q = to;
        q.offset = at;
        const bool ok = narrowAccess("", "i8 " + byteName, q, at, 1, true);
        regs_.erase(byteName);
        return ok;
    };
    // Backwards where the destination lies above the source in the same memory.
    const bool same = to.priv == from.priv && to.local == from.local && to.slot == from.slot;
    const std::string forward = prefix_ + "M" + std::to_string(nextLabel_++), done = forward + "_end";
    if (same && mayOverlap) {
        emit("ICMP_LT " + reg(back) + ", " + reg(dst) + ", " + reg(src));  // src < dst
        emit("ANDI " + reg(back) + ", " + reg(back) + ", 1");
        emit("XORI " + reg(back) + ", " + reg(back) + ", 1");
        emit("B " + reg(back) + ", " + forward);
        for (int64_t k = length - step; k >= 0; k -= step)
            if (!copy(k)) return false;
        emit("B VOID, " + done);
    }
    emit(forward + ":");
    for (int64_t k = 0; k < length; k += step)
        if (!copy(k)) return false;
    emit(done + ":");
    return true;
}

// The pipe functions on the driver's pipe layout. A pipe argument has two
// UAV slots: its ring of capacity packets (the maximum packet count plus
// one, so that a full ring is told from an empty one) and the context's
// pipe-information buffer, whose 16-byte entry at the pipe's index (the
// argument's constant word) holds the capacity (u64), then the read index
// and the write index (u32 each, in packets, 0 when the pipe is made). Each
// index moves by a compare-and-exchange, retried when another work-item
// moved it first: a read takes its packet before it frees the place, a
// write takes its place before it writes the packet (a kernel reads a pipe
// or writes it, never both, and the queue runs kernels one after another). A reservation takes its packets
// at once and is its first packet's index plus one (0 is no reservation);
// a commit has nothing left to do. A work-group's (sub-group's)
// reservation is made by its first work-item and handed to the others
// through the exchange area of the kernel's local memory.
bool Translator::pipeCall(const std::string& result, const std::string& name, const std::vector<std::string>& args) {
    int d = -1;
    if (name.compare(0, 23, "_Z19is_valid_reserve_id") == 0) {
        std::string id;
        if (args.size() != 1 || !operand(args[0], id) || !defineReg(result, d)) return fail("the call of " + name);
        const int z = scratch();
        emit("MOVIMM " + reg(z) + ", 0");
        emit("ICMP_NE " + reg(d) + ", " + reg(z) + ", " + id);
        emit("ANDI " + reg(d) + ", " + reg(d) + ", 1");
        return true;
    }
    auto param = args.empty() ? paramIndex_.end() : paramIndex_.find(lastWord(args[0]));
    if (param == paramIndex_.end() || args_[param->second].kind != ArgKind::Pipe)
        return fail("the pipe function " + name + " on a pipe that is not an argument");
    const ArgPlace& pipe = args_[param->second];
    // The packet size and alignment close every form's arguments.
    int64_t size = 0, align = 0;
    if (args.size() < 3 || !intConstant(lastWord(args[args.size() - 2]), size) ||
        !intConstant(lastWord(args.back()), align) || size <= 0 || size > 4096)
        return fail("the pipe function " + name + " (a packet size that is not a constant)");
    const bool commit = name.find("_commit_") != std::string::npos;
    if (commit) return true;
    const bool writes = name.find("write") != std::string::npos;
    const std::string slot = ", U" + std::to_string(pipe.infoSlot);
    const int info = kFirstStageReg + 8, cap = info + 1, rd = info + 2, wr = info + 3, nx = info + 4, t = info + 5,
              old = info + 6, at = info + 7, index = info + 8, count = info + 9;
    auto field = [&](int r, int byte) {
        emit("IADDI " + reg(at) + ", " + reg(info) + ", " + std::to_string(byte));
        emit("LDU " + reg(r) + ", " + reg(at) + slot + ", uint32");
    };
    auto branchIf = [&](const std::string& flag, const std::string& label) {
        emit("ANDI " + flag + ", " + flag + ", 1");
        emit("B " + flag + ", " + label);
    };
    // r = r - cap where r >= cap (r below twice the capacity).
    auto wrap = [&](int r) {
        const int u = scratch();
        emit("ICMP_LT " + reg(t) + ", " + reg(cap) + ", " + reg(r));  // r < cap
        emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
        emit("ICMPI_EQ P1, " + reg(t) + ", 0");
        emit("IADD " + reg(u) + ", -" + reg(cap) + ", " + reg(r));
        emit("SEL " + reg(r) + ", P1, " + reg(r) + ", " + reg(u));
    };
    // The packets in the ring: write index - read index, modulo the capacity.
    auto packets = [&](int r) {
        const int u = scratch();
        emit("IADD " + reg(r) + ", -" + reg(rd) + ", " + reg(wr));
        emit("ICMP_LT " + reg(t) + ", " + reg(rd) + ", " + reg(wr));  // wr < rd
        emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
        emit("ICMPI_NE P1, " + reg(t) + ", 0");
        emit("IADD " + reg(u) + ", " + reg(cap) + ", " + reg(r));
        emit("SEL " + reg(r) + ", P1, " + reg(r) + ", " + reg(u));
    };
    // The packet at the index in register r: moved between the ring and the
    // place the pointer names.
    auto movePacket = [&](int r, const std::string& typedPointer) {
        Pointer place;
        int base;
        if (!pointerOf(typedPointer, place) || !offsetReg(place, base)) return false;
        uint32_t shift = 0;
        while ((int64_t(1) << shift) < size) ++shift;
        if ((int64_t(1) << shift) == size) {
            emit("SHLI " + reg(at) + ", " + reg(r) + ", " + std::to_string(shift));
        } else {
            const int c = scratch();
            emit("MOVIMM " + reg(c) + ", " + std::to_string(size));
            multiply(at, reg(r), reg(c), false, false);
        }
        const Pointer ring{false, pipe.uavSlot, at};
        const bool words = size % 4 == 0 && align >= 4;
        return writes ? copyBytes(ring, at, place, base, size, words, false)
                      : copyBytes(place, base, ring, at, size, words, false);
    };
    emit("MOV " + reg(t) + ", CB[" + std::to_string(pipe.word) + "]");
    emit("SHLI " + reg(info) + ", " + reg(t) + ", 4");
    field(cap, 0);
    const std::string retry = prefix_ + "P" + std::to_string(nextLabel_++), done = retry + "_end";
    const bool numPackets = name.compare(0, 22, "__get_pipe_num_packets") == 0;
    if (numPackets || name.compare(0, 22, "__get_pipe_max_packets") == 0) {
        if (args.size() != 3 || !defineReg(result, d)) return fail("the call of " + name);
        if (!numPackets) {
            emit("IADDI " + reg(d) + ", " + reg(cap) + ", -1");
            return true;
        }
        field(rd, 8);
        field(wr, 12);
        packets(d);
        return true;
    }
    const bool group = name.compare(0, 13, "__work_group_") == 0, sub = name.compare(0, 12, "__sub_group_") == 0;
    if (name.find("reserve_") != std::string::npos) {
        std::string wanted;
        if (args.size() != 4 || !operand(args[1], wanted) || !defineReg(result, d)) return fail("the call of " + name);
        emit("MOV " + reg(count) + ", " + wanted);
        const int lin = kFirstLoopReg, first = lin + 1, v = lin + 2, u = lin + 3;
        const std::string skip = prefix_ + "P" + std::to_string(nextLabel_++);
        if (group || sub) {
            if (!kernel_.workGroupSlots) return fail("the pipe function " + name);
            multiply(u, reg(kLocalIdReg + 2), "CB[" + std::to_string(kLocalSizeWord + 1) + "]", false, false);
            emit("IADD " + reg(u) + ", " + reg(u) + ", " + reg(kLocalIdReg + 1));
            multiply(u, reg(u), "CB[" + std::to_string(kLocalSizeWord) + "]", false, false);
            emit("IADD " + reg(lin) + ", " + reg(u) + ", " + reg(kLocalIdReg));
            if (sub) {
                emit("SHRI " + reg(first) + ", " + reg(lin) + ", " + std::to_string(kSubGroupShift));
                emit("SHLI " + reg(first) + ", " + reg(first) + ", " + std::to_string(kSubGroupShift));
            } else {
                emit("MOVIMM " + reg(first) + ", 0");
            }
            emit("SHLI " + reg(v) + ", " + reg(first) + ", 1");
            emit("IADDI " + reg(v) + ", " + reg(v) + ", " + std::to_string(kernel_.workGroupScratch / 4));
            emit("SYNC");
            emit("ICMP_NE " + reg(u) + ", " + reg(first) + ", " + reg(lin));
            branchIf(reg(u), skip);
        }
        const int base = writes ? wr : rd;
        emit(retry + ":");
        field(rd, 8);
        field(wr, 12);
        emit("MOVIMM " + reg(d) + ", 0");
        packets(nx);
        // Room for writes: the capacity less one less the packets in the ring.
        if (writes) {
            emit("IADD " + reg(nx) + ", -" + reg(nx) + ", " + reg(cap));
            emit("IADDI " + reg(nx) + ", " + reg(nx) + ", -1");
        }
        emit("MOVIMM " + reg(t) + ", 0");
        emit("ICMP_EQ " + reg(t) + ", " + reg(t) + ", " + reg(count));
        branchIf(reg(t), done);
        emit("ICMP_LT " + reg(t) + ", " + reg(count) + ", " + reg(nx));  // room < wanted
        branchIf(reg(t), done);
        emit("IADD " + reg(nx) + ", " + reg(count) + ", " + reg(base));
        wrap(nx);
        emit("IADDI " + reg(at) + ", " + reg(info) + ", " + std::string(writes ? "12" : "8"));
        emit("REDUU " + reg(old) + ", " + reg(at) + ", " + reg(nx) + ", " + reg(base) + slot + ", CMP_EXCH, uint32");
        emit("ICMP_NE " + reg(t) + ", " + reg(base) + ", " + reg(old));
        branchIf(reg(t), retry);
        emit("IADDI " + reg(d) + ", " + reg(base) + ", 1");
        emit(done + ":");
        if (group || sub) {
            emit("SM_WR " + reg(d) + ", " + reg(v));
            emit(skip + ":");
            emit("SYNC");
            emit("SM_RD " + reg(d) + ", " + reg(v));
            emit("SYNC");
        }
        return true;
    }
    if (name == "__read_pipe_4" || name == "__write_pipe_4") {
        std::string id, which;
        if (args.size() != 6 || !operand(args[1], id) || !operand(args[2], which) || !defineReg(result, d))
            return fail("the call of " + name);
        emit("MOVIMM " + reg(d) + ", 4294967295");
        emit("MOVIMM " + reg(t) + ", 0");
        emit("ICMP_EQ " + reg(t) + ", " + reg(t) + ", " + id);
        branchIf(reg(t), done);
        emit("IADDI " + reg(index) + ", " + id + ", -1");
        emit("IADD " + reg(index) + ", " + which + ", " + reg(index));
        wrap(index);
        if (!movePacket(index, args[3])) return false;
        emit("MOVIMM " + reg(d) + ", 0");
        emit(done + ":");
        return true;
    }
    if (name != "__read_pipe_2" && name != "__write_pipe_2") return fail("the pipe function " + name);
    if (args.size() != 4 || !defineReg(result, d)) return fail("the call of " + name);
    emit(retry + ":");
    field(rd, 8);
    field(wr, 12);
    emit("MOVIMM " + reg(d) + ", 4294967295");
    if (writes) {
        // Full when the next write index is the read index.
        emit("IADDI " + reg(nx) + ", " + reg(wr) + ", 1");
        wrap(nx);
        emit("ICMP_EQ " + reg(t) + ", " + reg(rd) + ", " + reg(nx));
        branchIf(reg(t), done);
        emit("IADDI " + reg(at) + ", " + reg(info) + ", 12");
        emit("REDUU " + reg(old) + ", " + reg(at) + ", " + reg(nx) + ", " + reg(wr) + slot + ", CMP_EXCH, uint32");
        emit("ICMP_NE " + reg(t) + ", " + reg(wr) + ", " + reg(old));
        branchIf(reg(t), retry);
        if (!movePacket(wr, args[1])) return false;
        emit("MOVIMM " + reg(d) + ", 0");
        emit(done + ":");
        return true;
    } else {
        emit("ICMP_EQ " + reg(t) + ", " + reg(rd) + ", " + reg(wr));
        branchIf(reg(t), done);
        if (!movePacket(rd, args[1])) return false;
        emit("IADDI " + reg(nx) + ", " + reg(rd) + ", 1");
        wrap(nx);
        emit("IADDI " + reg(at) + ", " + reg(info) + ", 8");
        emit("REDUU " + reg(old) + ", " + reg(at) + ", " + reg(nx) + ", " + reg(rd) + slot + ", CMP_EXCH, uint32");
        emit("ICMP_NE " + reg(t) + ", " + reg(rd) + ", " + reg(old));
    }
    branchIf(reg(t), retry);
    emit("MOVIMM " + reg(d) + ", 0");
    emit(done + ":");
    return true;
}

// The ndrange_t a launch takes, built where the call's first argument points
// (private memory): the dimension count (i32 at byte 0), then the global
// offsets, the global sizes and the local sizes, three size_t each, from
// bytes 8, 32 and 56. Unnamed dimensions have offset 0 and size 1, and the
// local sizes are all 0 when the call names none (the driver chooses them).
bool Translator::ndrangeCall(const std::string& name, const std::vector<std::string>& args) {
    const uint32_t dims = uint32_t(name[12] - '0');
    const size_t given = args.size() - 1;
    if (dims < 1 || dims > 3 || given < 1 || given > 3) return fail("the call of " + name);
    Pointer out;
    int outAt;
    if (!pointerOf(args[0], out) || !offsetReg(out, outAt)) return false;
    const int base = kFirstStageReg + 8, at = base + 1, v = base + 2, zero = base + 3;
    emit("MOV " + reg(base) + ", " + reg(outAt));
    emit("MOVIMM " + reg(zero) + ", 0");
    auto put = [&](uint32_t byte, const std::string& value) {
        emit("IADDI " + reg(at) + ", " + reg(base) + ", " + std::to_string(byte));
        emit("MOV " + reg(v) + ", " + value);
        wordAccess(out, at, v, true);
        if (byte == 0) return;
        emit("IADDI " + reg(at) + ", " + reg(base) + ", " + std::to_string(byte + 4));
        wordAccess(out, at, zero, true);
    };
    emit("MOVIMM " + reg(v) + ", " + std::to_string(dims));
    put(0, reg(v));
    emit("IADDI " + reg(at) + ", " + reg(base) + ", 4");
    wordAccess(out, at, zero, true);
    // Offsets, global sizes, local sizes: which of the arguments, if any.
    const int from[3] = {given == 3 ? 1 : -1, given == 3 ? 2 : 1, given == 3 ? 3 : given == 2 ? 2 : -1};
    for (uint32_t part = 0; part < 3; ++part) {
        for (uint32_t d = 0; d < 3; ++d) {
            const uint32_t byte = 8 + 24 * part + 8 * d;
            const std::string unnamed = part == 0 || (part == 2 && from[2] < 0) ? "0" : "1";
            if (from[part] < 0 || d >= dims) {
                emit("MOVIMM " + reg(v) + ", " + unnamed);
                put(byte, reg(v));
                continue;
            }
            const std::string& a = args[size_t(from[part])];
            if (dims == 1) {
                Pair p;
                if (!pairOf(a, p)) return false;
                put(byte, p.lo);
                continue;
            }
            // 2D and 3D take arrays of size_t: the low word of each.
            Pointer array;
            int arrayAt;
            if (!pointerOf(a, array) || !offsetReg(array, arrayAt)) return false;
            const int t = scratch();
            emit("IADDI " + reg(t) + ", " + reg(arrayAt) + ", " + std::to_string(8 * d));
            wordAccess(array, t, v, false);
            put(byte, reg(v));
        }
    }
    return true;
}

// enqueue_kernel with a block: a launch record appended to the enqueue
// buffer, which the driver replays as a launch of the block's kernel once
// this kernel has run. Its place is taken by moving the offset buffer's
// byte count with a compare-and-exchange (a record that would not fit in
// the buffer's block answers CLK_DEVICE_QUEUE_FULL); the word after it is
// written 0 (the end, unless another record follows) and its size word
// last. Record: size, the block kernel's index, the local memory its local
// pointers take, no profiling slot, global sizes, local sizes, offsets (the
// ndrange's low words), then the block kernel's constant words from 13:
// three unused, the captures (from word 16), the local pointers' sizes.
// Every child starts after this kernel has finished, in the order of its
// records, so each flag is kept and every event a launch waits for (made by
// an earlier enqueue_kernel: a kernel that makes user events is refused)
// has completed.
bool Translator::enqueueCall(const std::string& result, const std::string& name, const std::vector<std::string>& args) {
    if (!enqueue_ || !kernel_.enqueues) return fail("enqueue_kernel in a kernel the reader did not mark");
    // A block's kernel counts its records' bytes in the blocks' word of the
    // offset buffer, from block 1 on.
    const uint32_t countByte = kernel_.enqueuedBlock ? 4 * enqueue_->blockCountWord : 0;
    const uint32_t recordsBase = kernel_.enqueuedBlock ? kEnqueueBlockBytes : 0;
    const bool events = name.find("events") != std::string::npos;
    const bool sized = name.find("varargs") != std::string::npos;
    const size_t at0 = events ? 6 : 3;  // the block's kernel, then its captures
    if (args.size() != at0 + 2 + (sized ? 2 : 0)) return fail("the call of " + name);
    const std::string& invoke = args[at0];
    const size_t fn = invoke.find('@');
    std::string child;
    for (size_t i = fn + 1; fn != std::string::npos && i < invoke.size(); ++i) {
        const char c = invoke[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '$') break;
        child += c;
    }
    size_t index = 0;
    while (index < enqueue_->kernels.size() && enqueue_->kernels[index] != child) ++index;
    if (child.empty() || index == enqueue_->kernels.size()) return fail("enqueue_kernel of " + invoke);
    Pointer captures, range;
    int capturesAt, rangeAt;
    if (!pointerOf(args[at0 + 1], captures) || !captures.priv || captures.offset >= 0 || captures.size == 0)
        return fail("enqueue_kernel of a block whose captures are not a private variable");
    if (captures.size > kBlockCaptureBytes)
        return fail("enqueue_kernel of a block capturing " + std::to_string(captures.size) + " bytes, more than " +
                    std::to_string(kBlockCaptureBytes));
    if (!offsetReg(captures, capturesAt) || !pointerOf(args[2], range) || !offsetReg(range, rangeAt)) return false;
    int64_t locals = 0;
    Pointer sizes;
    int sizesAt = -1;
    if (sized && (!intConstant(lastWord(args[at0 + 2]), locals) || locals < 0 || locals > 64 ||
                  !pointerOf(args[at0 + 3], sizes) || !offsetReg(sizes, sizesAt)))
        return fail("enqueue_kernel with local sizes the translation cannot read");
    // The parent's argument of each image the block takes, before the
    // block kernel's constant words (which shift by as many words).
    const std::vector<uint32_t>& images = enqueue_->blockImages.at(index);
    const uint32_t n = uint32_t(images.size());
    for (uint32_t offset : images)
        if (offset + 4 > captures.size)
            return fail("enqueue_kernel of a block whose images are not among its captures");
    const uint32_t firstCapture = kFirstArgumentWord + n, firstLocal = firstCapture + kBlockCaptureBytes / 4;
    const uint32_t bytes = 4 * (firstLocal + uint32_t(locals));
    constexpr uint32_t kBlockBytes = kEnqueueBlockBytes;
    const int cur = kFirstStageReg + 8, t = cur + 1, old = cur + 2, at = cur + 3, v = cur + 4, rangeBase = cur + 5,
              sizesBase = cur + 6, total = cur + 7, capturesBase = cur + 8, next = cur + 9;
    int d;
    if (!defineReg(result, d)) return false;
    emit("MOV " + reg(rangeBase) + ", " + reg(rangeAt));
    emit("MOV " + reg(capturesBase) + ", " + reg(capturesAt));
    if (sizesAt >= 0) emit("MOV " + reg(sizesBase) + ", " + reg(sizesAt));
    const std::string offsets = ", U" + std::to_string(enqueue_->offsetSlot);
    const Pointer records{false, enqueue_->enqueueSlot, -1};
    const std::string retry = prefix_ + "Q" + std::to_string(nextLabel_++), done = retry + "_end";
    // A null queue is CLK_INVALID_QUEUE.
    std::string queue;
    if (!operand(args[0], queue)) return false;
    emit("MOVIMM " + reg(d) + ", " + std::to_string(uint32_t(-102)));
    emit("MOVIMM " + reg(t) + ", 0");
    emit("ICMP_EQ " + reg(t) + ", " + reg(t) + ", " + queue);
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + done);
    if (tracksEvents_ && events) {
        emit("MOVIMM " + reg(d) + ", " + std::to_string(uint32_t(-101)));  // CLK_ENQUEUE_FAILURE
        if (!waitRoom(args[3], args[4], done)) return false;
    }
    emit("MOVIMM " + reg(d) + ", " + std::to_string(uint32_t(-161)));
    emit(retry + ":");
    emit("MOVIMM " + reg(at) + ", " + std::to_string(countByte));
    emit("LDU " + reg(cur) + ", " + reg(at) + offsets + ", uint32");
    emit("MOVIMM " + reg(t) + ", " + std::to_string(kBlockBytes - bytes - 4));
    emit("ICMP_LT " + reg(t) + ", " + reg(cur) + ", " + reg(t));  // room < cur
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + done);
    emit("IADDI " + reg(next) + ", " + reg(cur) + ", " + std::to_string(bytes));
    emit("REDUU " + reg(old) + ", " + reg(at) + ", " + reg(next) + ", " + reg(cur) + offsets + ", CMP_EXCH, uint32");
    emit("ICMP_NE " + reg(t) + ", " + reg(cur) + ", " + reg(old));
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + retry);
    if (recordsBase) {
        emit("MOVIMM " + reg(v) + ", " + std::to_string(recordsBase));
        emit("IADD " + reg(cur) + ", " + reg(v) + ", " + reg(cur));
    }
    auto word = [&](uint32_t byte, int value) {
        emit("IADDI " + reg(at) + ", " + reg(cur) + ", " + std::to_string(byte));
        wordAccess(records, at, value, true);
    };
    auto immediate = [&](uint32_t byte, uint32_t value) {
        emit("MOVIMM " + reg(v) + ", " + std::to_string(value));
        word(byte, v);
    };
    immediate(bytes, 0);
    immediate(4, uint32_t(index));
    // The local pointers' sizes, each rounded up to whole words as the
    // block's kernel places them.
    emit("MOVIMM " + reg(total) + ", 0");
    for (int64_t i = 0; i < locals; ++i) {
        emit("IADDI " + reg(t) + ", " + reg(sizesBase) + ", " + std::to_string(8 * i));
        wordAccess(sizes, t, v, false);
        word(4 * (firstLocal + uint32_t(i)), v);
        emit("IADDI " + reg(v) + ", " + reg(v) + ", 3");
        emit("SHRI " + reg(v) + ", " + reg(v) + ", 2");
        emit("SHLI " + reg(v) + ", " + reg(v) + ", 2");
        emit("IADD " + reg(total) + ", " + reg(total) + ", " + reg(v));
    }
    word(8, total);
    // A program that captures profiling information stamps every launch
    // (below, by its event); none else.
    if (!enqueue_->profiling) immediate(12, 0xFFFFFFFF);
    // Global sizes, local sizes, offsets. A range without local sizes gets
    // the largest power of two dividing each global size, at most 64, 8 and
    // 1 (512 work-items, the device's group): the driver launches a
    // record's sizes as they are.
    static const uint32_t kFrom[9] = {32, 40, 48, 56, 64, 72, 8, 16, 24};
    static const uint32_t kLargest[3] = {64, 8, 1};
    const int sizesAt0 = kW0;  // the global sizes, then the local sizes
    for (uint32_t k = 0; k < 9; ++k) {
        emit("IADDI " + reg(t) + ", " + reg(rangeBase) + ", " + std::to_string(kFrom[k]));
        wordAccess(range, t, k < 6 ? sizesAt0 + int(k) : v, false);
        if (k >= 6) word(16 + 4 * k, v);
    }
    emit("OR " + reg(v) + ", " + reg(sizesAt0 + 3) + ", " + reg(sizesAt0 + 4));
    emit("OR " + reg(v) + ", " + reg(sizesAt0 + 5) + ", " + reg(v));
    emit("ICMPI_EQ P1, " + reg(v) + ", 0");
    for (uint32_t k = 0; k < 3; ++k) {
        const int g = sizesAt0 + int(k), l = g + 3, c = scratch();
        emit("MOVIMM " + reg(v) + ", 0");
        emit("IADD " + reg(v) + ", -" + reg(g) + ", " + reg(v));
        emit("AND " + reg(v) + ", " + reg(g) + ", " + reg(v));
        emit("MOVIMM " + reg(c) + ", " + std::to_string(kLargest[k]));
        emit("IMIN " + reg(v) + ", " + reg(c) + ", " + reg(v));
        emit("SEL " + reg(l) + ", P1, " + reg(l) + ", " + reg(v));
    }
    for (uint32_t k = 0; k < 6; ++k) word(16 + 4 * k, sizesAt0 + int(k));
    for (uint32_t i = 0; i < n; ++i) {
        emit("IADDI " + reg(t) + ", " + reg(capturesBase) + ", " + std::to_string(images[i]));
        wordAccess(captures, t, v, false);
        word(4 * (13 + i), v);
    }
    for (uint32_t k = 13 + n; k < firstCapture; ++k) immediate(4 * k, 0);
    // What the launch waits on, and its own event: its cancel word.
    const int launch = next;
    if (tracksEvents_ || enqueue_->profiling) {
        emit("IADDI " + reg(launch) + ", " + reg(cur) + ", " + std::to_string(4 * (13 + n)));
        // Its profiling slot: the cancel word's place over 16, which no
        // other record's shares (a record takes more than 16 bytes), in the
        // first 512 KiB of the profiling buffer (blocks 0 and 1).
        if (enqueue_->profiling) {
            emit("SHRI " + reg(v) + ", " + reg(launch) + ", 4");
            word(12, v);
        }
        emit("MOVIMM " + reg(v) + ", " + std::to_string(kRecordEvent));
        emit("OR " + reg(launch) + ", " + reg(v) + ", " + reg(launch));
        if (tracksEvents_ && events && !recordWaits(args[3], args[4], launch)) return false;
    }
    emit("IADDI " + reg(at) + ", " + reg(cur) + ", " + std::to_string(4 * firstCapture));
    Pointer to = records;
    if (!copyBytes(to, at, captures, capturesBase, captures.size, captures.size % 4 == 0, false)) return false;
    immediate(0, bytes);
    if (events && lastWord(args[5]) != "null") {
        // The launch's event: a token no device-side event function reads,
        // or the launch's cancel word where the kernel tracks its events.
        Pointer ret;
        int retAt;
        if (!pointerOf(args[5], ret) || !offsetReg(ret, retAt)) return false;
        if (tracksEvents_ || enqueue_->profiling)
            emit("MOV " + reg(v) + ", " + reg(launch));
        else
            emit("MOVIMM " + reg(v) + ", 1");
        wordAccess(ret, retAt, v, true);
        emit("IADDI " + reg(t) + ", " + reg(retAt) + ", 4");
        emit("MOVIMM " + reg(v) + ", 0");
        wordAccess(ret, t, v, true);
    }
    emit("MOVIMM " + reg(d) + ", 0");
    emit(done + ":");
    return true;
}

// The profiling slot of a launch's event (its record's cancel word's place
// over 16, as the launch's record names it), 0xFFFFFFFF for an event that is
// no launch's. A launch completes once its children have, and the driver
// replays the children of a block's kernel after every launch of the level
// before, the capture among them: a program whose blocks enqueue is refused.
bool Translator::profilingSlotCall(const std::string& result, const std::vector<std::string>& args) {
    if (!enqueue_ || !enqueue_->profiling || !kernel_.enqueues)
        return fail("capture_event_profiling_info in a kernel the reader did not mark");
    if (enqueue_->blocksEnqueue)
        return fail(
            "capture_event_profiling_info in a program whose enqueued blocks enqueue launches (a launch completes "
            "with its children, which the driver replays after the capture)");
    std::string e;
    int d;
    if (args.size() != 1 || !operand(args[0], e) || !defineReg(result, d)) return false;
    const int m = scratch(), t = scratch();
    emit("MOVIMM " + reg(m) + ", " + std::to_string(kRecordEvent));
    emit("AND " + reg(t) + ", " + reg(m) + ", " + e);
    emit("ICMP_EQ P1, " + reg(t) + ", " + reg(m));
    emit("MOVIMM " + reg(m) + ", " + std::to_string(~kRecordEvent));
    emit("AND " + reg(t) + ", " + reg(m) + ", " + e);
    emit("SHRI " + reg(t) + ", " + reg(t) + ", 4");
    emit("MOVIMM " + reg(m) + ", 4294967295");
    emit("SEL " + reg(d) + ", P1, " + reg(m) + ", " + reg(t));
    return true;
}

// A 64-bit time stamp of the profiling buffer at a byte offset.
bool Translator::profilingTimeCall(const std::string& result, const std::vector<std::string>& args) {
    if (!enqueue_ || enqueue_->profilingSlot == 0xFFFFFFFF)
        return fail("a read of the profiling buffer in a kernel the reader did not mark");
    std::string at;
    Pair value;
    if (args.size() != 1 || !operand(args[0], at) || !definePair(result, value)) return false;
    const std::string slot = ", U" + std::to_string(enqueue_->profilingSlot);
    const int a = scratch();
    emit("MOV " + reg(a) + ", " + at);
    emit("LDU " + value.lo + ", " + reg(a) + slot + ", uint32");
    emit("IADDI " + reg(a) + ", " + reg(a) + ", 4");
    emit("LDU " + value.hi + ", " + reg(a) + slot + ", uint32");
    return true;
}

// enqueue_marker: every launch the kernel records runs after those recorded
// before it have completed, so a marker completes with the launches before
// it and has nothing to record; its event is a token. The answers of a bad
// call are the standard ones: a null queue, no wait list or an empty one,
// no place for the event.
bool Translator::markerCall(const std::string& result, const std::vector<std::string>& args) {
    if (args.size() != 4) return fail("the call of enqueue_marker");
    std::string queue, count;
    if (!operand(args[0], queue) || !operand(args[1], count)) return false;
    const int d = result.empty() ? scratch() : -1;
    int out = d;
    if (!result.empty() && !defineReg(result, out)) return false;
    const int t = scratch(), z = scratch(), a = scratch();
    const std::string done = prefix_ + "M" + std::to_string(nextLabel_++);
    emit("MOVIMM " + reg(z) + ", 0");
    emit("MOVIMM " + reg(out) + ", " + std::to_string(uint32_t(-102)));
    emit("ICMP_EQ " + reg(t) + ", " + reg(z) + ", " + queue);
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + done);
    emit("MOVIMM " + reg(out) + ", " + std::to_string(uint32_t(-57)));
    emit("ICMP_EQ " + reg(t) + ", " + reg(z) + ", " + count);
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    const std::string list = lastWord(args[2]);
    // A list the translation follows names an object: it is not null.
    Pointer waits;
    if (list == "null")
        emit("MOVIMM " + reg(t) + ", 1");
    else if (!pointerOf(args[2], waits))
        return false;
    emit("B " + reg(t) + ", " + done);
    if (lastWord(args[3]) == "null") {
        emit("MOVIMM " + reg(out) + ", " + std::to_string(uint32_t(-100)));
    } else {
        Pointer ret;
        int retAt;
        if (!pointerOf(args[3], ret) || !offsetReg(ret, retAt)) return false;
        uint32_t token = 1;
        if (tracksEvents_) {
            // The marker's event, a cell of its own, fails when one it
            // waits for does.
            const int waiter = kW0 + 7;
            emit("MOVIMM " + reg(out) + ", " + std::to_string(uint32_t(-100)));  // CLK_EVENT_ALLOCATION_FAILURE
            if (!waitRoom(args[1], args[2], done)) return false;
            emit("MOVIMM " + reg(waiter) + ", 0");
            newEventCell(waiter, done);
            emit("MOVIMM " + reg(out) + ", " + std::to_string(uint32_t(-101)));  // CLK_ENQUEUE_FAILURE
            // The place of the marker's event again: the scratch registers
            // have turned over since.
            if (!recordWaits(args[1], args[2], waiter) || !offsetReg(ret, retAt)) return false;
            const int zero = kW0, high = kW0 + 1;
            emit("MOVIMM " + reg(zero) + ", 0");
            wordAccess(ret, retAt, waiter, true);
            emit("IADDI " + reg(high) + ", " + reg(retAt) + ", 4");
            wordAccess(ret, high, zero, true);
        } else {
            emit("MOVIMM " + reg(a) + ", " + std::to_string(token));
            wordAccess(ret, retAt, a, true);
            emit("IADDI " + reg(t) + ", " + reg(retAt) + ", 4");
            wordAccess(ret, t, z, true);
        }
        emit("MOVIMM " + reg(out) + ", 0");
    }
    emit(done + ":");
    return true;
}

// A fresh private cell for an event (not failed), its id into register d;
// with every cell taken, a branch to none (d unchanged).
void Translator::newEventCell(int d, const std::string& none) {
    const int n = scratch(), at = scratch(), t = scratch();
    emit("MOVIMM " + reg(at) + ", " + std::to_string(eventTable_ + 4));
    emit("PM_RD " + reg(n) + ", " + reg(at));
    emit("MOVIMM " + reg(t) + ", " + std::to_string(kEventCells));
    emit("ICMP_EQ " + reg(t) + ", " + reg(t) + ", " + reg(n));
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + none);
    emit("IADDI " + reg(t) + ", " + reg(n) + ", 1");
    emit("PM_WR " + reg(t) + ", " + reg(at));
    emit("SHLI " + reg(n) + ", " + reg(n) + ", 2");
    emit("IADDI " + reg(n) + ", " + reg(n) + ", " + std::to_string(eventTable_ + 8 + 8 * kEventTableEntries));
    emit("MOVIMM " + reg(t) + ", 0");
    emit("PM_WR " + reg(t) + ", " + reg(n));
    emit("MOVIMM " + reg(t) + ", " + std::to_string(kCellEvent));
    emit("OR " + reg(d) + ", " + reg(t) + ", " + reg(n));
}

// Whether the table has room for a wait list's events ("i32 %n"): a table
// without it branches to full (the caller's answer register holds the
// error by then). Then recordWaits appends (event, waiter) for each.
bool Translator::waitRoom(const std::string& count, const std::string& list, const std::string& full) {
    if (lastWord(list) == "null") return true;
    std::string n;
    if (!operand(count, n)) return false;
    const int used = kW0 + 1, at = kW0 + 2, t = kW0 + 4, lim = kW0 + 5;
    emit("MOVIMM " + reg(at) + ", " + std::to_string(eventTable_));
    emit("PM_RD " + reg(used) + ", " + reg(at));
    emit("IADD " + reg(t) + ", " + n + ", " + reg(used));
    emit("MOVIMM " + reg(lim) + ", " + std::to_string(kEventTableEntries));
    emit("ICMP_LT " + reg(t) + ", " + reg(t) + ", " + reg(lim));  // room < used + count
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + full);
    return true;
}

bool Translator::recordWaits(const std::string& count, const std::string& list, int waiter) {
    if (lastWord(list) == "null") return true;
    Pointer waits;
    int listAt;
    std::string n;
    if (!operand(count, n) || !pointerOf(list, waits) || !offsetReg(waits, listAt)) return false;
    const int k = kW0, used = kW0 + 1, at = kW0 + 2, e = kW0 + 3, t = kW0 + 4, base = kW0 + 6;
    emit("MOV " + reg(base) + ", " + reg(listAt));
    emit("MOV " + reg(k) + ", " + n);
    emit("MOVIMM " + reg(at) + ", " + std::to_string(eventTable_));
    emit("PM_RD " + reg(used) + ", " + reg(at));
    const std::string loop = prefix_ + "W" + std::to_string(nextLabel_++), done = loop + "_end";
    emit(loop + ":");
    emit("MOVIMM " + reg(t) + ", 0");
    emit("ICMP_EQ " + reg(t) + ", " + reg(t) + ", " + reg(k));
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + done);
    wordAccess(waits, base, e, false);
    // The entry at 8 + 8 * used: the event, then the waiter.
    emit("SHLI " + reg(at) + ", " + reg(used) + ", 3");
    emit("IADDI " + reg(at) + ", " + reg(at) + ", " + std::to_string(eventTable_ + 8));
    emit("PM_WR " + reg(e) + ", " + reg(at));
    emit("IADDI " + reg(at) + ", " + reg(at) + ", 4");
    emit("PM_WR " + reg(waiter) + ", " + reg(at));
    emit("IADDI " + reg(used) + ", " + reg(used) + ", 1");
    emit("IADDI " + reg(base) + ", " + reg(base) + ", 8");
    emit("IADDI " + reg(k) + ", " + reg(k) + ", -1");
    emit("B VOID, " + loop);
    emit(done + ":");
    emit("MOVIMM " + reg(at) + ", " + std::to_string(eventTable_));
    emit("PM_WR " + reg(used) + ", " + reg(at));
    return true;
}

// The failed mark of the event id in register id: a user event or marker
// keeps it in its cell of private memory, a launch in its record's cancel
// word. Reads it into value (0 where there is no mark), or writes value
// into it.
void Translator::eventMark(int id, int value, bool write) {
    const int m = scratch(), a = scratch(), t = scratch();
    const std::string notCell = prefix_ + (write ? "G" : "F") + std::to_string(nextLabel_++), done = notCell + "_end";
    if (!write) emit("MOVIMM " + reg(value) + ", 0");
    emit("MOVIMM " + reg(m) + ", " + std::to_string(kCellEvent));
    emit("AND " + reg(t) + ", " + reg(m) + ", " + reg(id));
    emit("MOVIMM " + reg(m) + ", 0");
    emit("ICMP_EQ " + reg(t) + ", " + reg(t) + ", " + reg(m));
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + notCell);
    emit("MOVIMM " + reg(m) + ", 65535");
    emit("AND " + reg(a) + ", " + reg(m) + ", " + reg(id));
    emit(std::string(write ? "PM_WR " : "PM_RD ") + reg(value) + ", " + reg(a));
    emit("B VOID, " + done);
    emit(notCell + ":");
    emit("MOVIMM " + reg(m) + ", " + std::to_string(kRecordEvent));
    emit("AND " + reg(t) + ", " + reg(m) + ", " + reg(id));
    emit("MOVIMM " + reg(m) + ", 0");
    emit("ICMP_EQ " + reg(t) + ", " + reg(t) + ", " + reg(m));
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + done);
    emit("MOVIMM " + reg(m) + ", " + std::to_string(~kRecordEvent));
    emit("AND " + reg(a) + ", " + reg(m) + ", " + reg(id));
    wordAccess(Pointer{false, enqueue_->enqueueSlot, -1}, a, value, write);
    emit(done + ":");
}

// dst: 1 when the event id in register id has failed, else 0.
void Translator::eventFailed(int dst, int id) { eventMark(id, dst, false); }

// Marks the event id in register id failed (a cell) or cancelled (a record).
void Translator::failEvent(int id) {
    const int one = scratch();
    emit("MOVIMM " + reg(one) + ", 1");
    eventMark(id, one, true);
}

// set_user_event_status(event, status): an error (a negative status) fails
// the user event, then one pass over the table, in the order the waits were
// made, cancels every launch and fails every marker that waits on a failed
// event (a waiter is made after what it waits on, so the pass reaches the
// waiters of waiters too). CL_COMPLETE changes nothing: the launches start
// once the kernel has ended.
bool Translator::userEventStatus(const std::vector<std::string>& args) {
    if (!enqueue_ || !kernel_.enqueues) return true;  // no launch can wait on it
    std::string event, status;
    if (!operand(args[0], event) || !operand(args[1], status)) return false;
    const int id = kW0, k = kW0 + 1, at = kW0 + 2, e = kW0 + 3, w = kW0 + 4, f = kW0 + 5, used = kW0 + 6;
    const std::string done = prefix_ + "U" + std::to_string(nextLabel_++), loop = done + "_loop";
    emit("MOV " + reg(id) + ", " + event);
    emit("MOVIMM " + reg(f) + ", 0");
    emit("ICMP_LT.s " + reg(f) + ", " + reg(f) + ", " + status);  // status < 0
    emit("ANDI " + reg(f) + ", " + reg(f) + ", 1");
    emit("XORI " + reg(f) + ", " + reg(f) + ", 1");
    emit("B " + reg(f) + ", " + done);
    failEvent(id);
    emit("MOVIMM " + reg(at) + ", " + std::to_string(eventTable_));
    emit("PM_RD " + reg(used) + ", " + reg(at));
    emit("MOVIMM " + reg(k) + ", 0");
    emit(loop + ":");
    emit("ICMP_EQ " + reg(f) + ", " + reg(k) + ", " + reg(used));
    emit("ANDI " + reg(f) + ", " + reg(f) + ", 1");
    emit("B " + reg(f) + ", " + done);
    emit("SHLI " + reg(at) + ", " + reg(k) + ", 3");
    emit("IADDI " + reg(at) + ", " + reg(at) + ", " + std::to_string(eventTable_ + 8));
    emit("PM_RD " + reg(e) + ", " + reg(at));
    emit("IADDI " + reg(at) + ", " + reg(at) + ", 4");
    emit("PM_RD " + reg(w) + ", " + reg(at));
    eventFailed(f, e);
    const std::string next = loop + "_next";
    emit("MOVIMM " + reg(at) + ", 0");
    emit("ICMP_EQ " + reg(f) + ", " + reg(f) + ", " + reg(at));
    emit("ANDI " + reg(f) + ", " + reg(f) + ", 1");
    emit("B " + reg(f) + ", " + next);
    failEvent(w);
    emit(next + ":");
    emit("IADDI " + reg(k) + ", " + reg(k) + ", 1");
    emit("B VOID, " + loop);
    emit(done + ":");
    return true;
}

bool Translator::call(const std::string& result, const std::string& rest) {
    const size_t at = rest.find('@');
    const size_t open = rest.find('(', at);
    if (at == std::string::npos || open == std::string::npos) return fail("the call " + rest);
    const std::string name = rest.substr(at + 1, open - at - 1);
    const std::vector<std::string> callArgs = splitTop(rest.substr(open + 1, rest.rfind(')') - open - 1));
    static const std::map<std::string, uint32_t> geometry = {{"_Z14get_local_sizej", kLocalSizeWord},
                                                             {"_Z14get_num_groupsj", kGroupCountWord},
                                                             {"_Z15get_global_sizej", kGlobalSizeWord},
                                                             {"_Z17get_global_offsetj", kGlobalOffsetWord}};
    // The replay binds a block's kernel no pipe information; it binds the
    // images the block captured (its launcher's arguments), the samplers it
    // declares, and a printf buffer it prints after the launch.
    if (kernel_.enqueuedBlock && name.find("_pipe") != std::string::npos)
        return fail("the call of " + name + " in an enqueued block");
    if (name == "printf") return printfCall(result, callArgs);
    if (name == "__translate_sampler_initializer") {
        // A sampler the kernel declares: its value names its slot where an
        // image read takes it.
        int64_t value;
        if (callArgs.size() != 1 || !intConstant(lastWord(callArgs[0]), value))
            return fail("the sampler initialiser " + rest);
        samplerInits_[result] = uint32_t(value);
        return true;
    }
    if (name.compare(0, 18, "__oclc_read_image.") == 0 || name.compare(0, 19, "__oclc_write_image.") == 0)
        return imageAccess(result, name, callArgs);
    for (const char* pipe :
         {"__read_pipe", "__write_pipe", "__reserve_", "__commit_", "__get_pipe_", "__work_group_reserve_",
          "__work_group_commit_", "__sub_group_reserve_", "__sub_group_commit_", "_Z19is_valid_reserve_id"})
        if (name.compare(0, std::strlen(pipe), pipe) == 0) return pipeCall(result, name, callArgs);
    if (name.compare(0, 17, "__enqueue_kernel_") == 0) return enqueueCall(result, name, callArgs);
    if (name.compare(0, 12, "_Z10ndrange_") == 0) return ndrangeCall(name, callArgs);
    if (name == "_Z17get_default_queuev") {
        // The queue the kernel runs on replays its launches: any non-null
        // value names it.
        int q;
        if (!defineReg(result, q)) return false;
        emit("MOVIMM " + reg(q) + ", 1");
        return true;
    }
    // A block's kernel takes the device's largest work-group (512, the
    // device's default) and prefers multiples of 64, as the host answers.
    if (name == "__get_kernel_work_group_size_impl" || name == "__get_kernel_preferred_work_group_size_multiple_impl") {
        int q;
        if (!defineReg(result, q)) return false;
        emit("MOVIMM " + reg(q) + ", " + std::string(name[13] == 'w' ? "512" : "64"));
        return true;
    }
    // Device-side events: a launch's event is a token (every launch this
    // kernel records has completed before the next one starts, and each
    // starts only once the kernel itself has ended), so retain and release
    // change nothing and a token is valid. A user event is a token too: the
    // launches waiting on it start after the kernel has ended, by when it
    // was set; a kernel that may set one to an error tracks its events
    // (kCellEvent above), so that the error cancels the launches it reaches.
    // Profiling captures need the launches' times after they ran, which the
    // kernel cannot wait for.
    if (name == "_Z12retain_event12ocl_clkevent" || name == "_Z13release_event12ocl_clkevent") return true;
    if (name == "_Z14is_valid_event12ocl_clkevent") {
        std::string e;
        int q;
        if (callArgs.size() != 1 || !operand(callArgs[0], e) || !defineReg(result, q)) return false;
        const int z = scratch();
        emit("MOVIMM " + reg(z) + ", 0");
        emit("ICMP_NE " + reg(q) + ", " + reg(z) + ", " + e);
        emit("ANDI " + reg(q) + ", " + reg(q) + ", 1");
        return true;
    }
    if (name == "_Z17create_user_eventv") {
        int q;
        if (!defineReg(result, q)) return false;
        if (!tracksEvents_) {
            emit("MOVIMM " + reg(q) + ", 1");
            return true;
        }
        // A fresh cell, not failed; none left: an invalid event (0).
        const std::string none = prefix_ + "C" + std::to_string(nextLabel_++);
        emit("MOVIMM " + reg(q) + ", 0");
        newEventCell(q, none);
        emit(none + ":");
        return true;
    }
    if (name.compare(0, 25, "_Z21set_user_event_status") == 0) {
        if (callArgs.size() != 2) return fail("the call of " + name);
        // CL_COMPLETE: the launches waiting on it start after the kernel
        // has ended, by when it has been set.
        return tracksEvents_ ? userEventStatus(callArgs) : true;
    }
    if (name.compare(0, 18, "_Z14enqueue_marker") == 0) return markerCall(result, callArgs);
    if (name == "__oclc_launch_profiling_slot") return profilingSlotCall(result, callArgs);
    if (name == "__oclc_profiling_time") return profilingTimeCall(result, callArgs);
    for (const char* enqueue : {"__get_kernel_"})
        if (name.compare(0, std::strlen(enqueue), enqueue) == 0)
            return fail("device-side enqueue (" + name + ") is not translated");
    // The lifetime marks of private variables, the optimiser's scope and
    // assumption marks and debug values change nothing here.
    if ((name.compare(0, 14, "llvm.lifetime.") == 0 || name == "llvm.experimental.noalias.scope.decl" ||
         name == "llvm.assume" || name.compare(0, 9, "llvm.dbg.") == 0) &&
        result.empty())
        return true;
    if (name.compare(0, 12, "llvm.memset.") == 0) return memsetCall(name, callArgs);
    if (name.compare(0, 12, "llvm.memcpy.") == 0 || name.compare(0, 13, "llvm.memmove.") == 0)
        return memcpyCall(name, callArgs);
    bool handled = false;
    if (!builtin(result, name, callArgs, handled)) return false;
    if (handled) return true;
    int d;
    // A sub-group barrier waits for the whole group: stronger, never weaker.
    if (name == "_Z7barrierj" || name.compare(0, 22, "_Z18work_group_barrierj") == 0 ||
        name.compare(0, 21, "_Z17sub_group_barrierj") == 0) {
        emit("SYNC");
        return true;
    }
    if (name == "_Z18get_sub_group_sizev" || name == "_Z22get_max_sub_group_sizev" ||
        name == "_Z18get_num_sub_groupsv" || name == "_Z27get_enqueued_num_sub_groupsv" ||
        name == "_Z16get_sub_group_idv" || name == "_Z22get_sub_group_local_idv")
        return subGroupQuery(result, name);
    if (name == "_Z12get_work_dimv") {
        if (!defineReg(result, d)) return false;
        emit("MOV " + reg(d) + ", CB[" + std::to_string(kWorkDimWord) + "]");
        return true;
    }
    // The work-item functions: the value of dimension 0, 1 or 2 into a
    // register; past the dimensions a size is 1, an id or offset 0.
    const auto geometryWord = geometry.find(name);
    const bool isId = name == "_Z12get_local_idj" || name == "_Z12get_group_idj" || name == "_Z13get_global_idj";
    if (geometryWord != geometry.end() || isId) {
        auto value = [&](int target, uint32_t dim) {
            if (geometryWord != geometry.end())
                emit("MOV " + reg(target) + ", CB[" + std::to_string(geometryWord->second + dim) + "]");
            else if (name == "_Z12get_local_idj" || name == "_Z12get_group_idj")
                emit("MOV " + reg(target) + ", " +
                     reg((name == "_Z12get_local_idj" ? kLocalIdReg : kGroupIdReg) + int(dim)));
            else {
                multiply(target, reg(kGroupIdReg + int(dim)), "CB[" + std::to_string(kLocalSizeWord + dim) + "]", false,
                         false);
                emit("IADD " + reg(target) + ", " + reg(target) + ", " + reg(kLocalIdReg + int(dim)));
                emit("IADD " + reg(target) + ", " + reg(target) + ", CB[" + std::to_string(kGlobalOffsetWord + dim) +
                     "]");
            }
        };
        const bool isSize = geometryWord != geometry.end() && geometryWord->second != kGlobalOffsetWord;
        if (callArgs.size() != 1 || !defineReg(result, d)) return fail("the call of " + name);
        const std::vector<std::string> w = words(callArgs[0]);
        int64_t n;
        if (!w.empty() && intConstant(w.back(), n)) {
            if (n >= 0 && n <= 2)
                value(d, uint32_t(n));
            else
                emit("MOVIMM " + reg(d) + ", " + std::string(isSize ? "1" : "0"));
            return true;
        }
        // A computed dimension: each of the three, the one it names chosen.
        std::string dim;
        if (!operand(callArgs[0], dim)) return false;
        for (uint32_t k = 0; k < 3; ++k) value(kFirstStageReg + int(k), k);
        emit("MOVIMM " + reg(d) + ", " + std::string(isSize ? "1" : "0"));
        for (uint32_t k = 0; k < 3; ++k) {
            emit("ICMPI_EQ P1, " + dim + ", " + std::to_string(k));
            emit("SEL " + reg(d) + ", P1, " + reg(d) + ", " + reg(kFirstStageReg + int(k)));
        }
        return true;
    }
    // The image queries: the words the driver writes for an image argument
    // (width, height, depth or array size, channel data type and order;
    // a writable image's follow its two address words).
    static const std::map<std::string, uint32_t> imageQueries = {{"_Z15get_image_width", 0},
                                                                 {"_Z16get_image_height", 1},
                                                                 {"_Z15get_image_depth", 2},
                                                                 {"_Z20get_image_array_size", 2},
                                                                 {"_Z27get_image_channel_data_type", 3},
                                                                 {"_Z23get_image_channel_order", 4}};
    for (const auto& [query, offset] : imageQueries) {
        if (name.compare(0, query.size(), query) != 0 || name.size() <= query.size() ||
            !std::isdigit(static_cast<unsigned char>(name[query.size()])))
            continue;
        auto param = callArgs.size() == 1 ? paramIndex_.find(lastWord(callArgs[0])) : paramIndex_.end();
        if (param == paramIndex_.end() || args_[param->second].kind != ArgKind::Image)
            return fail("the image query " + name + " of an image that is not an argument");
        const std::string& access = kernel_.args[param->second].access;
        const uint32_t word =
            args_[param->second].word + (access == "write_only" || access == "read_write" ? 2 : 0) + offset;
        if (!defineReg(result, d)) return false;
        emit("MOV " + reg(d) + ", CB[" + std::to_string(word) + "]");
        return true;
    }
    if (!c11Atomic(result, name, callArgs, handled)) return false;
    if (handled) return true;
    if (!groupFunction(result, name, callArgs, handled)) return false;
    if (handled) return true;
    // Atomics on global buffers: "_Z10atomic_addPU3AS1Vii" and the like.
    struct Atomic {
        const char* name;
        const char* op;
        int data;  // 0 the argument, 1 the constant 1, -1 the constant -1, 2 the negated argument
    };
    static const Atomic kAtomics[] = {
        {"add", "ADD", 0},          {"sub", "ADD", 2}, {"inc", "ADD", 1}, {"dec", "ADD", -1}, {"xchg", "EXCH", 0},
        {"and", "AND", 0},          {"or", "OR", 0},   {"xor", "XOR", 0}, {"min", "MIN", 0},  {"max", "MAX", 0},
        {"cmpxchg", "CMP_EXCH", 0},
    };
    for (const char* family : {"atomic_", "atom_"}) {
        const size_t f = name.find(family);
        if (f == std::string::npos) continue;
        const size_t nameEnd = name.find("PU3AS", f);
        if (nameEnd == std::string::npos) return fail("the atomic " + name);
        const std::string what = name.substr(f + std::strlen(family), nameEnd - f - std::strlen(family));
        const bool local = name.compare(nameEnd, 6, "PU3AS3") == 0;
        if (!local && name.compare(nameEnd, 6, "PU3AS1") != 0) return fail("an atomic outside global and local memory");
        const bool isUnsigned = name.find("Vj", nameEnd) != std::string::npos;
        // The element type after the address space and volatile mark: the
        // atomics work on 32-bit words (int, uint, float for xchg).
        const size_t mark = name.find('V', nameEnd);
        const char element = mark == std::string::npos || mark + 1 >= name.size() ? 0 : name[mark + 1];
        if (element == 'l' || element == 'm') return wideAtomic(result, name, callArgs, what, local, element == 'm');
        if (element != 'i' && element != 'j' && element != 'f') return fail("the atomic " + name);
        for (const Atomic& a : kAtomics) {
            if (what != a.name) continue;
            if (callArgs.empty()) return fail("the atomic " + name);
            Pointer place;
            if (!pointerOf(callArgs[0], place)) return false;
            if (place.local != local || place.priv) return fail("the atomic's pointer");
            int offset;
            if (!offsetReg(place, offset)) return false;
            std::string data, compare = "VOID";
            if (a.data == 1 || a.data == -1) {
                const int t = scratch();
                emit("MOVIMM " + reg(t) + ", " + std::to_string(uint32_t(a.data)));
                data = reg(t);
            } else {
                const bool cmpxchg = std::strcmp(a.name, "cmpxchg") == 0;
                if (callArgs.size() < (cmpxchg ? 3u : 2u)) return fail("the atomic " + name);
                if (!operand(callArgs[cmpxchg ? 2 : 1], data)) return false;
                if (cmpxchg && !operand(callArgs[1], compare)) return false;
                if (a.data == 2) {
                    const int t = scratch();
                    emit("MOVIMM " + reg(t) + ", 0");
                    emit("IADD " + reg(t) + ", " + reg(t) + ", -" + data);
                    data = reg(t);
                }
            }
            std::string op = a.op;
            if (isUnsigned && (op == "MIN" || op == "MAX")) op = "U" + op;
            if (!result.empty()) {
                if (!defineReg(result, d)) return false;
            } else {
                d = scratch();
            }
            // Data 1 (the low source 1, written first) is a
            // compare-and-exchange's new value, data 0 its compare value.
            const bool exchange = compare != "VOID";
            const std::string sources = (exchange ? data : compare) + ", " + (exchange ? compare : data);
            if (local) {
                // Local memory is addressed in words.
                const int w = scratch();
                emit("SHRI " + reg(w) + ", " + reg(offset) + ", 2");
                emit("SM_REDU " + reg(d) + ", " + reg(w) + ", " + sources + ", " + op);
            } else {
                emit("REDUU " + reg(d) + ", " + reg(offset) + ", " + sources + ", U" + std::to_string(place.slot) +
                     ", " + op + ", uint32");
            }
            return true;
        }
        return fail("the atomic " + name);
    }
    return fail("the call of " + name);
}

// The atomics of OpenCL C 2.0 ("_Z16atomic_fetch_addPU3AS4VU7_Atomicii",
// the _explicit forms with their memory order and scope): each is the
// atomic of OpenCL C 1.2 on the place the generic pointer holds, every one
// as strongly ordered as seq_cst asks (the EU runs a work-item's accesses
// to memory one after another, in order). A load is an atomic add of 0, a
// store or initialisation an exchange whose old value goes unread;
// compare_exchange (strong, and weak, which never fails spuriously here)
// writes the value found back to *expected and answers whether it was the
// expected one. The fences order nothing more than that.
bool Translator::c11Atomic(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                           bool& handled) {
    handled = false;
    size_t at = 2;
    const size_t len = std::strtoul(name.c_str() + at, nullptr, 10);
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    if (name.compare(0, 2, "_Z") != 0 || at + len > name.size()) return true;
    std::string what = name.substr(at, len);
    const std::string params = name.substr(at + len);
    if (what == "atomic_work_item_fence" || what == "mem_fence" || what == "read_mem_fence" ||
        what == "write_mem_fence") {
        handled = true;
        return true;
    }
    if (what.compare(0, 7, "atomic_") != 0 || params.find("U7_Atomic") == std::string::npos) return true;
    handled = true;
    what.erase(0, 7);
    if (what.size() > 9 && what.compare(what.size() - 9, 9, "_explicit") == 0) what.erase(what.size() - 9);
    const size_t mark = params.find("U7_Atomic");
    const char element = mark + 9 < params.size() ? params[mark + 9] : 0;
    if (args.empty()) return fail("the atomic " + name);
    Pointer place;
    if (!pointerOf(args[0], place)) return false;
    if (place.priv) return fail("the atomic " + name + " on private memory");
    const std::string typed = element == 'l' || element == 'm' ? "i64 " : "i32 ";
    // The 1.2 atomic of the same element on the same memory.
    auto legacy = [&](const std::string& op, const std::string& res, std::vector<std::string> with) {
        const std::string fn = std::string(element == 'l' || element == 'm' ? "atom_" : "atomic_") + op +
                               (place.local ? "PU3AS3V" : "PU3AS1V") + element;
        with.insert(with.begin(), args[0]);
        return call(
            res, "call @_Z" + std::to_string(fn.size()) + fn + "(" + [&] {
                std::string list;
                for (size_t i = 0; i < with.size(); ++i) list += (i ? ", " : "") + with[i];
                return list;
            }() + ")");
    };
    static const std::map<std::string, std::string> fetch = {
        {"fetch_add", "add"}, {"fetch_sub", "sub"}, {"fetch_or", "or"},   {"fetch_xor", "xor"},
        {"fetch_and", "and"}, {"fetch_min", "min"}, {"fetch_max", "max"}, {"exchange", "xchg"}};
    if (auto it = fetch.find(what); it != fetch.end()) {
        if (args.size() < 2) return fail("the atomic " + name);
        return legacy(it->second, result, {args[1]});
    }
    if (what == "load") return legacy("add", result, {typed + "0"});
    if (what == "store" || what == "init") {
        if (args.size() < 2) return fail("the atomic " + name);
        return legacy("xchg", "", {args[1]});
    }
    if (what == "flag_test_and_set" || what == "flag_clear") {
        const bool set = what == "flag_test_and_set";
        if (!legacy("xchg", set ? result : "", {std::string(set ? "i32 1" : "i32 0")})) return false;
        if (!set) return true;
        int d;
        if (!defineReg(result, d)) return false;
        const int z = scratch();
        emit("MOVIMM " + reg(z) + ", 0");
        emit("ICMP_NE " + reg(d) + ", " + reg(z) + ", " + reg(d));
        emit("ANDI " + reg(d) + ", " + reg(d) + ", 1");
        return true;
    }
    if ((what == "compare_exchange_strong" || what == "compare_exchange_weak") && element != 'l' && element != 'm') {
        Pointer expected;
        if (args.size() < 3 || !pointerOf(args[1], expected)) return fail("the atomic " + name);
        int expectedAt, offset, d;
        if (!offsetReg(expected, expectedAt)) return false;
        const int e = kFirstLoopReg, old = kFirstLoopReg + 1;
        wordAccess(expected, expectedAt, e, false);
        std::string desired;
        if (!operand(args[2], desired) || !offsetReg(place, offset) || !defineReg(result, d)) return false;
        // Data 1 (named first) is the new value, data 0 the compare value.
        if (place.local) {
            const int w = scratch();
            emit("SHRI " + reg(w) + ", " + reg(offset) + ", 2");
            emit("SM_REDU " + reg(old) + ", " + reg(w) + ", " + desired + ", " + reg(e) + ", CMP_EXCH");
        } else {
            emit("REDUU " + reg(old) + ", " + reg(offset) + ", " + desired + ", " + reg(e) + ", U" +
                 std::to_string(place.slot) + ", CMP_EXCH, uint32");
        }
        emit("ICMP_EQ " + reg(d) + ", " + reg(e) + ", " + reg(old));
        emit("ANDI " + reg(d) + ", " + reg(d) + ", 1");
        wordAccess(expected, expectedAt, old, true);
        return true;
    }
    if (what == "compare_exchange_strong" || what == "compare_exchange_weak") {
        // 64 bits: the 64-bit compare-exchange of the buffer or local
        // memory (the desired pair as data, the expected pair as the
        // compare value), the old pair in the product registers.
        Pointer expected;
        if (args.size() < 3 || !pointerOf(args[1], expected)) return fail("the atomic " + name);
        if (!place.local && place.addressWord < 0)
            return fail("the 64-bit atomic " + name + " outside a buffer argument");
        int given, offset, d;
        // The expected value's place, kept in registers of this
        // instruction's own: low word and high word.
        const int eLo = kFirstStageReg + 8, eHi = eLo + 1, high = eLo + 2, low = eLo + 3;
        if (!offsetReg(expected, given)) return false;
        emit("MOV " + reg(low) + ", " + reg(given));
        emit("IADDI " + reg(high) + ", " + reg(low) + ", 4");
        wordAccess(expected, low, eLo, false);
        wordAccess(expected, high, eHi, false);
        Pair desired;
        if (!pairOf(args[2], desired) || !offsetReg(place, offset)) return false;
        emit("MOV " + wreg(2) + ", " + desired.lo);
        emit("MOV " + wreg(3) + ", " + desired.hi);
        emit("MOV " + wreg(4) + ", " + reg(eLo));
        emit("MOV " + wreg(5) + ", " + reg(eHi));
        const std::string sources = wreg(2) + ", " + wreg(4);
        if (place.local) {
            emit("SHRI " + wreg(0) + ", " + reg(offset) + ", 2");
            emit("SM_REDU " + reg(kProductReg) + ", " + wreg(0) + ", " + sources + ", CMP_EXCH, 64bits");
        } else {
            emitGlobalWideAtomic(place, offset, sources, "CMP_EXCH");
        }
        if (!defineReg(result, d)) return false;
        const int t = scratch();
        emit("ICMP_EQ " + reg(d) + ", " + reg(eLo) + ", " + reg(kProductReg));
        emit("ICMP_EQ " + reg(t) + ", " + reg(eHi) + ", " + reg(kProductReg + 1));
        emit("AND " + reg(d) + ", " + reg(t) + ", " + reg(d));
        emit("ANDI " + reg(d) + ", " + reg(d) + ", 1");
        emit("MOV " + reg(eLo) + ", " + reg(kProductReg));
        emit("MOV " + reg(eHi) + ", " + reg(kProductReg + 1));
        wordAccess(expected, low, eLo, true);
        wordAccess(expected, high, eHi, true);
        return true;
    }
    return fail("the atomic " + name);
}

// The work-group functions of OpenCL C 2.0, through the kernel's exchange
// area in local memory (an 8-byte slot a work-item, by its local linear id):
// every work-item writes its value to its slot between two barriers (the
// first keeps the previous call's readers from seeing it), then reads what
// it needs: a broadcast the one slot its work-item wrote, a reduction every
// slot and a scan the slots before its own (and its own for an inclusive
// one), in slot order, so that every work-item adds floats in the same
// order. any and all reduce whether each value is nonzero.
bool Translator::groupFunction(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                               bool& handled) {
    handled = false;
    size_t at = 2;
    const size_t len = std::strtoul(name.c_str() + at, nullptr, 10);
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
    if (name.compare(0, 2, "_Z") != 0 || at + len >= name.size()) return true;
    const bool sub = name.compare(at, 10, "sub_group_") == 0;
    if (!sub && name.compare(at, 11, "work_group_") != 0) return true;
    const size_t prefix = sub ? 10 : 11;
    if (name.compare(at + prefix, 7, "barrier") == 0) return true;
    handled = true;
    const std::string family = sub ? "the sub-group function " : "the work-group function ";
    const std::string what = name.substr(at + prefix, len - prefix);
    const char element = name[at + len];
    if (!kernel_.workGroupSlots || args.empty()) return fail(family + name);
    const uint32_t base = uint32_t(kernel_.workGroupScratch / 4);  // the first slot's word
    const bool wide = element == 'l' || element == 'm';
    const int lin = kFirstLoopReg, n = lin + 1, k = lin + 2, acc = lin + 3, v = lin + 4, t = lin + 5, hi = lin + 6;
    // 64-bit values: the high words of the running value and of a slot's,
    // and the first slot of the range.
    const int accHi = kFirstStageReg, vHi = accHi + 1, c = accHi + 2, e = accHi + 3, first = accHi + 4;
    // The local linear id and the group's size.
    multiply(t, reg(kLocalIdReg + 2), "CB[" + std::to_string(kLocalSizeWord + 1) + "]", false, false);
    emit("IADD " + reg(t) + ", " + reg(t) + ", " + reg(kLocalIdReg + 1));
    multiply(t, reg(t), "CB[" + std::to_string(kLocalSizeWord) + "]", false, false);
    emit("IADD " + reg(lin) + ", " + reg(t) + ", " + reg(kLocalIdReg));
    multiply(n, "CB[" + std::to_string(kLocalSizeWord) + "]", "CB[" + std::to_string(kLocalSizeWord + 1) + "]", false,
             false);
    multiply(n, reg(n), "CB[" + std::to_string(kLocalSizeWord + 2) + "]", false, false);
    // A sub-group is a run of the hardware thread's width of consecutive
    // work-items (the last one what is left): its slots are [first, n).
    if (sub) {
        emit("SHRI " + reg(first) + ", " + reg(lin) + ", " + std::to_string(kSubGroupShift));
        emit("SHLI " + reg(first) + ", " + reg(first) + ", " + std::to_string(kSubGroupShift));
        emit("IADDI " + reg(t) + ", " + reg(first) + ", " + std::to_string(kSubGroupWidth));
        emit("IMIN " + reg(n) + ", " + reg(t) + ", " + reg(n));
    } else {
        emit("MOVIMM " + reg(first) + ", 0");
    }
    // The value, and where it goes.
    std::string value, valueHi;
    if (wide) {
        Pair p;
        if (!pairOf(args[0], p)) return false;
        value = p.lo, valueHi = p.hi;
    } else if (!operand(args[0], value)) {
        return false;
    }
    int d = -1;
    if (what == "broadcast") {
        // The work-item named by the local ids (size_t, low words), or a
        // sub-group's by its id in the sub-group (uint).
        if (args.size() < 2 || args.size() > (sub ? 2u : 4u)) return fail(family + name);
        std::vector<std::string> ids;
        for (size_t i = 1; i < args.size(); ++i) {
            if (sub) {
                std::string id;
                if (!operand(args[i], id)) return false;
                ids.push_back(id);
                continue;
            }
            Pair p;
            if (!pairOf(args[i], p)) return false;
            ids.push_back(p.lo);
        }
        emit("MOV " + reg(acc) + ", " + value);
        if (wide) emit("MOV " + reg(hi) + ", " + valueHi);
        emit("MOV " + reg(k) + ", " + ids.back());
        for (size_t i = ids.size() - 1; i-- > 0;) {
            multiply(k, reg(k), "CB[" + std::to_string(kLocalSizeWord + i) + "]", false, false);
            emit("IADD " + reg(k) + ", " + reg(k) + ", " + ids[i]);
        }
        if (sub) emit("IADD " + reg(k) + ", " + reg(k) + ", " + reg(first));
        const std::string skip = prefix_ + "G" + std::to_string(nextLabel_++);
        emit("SYNC");
        emit("ICMP_NE " + reg(t) + ", " + reg(k) + ", " + reg(lin));
        emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
        // A group's one slot; a sub-group's the first of its range.
        emit("SHLI " + reg(v) + ", " + reg(first) + ", 1");
        emit("IADDI " + reg(v) + ", " + reg(v) + ", " + std::to_string(base));
        emit("B " + reg(t) + ", " + skip);
        emit("SM_WR " + reg(acc) + ", " + reg(v));
        if (wide) {
            emit("IADDI " + reg(t) + ", " + reg(v) + ", 1");
            emit("SM_WR " + reg(hi) + ", " + reg(t));
        }
        emit(skip + ":");
        emit("SYNC");
        if (wide) {
            Pair out;
            if (!definePair(result, out)) return false;
            emit("SM_RD " + out.lo + ", " + reg(v));
            emit("IADDI " + reg(t) + ", " + reg(v) + ", 1");
            emit("SM_RD " + out.hi + ", " + reg(t));
            emit("SYNC");
            return true;
        }
        if (!defineReg(result, d)) return false;
        emit("SM_RD " + reg(d) + ", " + reg(v));
        emit("SYNC");
        return true;
    }
    struct Op {
        const char* what;
        char element;
        const char* instruction;
        uint32_t identity, identityHi;
    };
    static const Op ops[] = {
        {"add", 'i', "IADD", 0, 0},
        {"add", 'j', "IADD", 0, 0},
        {"add", 'f', "FADD", 0, 0},
        {"add", 'l', "", 0, 0},
        {"add", 'm', "", 0, 0},
        {"min", 'i', "IMIN.s", 0x7FFFFFFF, 0},
        {"min", 'j', "IMIN", 0xFFFFFFFF, 0},
        {"min", 'f', "FMIN", 0x7F800000, 0},
        {"min", 'l', "", 0xFFFFFFFF, 0x7FFFFFFF},
        {"min", 'm', "", 0xFFFFFFFF, 0xFFFFFFFF},
        {"max", 'i', "IMAX.s", 0x80000000, 0},
        {"max", 'j', "IMAX", 0, 0},
        {"max", 'f', "FMAX", 0xFF800000, 0},
        {"max", 'l', "", 0, 0x80000000},
        {"max", 'm', "", 0, 0},
        {"all", 'i', "AND", 1, 0},
        {"any", 'i', "OR", 0, 0},
    };
    std::string kind = what, bound;
    if (what.compare(0, 7, "reduce_") == 0) {
        kind = what.substr(7), bound = "reduce";
    } else if (what.compare(0, 15, "scan_inclusive_") == 0) {
        kind = what.substr(15), bound = "inclusive";
    } else if (what.compare(0, 15, "scan_exclusive_") == 0) {
        kind = what.substr(15), bound = "exclusive";
    } else if (what == "all" || what == "any") {
        bound = "reduce";
    }
    const Op* op = nullptr;
    for (const Op& o : ops)
        if (kind == o.what && element == o.element) op = &o;
    if (!op || bound.empty()) return fail(family + name);
    emit("MOV " + reg(acc) + ", " + value);
    if (wide) emit("MOV " + reg(accHi) + ", " + valueHi);
    if (kind == "all" || kind == "any") {
        emit("MOVIMM " + reg(t) + ", 0");
        emit("ICMP_NE " + reg(acc) + ", " + reg(t) + ", " + reg(acc));
        emit("ANDI " + reg(acc) + ", " + reg(acc) + ", 1");
    }
    emit("MOVIMM " + reg(hi) + ", " + std::to_string(base));
    emit("SYNC");
    emit("SHLI " + reg(t) + ", " + reg(lin) + ", 1");
    emit("IADD " + reg(t) + ", " + reg(hi) + ", " + reg(t));
    emit("SM_WR " + reg(acc) + ", " + reg(t));
    if (wide) {
        emit("IADDI " + reg(t) + ", " + reg(t) + ", 1");
        emit("SM_WR " + reg(accHi) + ", " + reg(t));
    }
    emit("SYNC");
    // The slots of the range below the bound, in order.
    if (bound != "reduce")
        emit("IADDI " + reg(n) + ", " + reg(lin) + ", " + std::string(bound == "inclusive" ? "1" : "0"));
    emit("MOVIMM " + reg(acc) + ", " + std::to_string(op->identity));
    if (wide) emit("MOVIMM " + reg(accHi) + ", " + std::to_string(op->identityHi));
    emit("MOV " + reg(k) + ", " + reg(first));
    const std::string body = prefix_ + "G" + std::to_string(nextLabel_++);
    const std::string check = prefix_ + "G" + std::to_string(nextLabel_++);
    emit("B VOID, " + check);
    emit(body + ":");
    emit("SHLI " + reg(t) + ", " + reg(k) + ", 1");
    emit("IADD " + reg(t) + ", " + reg(hi) + ", " + reg(t));
    emit("SM_RD " + reg(v) + ", " + reg(t));
    if (!wide) {
        emit(std::string(op->instruction) + " " + reg(acc) + ", " + reg(v) + ", " + reg(acc));
    } else {
        emit("IADDI " + reg(t) + ", " + reg(t) + ", 1");
        emit("SM_RD " + reg(vHi) + ", " + reg(t));
        if (kind == "add") {
            // The low words' sum is below the slot's low word exactly when
            // it carried.
            emit("IADD " + reg(acc) + ", " + reg(v) + ", " + reg(acc));
            emit("ICMP_LT " + reg(c) + ", " + reg(v) + ", " + reg(acc));
            emit("ANDI " + reg(c) + ", " + reg(c) + ", 1");
            emit("IADD " + reg(accHi) + ", " + reg(vHi) + ", " + reg(accHi));
            emit("IADD " + reg(accHi) + ", " + reg(c) + ", " + reg(accHi));
        } else {
            // c = slot < running value, by the high words (signed for
            // long), then the low words; min takes the slot where c is set,
            // max where it is not.
            emit(std::string(element == 'l' ? "ICMP_LT.s " : "ICMP_LT ") + reg(c) + ", " + reg(accHi) + ", " +
                 reg(vHi));
            emit("ICMP_EQ " + reg(e) + ", " + reg(accHi) + ", " + reg(vHi));
            emit("ICMP_LT " + reg(t) + ", " + reg(acc) + ", " + reg(v));
            emit("AND " + reg(e) + ", " + reg(t) + ", " + reg(e));
            emit("OR " + reg(c) + ", " + reg(e) + ", " + reg(c));
            emit("ANDI " + reg(c) + ", " + reg(c) + ", 1");
            if (kind == "max") emit("XORI " + reg(c) + ", " + reg(c) + ", 1");
            emit("ICMPI_NE P1, " + reg(c) + ", 0");
            emit("SEL " + reg(acc) + ", P1, " + reg(acc) + ", " + reg(v));
            emit("SEL " + reg(accHi) + ", P1, " + reg(accHi) + ", " + reg(vHi));
        }
    }
    emit("IADDI " + reg(k) + ", " + reg(k) + ", 1");
    emit(check + ":");
    emit("ICMP_LT " + reg(t) + ", " + reg(n) + ", " + reg(k));
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + body);
    // No work-item writes its slot again before every one has read.
    emit("SYNC");
    if (wide) {
        Pair out;
        if (!definePair(result, out)) return false;
        emit("MOV " + out.lo + ", " + reg(acc));
        emit("MOV " + out.hi + ", " + reg(accHi));
        return true;
    }
    if (!defineReg(result, d)) return false;
    emit("MOV " + reg(d) + ", " + reg(acc));
    return true;
}

// A phi of pointers into one memory (a pointer walking a buffer, local or
// private memory): the offset moves; the phi is that memory at its offset.
// The first branch that reaches the phi names the memory, every other must
// come with a pointer into the same one.
bool Translator::pointerPhi(const Instr& in, const std::string& type, const std::string& list, const std::string& from,
                            const std::function<bool(int, const std::string&)>& stage) {
    for (const std::string& pair : splitTop(trim(list))) {
        if (pair.size() < 2) return fail("the phi " + in.text);
        const std::vector<std::string> iv = splitTop(pair.substr(1, pair.size() - 2));
        if (iv.size() != 2 || iv[1] != "%" + from) continue;
        Pointer source;
        int offset, d;
        if (!pointerOf(type + " " + iv[0], source) || !defineReg(in.result, d)) return false;
        if (source.gpu()) return fail("a phi of pointers read from memory");
        auto known = pointers_.find(in.result);
        if (known == pointers_.end()) {
            Pointer p = source;
            p.offset = d, p.base = 0, p.size = 0;
            known = pointers_.emplace(in.result, p).first;
        } else if (known->second.local != source.local || known->second.priv != source.priv ||
                   known->second.slot != source.slot || known->second.gpu()) {
            return fail("a phi of pointers into different memories");
        }
        if (!offsetReg(source, offset)) return false;
        return stage(d, reg(offset));
    }
    return fail("a phi without a value from its predecessor");
}

// The moves a branch from block `from` to `to` owes the phis of `to`, then
// the branch: staged through registers of their own, since a phi may read
// another's old value.
bool Translator::branchTo(const std::string& from, const std::string& to) {
    // A value in a register of its own is moved once every phi that reads
    // the destination's old value has it (a cycle goes through a stage
    // register); any other value is staged as soon as it is read: a
    // constant's scratch register is taken again by later constants.
    std::vector<int> moves;
    std::vector<std::pair<int, int>> pending;  // destination, source
    auto stage = [&](int d, const std::string& value) {
        if (value.size() > 1 && value[0] == 'R' && value.find_first_not_of("0123456789", 1) == std::string::npos) {
            const int r = std::stoi(value.substr(1));
            if (r < kFirstStageReg) {
                if (r != d) pending.push_back({d, r});
                return true;
            }
        }
        if (moves.size() >= size_t(kStageRegs)) return fail("too many phis");
        emit("MOV " + reg(kFirstStageReg + int(moves.size())) + ", " + value);
        moves.push_back(d);
        return true;
    };
    if (std::none_of(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.name == to; }))
        return fail("a branch to no block");
    for (const Block& b : blocks_) {
        if (b.name != to) continue;
        for (const Instr& in : b.instrs) {
            if (in.text.compare(0, 4, "phi ") != 0) break;
            const size_t typeEnd = in.text.find(" [");
            if (typeEnd != std::string::npos && in.text[typeEnd - 1] == '*') {
                if (!pointerPhi(in, in.text.substr(4, typeEnd - 4), in.text.substr(typeEnd + 1), from, stage))
                    return false;
                continue;
            }
            const std::vector<std::string> w = words(in.text);
            if (w.size() < 2) return fail("the phi " + in.text);
            const std::string type = w[1];
            const std::vector<std::string> incoming = splitTop(trim(after(in.text, 4 + type.size())));
            bool found = false;
            for (const std::string& pair : incoming) {
                if (pair.size() < 2) return fail("the phi " + in.text);
                const std::vector<std::string> iv = splitTop(pair.substr(1, pair.size() - 2));
                if (iv.size() != 2 || iv[1] != "%" + from) continue;
                int d;
                if (!defineReg(in.result, d)) return false;
                if (type == "i64") {
                    Pair value;
                    if (!pairOf(type + " " + iv[0], value)) return false;
                    if (!stage(d, value.lo) || !stage(highRegs_[in.result], value.hi)) return false;
                } else {
                    std::string value;
                    if (!operand(type + " " + iv[0], value)) return false;
                    if (!stage(d, value)) return false;
                }
                found = true;
            }
            if (!found) return fail("a phi without a value from its predecessor");
        }
    }
    int spare = int(moves.size());
    while (!pending.empty()) {
        bool moved = false;
        for (size_t i = 0; i < pending.size(); ++i) {
            const int d = pending[i].first;
            if (std::any_of(pending.begin(), pending.end(),
                            [&](const std::pair<int, int>& m) { return m.second == d; }))
                continue;
            emit("MOV " + reg(d) + ", " + reg(pending[i].second));
            pending.erase(pending.begin() + long(i));
            moved = true;
            break;
        }
        if (moved) continue;
        // Every destination left is read by another move: a cycle. The first
        // destination's old value goes to a stage register.
        if (kFirstStageReg + spare >= kFirstStageReg + kStageRegs) return fail("too many phis");
        const int d = pending[0].first, keep = kFirstStageReg + spare++;
        emit("MOV " + reg(keep) + ", " + reg(d));
        for (auto& m : pending)
            if (m.second == d) m.second = keep;
    }
    for (size_t i = 0; i < moves.size(); ++i) emit("MOV " + reg(moves[i]) + ", " + reg(kFirstStageReg + int(i)));
    emit("B VOID, " + label(to));
    return true;
}

bool Translator::instruction(const Block& b, const Instr& in) {
    const std::string& t = in.text;
    std::vector<std::string> w = words(t);
    if (w.empty()) return true;
    if (w[0] == "tail" || w[0] == "notail" || w[0] == "musttail") w.erase(w.begin());
    const std::string& op = w[0];
    if (op == "phi") return true;     // the predecessors' branches move the values
    if (op == "alloca") return true;  // placed in private memory before the code
    if (!in.result.empty() && wide_.count(in.result)) return wideInstruction(in);
    if (op == "ret") {
        emit("B VOID, " + prefix_ + "END");
        return true;
    }
    if (op == "br") {
        const std::vector<std::string> parts = splitTop(after(t, 3));
        if (parts.size() == 1) return branchTo(b.name, labelName(parts[0]));
        if (parts.size() != 3) return fail("the branch " + t);
        std::string cond;
        if (!operand(parts[0], cond)) return false;
        const std::string yes = labelName(parts[1]), no = labelName(parts[2]);
        const std::string taken = prefix_ + "T" + std::to_string(nextScratch_++) + "_" + b.name;
        emit("B " + cond + ", " + taken);
        if (!branchTo(b.name, no)) return false;
        emit(taken + ":");
        return branchTo(b.name, yes);
    }
    if (op == "call") return call(in.result, t);
    if (op == "getelementptr") return gep(in.result, t);
    if (op == "load") return memoryAccess(in.result, t, false);
    if (op == "store") return memoryAccess(in.result, t, true);
    if (op == "icmp" || op == "fcmp") return compare(in.result, op == "fcmp", t);
    if (op == "select") {
        const std::vector<std::string> parts = splitTop(after(t, 7));
        if (parts.size() != 3) return fail("the select " + t);
        if (parts[1].substr(0, parts[1].rfind(' ')).find('*') != std::string::npos)
            return pointerSelect(in.result, parts);
        std::string c, a, x;
        if (!operand(parts[0], c) || !operand(parts[1], a) || !operand(parts[2], x)) return false;
        int d;
        if (!defineReg(in.result, d)) return false;
        emit("ICMPI_NE P1, " + c + ", 0");
        // SEL takes source 0 (named last) where the selector holds, else source 1.
        emit("SEL " + reg(d) + ", P1, " + x + ", " + a);
        return true;
    }
    if (op == "extractelement") {
        // "extractelement <4 x float> %1, i64 2" of a vector argument: its
        // element's constant word (the scalarizer leaves only these).
        const std::vector<std::string> parts = splitTop(after(t, 15));
        if (parts.size() != 2) return fail("the element " + t);
        const std::string vec = lastWord(parts[0]);
        const std::string elem = trim(parts[0].substr(parts[0].find(" x ") + 3));
        int64_t index;
        auto param = paramIndex_.find(vec);
        uint32_t size;
        if (param == paramIndex_.end() || args_[param->second].kind != ArgKind::Value ||
            !intConstant(lastWord(parts[1]), index) || index < 0 || index > 15 ||
            !typeSize(elem.substr(0, elem.find('>')), size) || size > 4)
            return fail("the vector element " + t);
        int d;
        if (!defineReg(in.result, d)) return false;
        const uint64_t byte = uint64_t(index) * size;
        emit("MOV " + reg(d) + ", CB[" + std::to_string(args_[param->second].word + byte / 4) + "]");
        if (size < 4) emit("SHRI " + reg(d) + ", " + reg(d) + ", " + std::to_string(byte % 4 * 8));
        if (elem.compare(0, 4, "half") == 0) halfFromBits(d, reg(d));
        return true;
    }
    if (op == "bitcast" || op == "addrspacecast") {
        // A pointer cast keeps the place it points at (the generic address
        // space included: the place knows its memory).
        const size_t to = t.find(" to ");
        const std::string from =
            trim(t.substr(op.size(), to == std::string::npos ? std::string::npos : to - op.size()));
        if (from.find('*') != std::string::npos) {
            Pointer p;
            if (!pointerOf(from, p)) return false;
            pointers_[in.result] = p;
            regs_.erase(in.result);
            return true;
        }
        if (op == "addrspacecast") return fail("the cast " + t);
    }
    if (op == "bitcast" && (t.find("half ") != std::string::npos || t.find(" to half") != std::string::npos)) {
        // "bitcast half %5 to i16" and back: the half's 16 bits.
        const size_t to = t.find(" to ");
        const std::string from = trim(t.substr(7, to == std::string::npos ? std::string::npos : to - 7));
        const std::string target = to == std::string::npos ? std::string() : trim(t.substr(to + 4));
        const std::string fromType = firstWord(from);
        if (!((fromType == "half" && target == "i16") || (fromType == "i16" && target == "half")))
            return fail("the cast " + t);
        std::string v;
        int d;
        if (!operand(from, v) || !defineReg(in.result, d)) return false;
        if (fromType == "half")
            emit("MOV " + reg(d) + ", " + halfBits(v));
        else
            halfFromBits(d, v);
        return true;
    }
    if (op == "fptrunc") {
        // "fptrunc float %5 to half": the nearest half, ties to even.
        const size_t to = t.find(" to ");
        const std::string from = trim(t.substr(8, to == std::string::npos ? std::string::npos : to - 8));
        const std::string target = to == std::string::npos ? std::string() : trim(t.substr(to + 4));
        if (firstWord(from) != "float" || target != "half") return fail("the conversion " + t);
        std::string v;
        int d;
        if (!operand(from, v) || !defineReg(in.result, d)) return false;
        emit("FMOV " + reg(d) + ", " + v);
        roundToHalf(d);
        return true;
    }
    if (op == "zext" || op == "sext" || op == "trunc" || op == "bitcast" || op == "freeze") {
        // "zext i8 %6 to i32", "trunc i64 %5 to i32" (its low word); the
        // extensions into 64 bits are written above.
        const size_t to = t.find(" to ");
        std::string from = trim(t.substr(op.size(), to == std::string::npos ? std::string::npos : to - op.size()));
        if (from.find('*') != std::string::npos) return fail("a pointer cast");
        const std::string fromType = firstWord(from);
        const std::string target = to == std::string::npos ? std::string() : trim(t.substr(to + 4));
        const bool narrow = fromType == "i8" || fromType == "i16";
        if ((op == "zext" || op == "sext") && !narrow && fromType != "i1" && fromType != "i32")
            return fail(std::string(op == "zext" ? "a zero" : "a sign") + " extension from " + from);
        if (op == "bitcast" && (fromType == "i64" || fromType == "double" || target == "double"))
            return fail("the cast " + t);
        std::string v;
        lowWordTaken_ = op == "trunc";
        const bool read = operand(from, v);
        lowWordTaken_ = false;
        if (!read) return false;
        int d;
        if (!defineReg(in.result, d)) return false;
        if (op == "trunc" && target == "i1") {
            emit("ANDI " + reg(d) + ", " + v + ", 1");
        } else if (narrow && (op == "zext" || op == "sext")) {
            emit("MOV " + reg(d) + ", " + widened(fromType, v, op == "sext"));
        } else if (op == "sext" && fromType == "i1") {
            const int z = scratch();
            emit("MOVIMM " + reg(z) + ", 0");
            emit("IADD " + reg(d) + ", -" + v + ", " + reg(z));
        } else {
            emit("MOV " + reg(d) + ", " + v);
        }
        return true;
    }
    if (op == "sitofp" || op == "uitofp" || op == "fptosi" || op == "fptoui") {
        // "sitofp i32 %6 to float": 32-bit integers and floats only.
        const size_t to = t.find(" to ");
        if (to == std::string::npos) return fail("the conversion " + t);
        const std::string from = trim(t.substr(op.size(), to - op.size())), target = trim(t.substr(to + 4));
        const bool toFloat = op == "sitofp" || op == "uitofp";
        const std::string fromType = firstWord(from);
        const bool narrow = fromType == "i8" || fromType == "i16";
        // To half: through the float, which holds every integer below 2^24
        // exactly, and rounds only those past the largest half (65504), whose
        // half is infinity either way.
        const bool toHalf = toFloat && target == "half";
        if (toFloat ? ((target != "float" && !toHalf) || (fromType != "i32" && fromType != "i64" && !narrow))
                    : ((target != "i32" && target != "i16" && target != "i8") ||
                       (fromType != "float" && fromType != "half")))
            return fail("the conversion " + t);
        if (fromType == "i64") {
            Pair a;
            int d;
            if (!pairOf(from, a) || !defineReg(in.result, d) || !wideToFloat(d, a, op == "sitofp")) return false;
            if (toHalf) roundToHalf(d);
            return true;
        }
        std::string v;
        if (!operand(from, v)) return false;
        if (narrow) v = widened(fromType, v, op == "sitofp");
        int d;
        if (!defineReg(in.result, d)) return false;
        const std::string sign = op == "sitofp" || op == "fptosi" ? ".s" : "";
        // Float to integer rounds toward zero, as C converts. A signed
        // format counts its integer bits beside the sign.
        emit(std::string(toFloat ? "FXTFP" : "FPTFX_Z") + sign + " " + reg(d) + ", " + v +
             (sign.empty() ? ", FX32.0" : ", FX31.0"));
        if (toHalf) roundToHalf(d);
        return true;
    }
    if (op == "fpext") {
        // "fpext float %5 to double": doubles are carried only into printf,
        // which takes the float widened.
        const size_t to = t.find(" to ");
        const std::string from = trim(t.substr(5, to == std::string::npos ? std::string::npos : to - 5));
        // "fpext half %5 to float": the half's float is already held.
        const std::string target = to == std::string::npos ? std::string() : trim(t.substr(to + 4));
        const std::string fromType = firstWord(from);
        if ((fromType != "float" && fromType != "half") || (target != "double" && target != "float") ||
            fromType == target)
            return fail("the conversion " + t);
        std::string v;
        if (!operand(from, v)) return false;
        int d;
        if (!defineReg(in.result, d)) return false;
        emit("MOV " + reg(d) + ", " + v);
        if (target == "double") floatAsDouble_.insert(in.result);
        return true;
    }
    if (op == "fneg") {
        std::string v;
        if (!operand(trim(after(t, 5)), v)) return false;
        int d;
        if (!defineReg(in.result, d)) return false;
        emit("FMOV " + reg(d) + ", -" + v);
        return true;
    }
    return binary(in.result, w, t);
}

// The type an instruction's result has, as the IR writes it ("i64",
// "float", ...); empty where the text does not say it plainly.
std::string Translator::resultType(const std::string& text) const {
    std::vector<std::string> w = words(text);
    while (!w.empty() && (w[0] == "tail" || w[0] == "notail" || w[0] == "musttail")) w.erase(w.begin());
    if (w.empty()) return std::string();
    const std::string& op = w[0];
    static const std::set<std::string> binaries = {"add", "sub",  "mul",  "udiv", "sdiv", "urem", "srem",
                                                   "shl", "lshr", "ashr", "and",  "or",   "xor",  "freeze"};
    if (binaries.count(op) || op == "load" || op == "phi") {
        for (size_t i = 1; i < w.size(); ++i)
            if (!isFlag(w[i]) && w[i] != "volatile") {
                std::string t = w[i];
                if (!t.empty() && t.back() == ',') t.pop_back();
                return t;
            }
        return std::string();
    }
    if (op == "icmp" || op == "fcmp") return "i1";
    if (op == "select") {
        const std::vector<std::string> parts = splitTop(after(text, text.find("select") + 7));
        return parts.size() == 3 ? firstWord(parts[1]) : std::string();
    }
    if (op == "call") {
        const size_t at = text.find('@');
        if (at == std::string::npos) return std::string();
        return lastWord(text.substr(0, at));
    }
    if (op == "extractelement") {
        const size_t x = text.find(" x ");
        if (x == std::string::npos) return std::string();
        const size_t close = text.find('>', x);
        return close == std::string::npos ? std::string() : trim(text.substr(x + 3, close - x - 3));
    }
    const size_t to = text.rfind(" to ");
    if (to != std::string::npos && op != "getelementptr") return trim(text.substr(to + 4));
    return std::string();
}

// A typed 64-bit operand ("i64 %5", "i64 -3") as its two words.
bool Translator::pairOf(const std::string& typedValue, Pair& out) {
    std::vector<std::string> w = words(typedValue);
    while (w.size() > 2 && isFlag(w[1])) w.erase(w.begin() + 1);
    if (w.size() != 2 || w[0] != "i64") return fail("the 64-bit operand " + typedValue);
    const std::string& v = w[1];
    if (v[0] == '%') {
        auto lo = regs_.find(v);
        auto hi = highRegs_.find(v);
        if (lo == regs_.end() || hi == highRegs_.end()) return fail("the value " + v + " is not known here");
        out = {reg(lo->second), reg(hi->second)};
        return true;
    }
    int64_t n;
    if (!intConstant(v, n)) return fail("the constant " + typedValue);
    const int lo = scratch(), hi = scratch();
    emit("MOVIMM " + reg(lo) + ", " + std::to_string(uint32_t(uint64_t(n))));
    emit("MOVIMM " + reg(hi) + ", " + std::to_string(uint32_t(uint64_t(n) >> 32)));
    out = {reg(lo), reg(hi)};
    return true;
}

bool Translator::definePair(const std::string& name, Pair& out) {
    int lo;
    if (!defineReg(name, lo)) return false;
    auto hi = highRegs_.find(name);
    if (hi == highRegs_.end()) return fail("the value " + name + " has no high word");
    out = {reg(lo), reg(hi->second)};
    return true;
}

void Translator::addPairs(const Pair& d, const Pair& a, const Pair& b, bool subtract) {
    if (!subtract) {
        // The low words' sum is below a's low word exactly when it carried.
        emit("IADD " + wreg(0) + ", " + b.lo + ", " + a.lo);
        emit("ICMP_LT " + wreg(1) + ", " + a.lo + ", " + wreg(0));
        emit("ANDI " + wreg(1) + ", " + wreg(1) + ", 1");
        emit("IADD " + wreg(2) + ", " + b.hi + ", " + a.hi);
        emit("IADD " + d.hi + ", " + wreg(1) + ", " + wreg(2));
    } else {
        // A borrow where a's low word is below b's.
        emit("IADD " + wreg(0) + ", -" + b.lo + ", " + a.lo);
        emit("ICMP_LT " + wreg(1) + ", " + b.lo + ", " + a.lo);
        emit("ANDI " + wreg(1) + ", " + wreg(1) + ", 1");
        emit("IADD " + wreg(2) + ", -" + b.hi + ", " + a.hi);
        emit("IADD " + d.hi + ", -" + wreg(1) + ", " + wreg(2));
    }
    emit("MOV " + d.lo + ", " + wreg(0));
}

// The low 64 bits of a product: the full product of the low words, and the
// cross products' low words added to its high word.
void Translator::multiplyPairs(const Pair& d, const Pair& a, const Pair& b) {
    emit("IMUL " + reg(kProductReg) + ", " + b.hi + ", " + a.lo);
    emit("MOV " + wreg(0) + ", " + reg(kProductReg));
    emit("IMUL " + reg(kProductReg) + ", " + b.lo + ", " + a.hi);
    emit("IADD " + wreg(0) + ", " + reg(kProductReg) + ", " + wreg(0));
    emit("IMUL " + reg(kProductReg) + ", " + b.lo + ", " + a.lo);
    emit("MOV " + d.lo + ", " + reg(kProductReg));
    emit("IADD " + d.hi + ", " + reg(kProductReg + 1) + ", " + wreg(0));
}

// shl, lshr, ashr by the amount modulo 64 (a register's text): the shift of
// each word by the amount modulo 32 (the chip's shifts take it so), the bits
// that cross between the words, and for amounts of 32 and more the one word
// moved into the other.
void Translator::shiftPair(const Pair& d, const Pair& a, const std::string& amount, const std::string& op) {
    emit("ANDI " + wreg(0) + ", " + amount + ", 32");
    emit("ICMPI_NE P1, " + wreg(0) + ", 0");
    emit("ANDI " + wreg(0) + ", " + amount + ", 31");
    emit("MOVIMM " + wreg(1) + ", 31");
    emit("IADD " + wreg(1) + ", -" + wreg(0) + ", " + wreg(1));  // 31 - s: a shift of 32 - s taken as 1, then 31 - s
    if (op == "shl") {
        emit("SHL " + wreg(2) + ", " + wreg(0) + ", " + a.lo);
        emit("SHL " + wreg(3) + ", " + wreg(0) + ", " + a.hi);
        emit("SHRI " + wreg(4) + ", " + a.lo + ", 1");
        emit("SHR " + wreg(4) + ", " + wreg(1) + ", " + wreg(4));
        emit("OR " + wreg(3) + ", " + wreg(4) + ", " + wreg(3));
        emit("MOVIMM " + wreg(5) + ", 0");
        emit("SEL " + d.lo + ", P1, " + wreg(2) + ", " + wreg(5));
        emit("SEL " + d.hi + ", P1, " + wreg(3) + ", " + wreg(2));
        return;
    }
    const std::string high = op == "ashr" ? "SHR.s " : "SHR ";
    emit(high + wreg(2) + ", " + wreg(0) + ", " + a.hi);
    emit("SHR " + wreg(3) + ", " + wreg(0) + ", " + a.lo);
    emit("SHLI " + wreg(4) + ", " + a.hi + ", 1");
    emit("SHL " + wreg(4) + ", " + wreg(1) + ", " + wreg(4));
    emit("OR " + wreg(3) + ", " + wreg(4) + ", " + wreg(3));
    if (op == "ashr") {
        emit("MOVIMM " + wreg(5) + ", 31");
        emit("SHR.s " + wreg(5) + ", " + wreg(5) + ", " + a.hi);
    } else {
        emit("MOVIMM " + wreg(5) + ", 0");
    }
    emit("SEL " + d.lo + ", P1, " + wreg(3) + ", " + wreg(2));
    emit("SEL " + d.hi + ", P1, " + wreg(2) + ", " + wreg(5));
}

// d (0 or 1) = a < b on 64 bits: the high words decide unless they are
// equal, then the low words unsigned.
void Translator::lessThan(const std::string& d, const Pair& a, const Pair& b, bool isSigned) {
    emit(std::string(isSigned ? "ICMP_LT.s " : "ICMP_LT ") + wreg(5) + ", " + b.hi + ", " + a.hi);
    emit("ICMP_EQ " + wreg(6) + ", " + b.hi + ", " + a.hi);
    emit("ICMP_LT " + wreg(7) + ", " + b.lo + ", " + a.lo);
    emit("AND " + wreg(6) + ", " + wreg(7) + ", " + wreg(6));
    emit("OR " + d + ", " + wreg(6) + ", " + wreg(5));
    emit("ANDI " + d + ", " + d + ", 1");
}

// A two-word value negated in place (registers lo, hi): its complement plus one.
void Translator::negatePair(int lo, int hi) {
    emit("MOVIMM " + wreg(0) + ", 4294967295");
    emit("XOR " + reg(lo) + ", " + wreg(0) + ", " + reg(lo));
    emit("XOR " + reg(hi) + ", " + wreg(0) + ", " + reg(hi));
    emit("IADDI " + reg(lo) + ", " + reg(lo) + ", 1");
    emit("ICMPI_EQ " + wreg(1) + ", " + reg(lo) + ", 0");
    emit("ANDI " + wreg(1) + ", " + wreg(1) + ", 1");
    emit("IADD " + reg(hi) + ", " + wreg(1) + ", " + reg(hi));
}

// 64-bit division and remainder by shift and subtract: the dividend shifts
// out of (r:n) one bit a step as the quotient shifts in. As the 32-bit
// division, the result is defined for every pair: a zero divisor gives the
// quotient of all ones and the dividend as remainder, INT64_MIN / -1 gives
// INT64_MIN with remainder 0.
void Translator::dividePairs(const Pair& d, const Pair& a, const Pair& b, bool isSigned, bool remainder) {
    const int n = kFirstStageReg, m = n + 2, r = n + 4, i = n + 6, t = n + 7;
    emit("MOV " + reg(n) + ", " + a.lo);
    emit("MOV " + reg(n + 1) + ", " + a.hi);
    emit("MOV " + reg(m) + ", " + b.lo);
    emit("MOV " + reg(m + 1) + ", " + b.hi);
    // The sign of the result: the dividend's for a remainder, else the
    // product of both signs.
    if (isSigned) {
        if (remainder)
            emit("MOV " + reg(t + 2) + ", " + a.hi);
        else
            emit("XOR " + reg(t + 2) + ", " + b.hi + ", " + a.hi);
        for (int v : {n, m}) {
            const std::string skip = prefix_ + "D" + std::to_string(nextLabel_++);
            emit("ICMPI_LT.s " + wreg(2) + ", " + reg(v + 1) + ", 0");
            emit("XORI " + wreg(2) + ", " + wreg(2) + ", 1");  // the mask is 0 or all ones: 1 where not negative
            emit("ANDI " + wreg(2) + ", " + wreg(2) + ", 1");
            emit("B " + wreg(2) + ", " + skip);
            negatePair(v, v + 1);
            emit(skip + ":");
        }
    }
    emit("MOVIMM " + reg(r) + ", 0");
    emit("MOVIMM " + reg(r + 1) + ", 0");
    emit("MOVIMM " + reg(i) + ", 64");
    const std::string loop = prefix_ + "D" + std::to_string(nextLabel_++);
    emit(loop + ":");
    // (r:n) <<= 1
    emit("SHLI " + reg(r + 1) + ", " + reg(r + 1) + ", 1");
    emit("SHRI " + reg(t) + ", " + reg(r) + ", 31");
    emit("OR " + reg(r + 1) + ", " + reg(t) + ", " + reg(r + 1));
    emit("SHLI " + reg(r) + ", " + reg(r) + ", 1");
    emit("SHRI " + reg(t) + ", " + reg(n + 1) + ", 31");
    emit("OR " + reg(r) + ", " + reg(t) + ", " + reg(r));
    emit("SHLI " + reg(n + 1) + ", " + reg(n + 1) + ", 1");
    emit("SHRI " + reg(t) + ", " + reg(n) + ", 31");
    emit("OR " + reg(n + 1) + ", " + reg(t) + ", " + reg(n + 1));
    emit("SHLI " + reg(n) + ", " + reg(n) + ", 1");
    // Where r >= m: r -= m and the quotient bit is 1.
    const Pair rp{reg(r), reg(r + 1)}, mp{reg(m), reg(m + 1)};
    lessThan(reg(t), rp, mp, false);
    emit("ICMPI_EQ P1, " + reg(t) + ", 0");
    const Pair diff{reg(t), reg(t + 1)};
    addPairs(diff, rp, mp, true);
    emit("SEL " + reg(r) + ", P1, " + reg(r) + ", " + reg(t));
    emit("SEL " + reg(r + 1) + ", P1, " + reg(r + 1) + ", " + reg(t + 1));
    emit("ORI " + reg(t) + ", " + reg(n) + ", 1");
    emit("SEL " + reg(n) + ", P1, " + reg(n) + ", " + reg(t));
    emit("IADDI " + reg(i) + ", " + reg(i) + ", -1");
    emit("ICMPI_NE " + reg(t) + ", " + reg(i) + ", 0");
    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
    emit("B " + reg(t) + ", " + loop);
    const int out = remainder ? r : n;
    if (isSigned) {
        const std::string skip = prefix_ + "D" + std::to_string(nextLabel_++);
        emit("ICMPI_LT.s " + wreg(2) + ", " + reg(t + 2) + ", 0");
        emit("XORI " + wreg(2) + ", " + wreg(2) + ", 1");
        emit("ANDI " + wreg(2) + ", " + wreg(2) + ", 1");
        emit("B " + wreg(2) + ", " + skip);
        negatePair(out, out + 1);
        emit(skip + ":");
    }
    emit("MOV " + d.lo + ", " + reg(out));
    emit("MOV " + d.hi + ", " + reg(out + 1));
}

bool Translator::wideBinary(const Pair& d, const std::string& op, const Pair& a, const Pair& b) {
    static const std::map<std::string, std::string> bitwise = {{"and", "AND"}, {"or", "OR"}, {"xor", "XOR"}};
    if (auto it = bitwise.find(op); it != bitwise.end()) {
        emit(it->second + " " + d.lo + ", " + b.lo + ", " + a.lo);
        emit(it->second + " " + d.hi + ", " + b.hi + ", " + a.hi);
    } else if (op == "add" || op == "sub") {
        addPairs(d, a, b, op == "sub");
    } else if (op == "mul") {
        multiplyPairs(d, a, b);
    } else if (op == "shl" || op == "lshr" || op == "ashr") {
        shiftPair(d, a, b.lo, op);
    } else if (op == "udiv" || op == "sdiv" || op == "urem" || op == "srem") {
        dividePairs(d, a, b, op[0] == 's', op.compare(1, 3, "rem") == 0);
    } else {
        return fail("the 64-bit operation " + op);
    }
    return true;
}

bool Translator::wideCompare(const std::string& result, const std::string& pred, const std::string& rest) {
    const size_t start = rest.find("i64", rest.find(pred) + pred.size()) + 3;
    const std::vector<std::string> ops = splitTop(trim(after(rest, start)));
    if (ops.size() != 2) return fail("the compare " + rest);
    Pair a, b;
    if (!pairOf("i64 " + ops[0], a) || !pairOf("i64 " + ops[1], b)) return false;
    int d;
    if (!defineReg(result, d)) return false;
    if (pred == "eq" || pred == "ne") {
        emit("ICMP_EQ " + wreg(0) + ", " + b.lo + ", " + a.lo);
        emit("ICMP_EQ " + wreg(1) + ", " + b.hi + ", " + a.hi);
        emit("AND " + reg(d) + ", " + wreg(1) + ", " + wreg(0));
        emit("ANDI " + reg(d) + ", " + reg(d) + ", 1");
        if (pred == "ne") emit("XORI " + reg(d) + ", " + reg(d) + ", 1");
        return true;
    }
    static const std::set<std::string> known = {"ult", "ule", "ugt", "uge", "slt", "sle", "sgt", "sge"};
    if (!known.count(pred)) return fail("the compare " + pred);
    // a > b is b < a; a >= b is not a < b; a <= b is not b < a.
    const bool swap = pred[1] == 'g' ? pred[2] == 't' : pred[2] == 'e';
    const bool negate = pred[2] == 'e';
    lessThan(reg(d), swap ? b : a, swap ? a : b, pred[0] == 's');
    if (negate) emit("XORI " + reg(d) + ", " + reg(d) + ", 1");
    return true;
}

// A 64-bit load or store: its two words.
bool Translator::wideAccess(const std::string& result, const std::string& typedValue, const Pointer& p, int offset,
                            bool store) {
    Pair v;
    if (store ? !pairOf(typedValue, v) : !definePair(result, v)) return false;
    const int at = scratch();
    if (p.gpu()) {
        const std::string op = store ? "GM_ST.rp1 " : "GM_LD.rp1 ";
        gpuPlace(p, offset);
        emit(op + v.lo + ", " + reg(kGpuPlaceReg) + ", uint32");
        emit("IADDI " + reg(at) + ", " + reg(offset) + ", 4");
        gpuPlace(p, at);
        emit(op + v.hi + ", " + reg(kGpuPlaceReg) + ", uint32");
        return true;
    }
    if (p.priv) {
        emit(std::string(store ? "PM_WR " : "PM_RD ") + v.lo + ", " + reg(offset));
        emit("IADDI " + reg(at) + ", " + reg(offset) + ", 4");
        emit(std::string(store ? "PM_WR " : "PM_RD ") + v.hi + ", " + reg(at));
        return true;
    }
    if (p.local) {
        emit("SHRI " + reg(at) + ", " + reg(offset) + ", 2");
        emit(std::string(store ? "SM_WR " : "SM_RD ") + v.lo + ", " + reg(at));
        emit("IADDI " + reg(at) + ", " + reg(at) + ", 1");
        emit(std::string(store ? "SM_WR " : "SM_RD ") + v.hi + ", " + reg(at));
        return true;
    }
    const std::string slot = ", U" + std::to_string(p.slot);
    emit(std::string(store ? "STU " : "LDU ") + v.lo + ", " + reg(offset) + slot + (store ? "" : ", uint32"));
    emit("IADDI " + reg(at) + ", " + reg(offset) + ", 4");
    emit(std::string(store ? "STU " : "LDU ") + v.hi + ", " + reg(at) + slot + (store ? "" : ", uint32"));
    return true;
}

// zext, sext and freeze into 64 bits.
bool Translator::wideExtension(const Pair& d, const std::string& op, const std::string& from) {
    const std::string fromType = firstWord(from);
    if (op == "freeze") {
        Pair a;
        if (!pairOf(from, a)) return false;
        emit("MOV " + d.lo + ", " + a.lo);
        emit("MOV " + d.hi + ", " + a.hi);
        return true;
    }
    if (fromType != "i1" && fromType != "i8" && fromType != "i16" && fromType != "i32")
        return fail(std::string(op == "zext" ? "a zero" : "a sign") + " extension from " + from);
    std::string v;
    if (!operand(from, v)) return false;
    if (fromType == "i1") {
        emit("ANDI " + d.lo + ", " + v + ", 1");
        if (op == "sext") {
            emit("MOVIMM " + wreg(0) + ", 0");
            emit("IADD " + d.lo + ", -" + d.lo + ", " + wreg(0));
            emit("MOV " + d.hi + ", " + d.lo);
        } else {
            emit("MOVIMM " + d.hi + ", 0");
        }
        return true;
    }
    emit("MOV " + d.lo + ", " + widened(fromType, v, op == "sext"));
    if (op == "sext") {
        emit("MOVIMM " + wreg(0) + ", 31");
        emit("SHR.s " + d.hi + ", " + wreg(0) + ", " + d.lo);
    } else {
        emit("MOVIMM " + d.hi + ", 0");
    }
    return true;
}

// The high 64 bits of a 128-bit product, from the four products of the
// words: w1 = hi(p00) + lo(p01) + lo(p10) carries into w2 = hi(p01) +
// hi(p10) + lo(p11), which carries into w3 = hi(p11); the result is (w2,
// w3). Signed, each negative operand takes the other from the high half.
void Translator::multiplyHigh(const Pair& d, const Pair& a, const Pair& b, bool isSigned) {
    const int s = kFirstStageReg;
    const int p00h = s, p01l = s + 1, p01h = s + 2, p10l = s + 3, p10h = s + 4, p11l = s + 5, p11h = s + 6,
              zero = s + 7, tl = s + 8, th = s + 9, ul = s + 10, uh = s + 11, ml = s + 12, mh = s + 13;
    auto product = [&](const std::string& x, const std::string& y, int lo, int hi) {
        emit("IMUL " + reg(kProductReg) + ", " + y + ", " + x);
        if (lo >= 0) emit("MOV " + reg(lo) + ", " + reg(kProductReg));
        emit("MOV " + reg(hi) + ", " + reg(kProductReg + 1));
    };
    product(a.lo, b.lo, -1, p00h);
    product(a.lo, b.hi, p01l, p01h);
    product(a.hi, b.lo, p10l, p10h);
    product(a.hi, b.hi, p11l, p11h);
    emit("MOVIMM " + reg(zero) + ", 0");
    const Pair t{reg(tl), reg(th)}, u{reg(ul), reg(uh)};
    auto word = [&](int r) { return Pair{reg(r), reg(zero)}; };
    addPairs(t, word(p00h), word(p01l), false);
    addPairs(t, t, word(p10l), false);
    addPairs(u, word(p01h), word(p10h), false);
    addPairs(u, u, word(p11l), false);
    addPairs(u, u, word(th), false);
    // (w2, w3) = (ul, p11h + uh)
    const Pair high{reg(ml), reg(mh)};
    emit("MOV " + reg(ml) + ", " + reg(ul));
    emit("IADD " + reg(mh) + ", " + reg(uh) + ", " + reg(p11h));
    if (isSigned) {
        for (const auto& [sign, other] : {std::make_pair(a, b), std::make_pair(b, a)}) {
            emit("ICMPI_LT.s P1, " + sign.hi + ", 0");
            emit("SEL " + reg(tl) + ", P1, " + reg(zero) + ", " + other.lo);
            emit("SEL " + reg(th) + ", P1, " + reg(zero) + ", " + other.hi);
            addPairs(high, high, t, true);
        }
    }
    emit("MOV " + d.lo + ", " + reg(ml));
    emit("MOV " + d.hi + ", " + reg(mh));
}

// Calls with a 64-bit result: the work-item functions (whose values the
// launch keeps in 32 bits: the driver refuses larger ranges) and the
// integer intrinsics the passes leave.
bool Translator::wideCall(const std::string& result, const std::string& rest) {
    const size_t at = rest.find('@');
    const size_t open = rest.find('(', at);
    if (at == std::string::npos || open == std::string::npos) return fail("the call " + rest);
    const std::string name = rest.substr(at + 1, open - at - 1);
    static const std::set<std::string> workItem = {
        "_Z13get_global_idj",  "_Z12get_local_idj",    "_Z12get_group_idj",     "_Z14get_local_sizej",
        "_Z14get_num_groupsj", "_Z15get_global_sizej", "_Z17get_global_offsetj"};
    if (workItem.count(name)) {
        if (!call(result, rest)) return false;
        emit("MOVIMM " + reg(highRegs_[result]) + ", 0");
        return true;
    }
    // The atomics give the old value of their pair; the work-group and
    // sub-group functions their result's.
    if (name.find("atom_") != std::string::npos || name.find("atomic_") != std::string::npos ||
        name.find("work_group_") != std::string::npos || name.find("sub_group_") != std::string::npos ||
        name == "__oclc_profiling_time")
        return call(result, rest);
    const std::vector<std::string> args = splitTop(rest.substr(open + 1, rest.rfind(')') - open - 1));
    Pair d, a, b;
    // Signed, and whether it is the maximum.
    static const std::map<std::string, std::pair<bool, bool>> minMax = {
        {"llvm.smin.i64", {true, false}}, {"llvm.smax.i64", {true, true}}, {"llvm.umin.i64", {false, false}},
        {"llvm.umax.i64", {false, true}}, {"_Z3minll", {true, false}},     {"_Z3maxll", {true, true}},
        {"_Z3minmm", {false, false}},     {"_Z3maxmm", {false, true}}};
    if (auto it = minMax.find(name); it != minMax.end()) {
        if (args.size() != 2 || !pairOf(args[0], a) || !pairOf(args[1], b) || !definePair(result, d)) return false;
        // max: b where a < b; min: b where b < a.
        const bool isMax = it->second.second;
        lessThan(wreg(4), isMax ? a : b, isMax ? b : a, it->second.first);
        emit("ICMPI_NE P1, " + wreg(4) + ", 0");
        emit("SEL " + d.lo + ", P1, " + a.lo + ", " + b.lo);
        emit("SEL " + d.hi + ", P1, " + a.hi + ", " + b.hi);
        return true;
    }
    // convert_long(float), convert_ulong_rtn(float) and the like: the float
    // rounded to an integer as the mode says, then converted exactly.
    for (const char* target : {"convert_long", "convert_ulong"}) {
        const size_t at = name.find(target);
        if (at == std::string::npos || name.back() != 'f' || args.size() != 1) continue;
        const std::string mode = name.substr(at + std::strlen(target), name.size() - 1 - at - std::strlen(target));
        static const std::map<std::string, std::string> rounding = {
            {"", ""}, {"_rtz", ""}, {"_rte", "ROUND_NE"}, {"_rtp", "ROUND_PI"}, {"_rtn", "ROUND_NI"}};
        auto r = rounding.find(mode);
        if (r == rounding.end()) return fail("the call of " + name + " (a 64-bit result)");
        if (firstWord(args[0]) != "float") return fail("the call of " + name);
        std::string v;
        if (!operand(args[0], v) || !definePair(result, d)) return false;
        if (!r->second.empty()) {
            const int t = scratch();
            emit(r->second + " " + reg(t) + ", " + v);
            v = reg(t);
        }
        return floatToWide(d, v, std::strcmp(target, "convert_long") == 0);
    }
    static const std::map<std::string, std::pair<std::string, bool>> pairs = {
        {"_Z8abs_diffll", {"abs_diff", true}}, {"_Z8abs_diffmm", {"abs_diff", false}},
        {"_Z7add_satll", {"add_sat", true}},   {"_Z7add_satmm", {"add_sat", false}},
        {"_Z7sub_satll", {"sub_sat", true}},   {"_Z7sub_satmm", {"sub_sat", false}},
        {"_Z4haddll", {"hadd", true}},         {"_Z4haddmm", {"hadd", false}},
        {"_Z5rhaddll", {"rhadd", true}},       {"_Z5rhaddmm", {"rhadd", false}}};
    if (auto it = pairs.find(name); it != pairs.end()) {
        if (args.size() != 2 || !pairOf(args[0], a) || !pairOf(args[1], b) || !definePair(result, d)) return false;
        const std::string& what = it->second.first;
        const bool isSigned = it->second.second;
        const int s = kFirstStageReg;
        const Pair x{reg(s), reg(s + 1)}, y{reg(s + 2), reg(s + 3)}, limit{reg(s + 4), reg(s + 5)};
        if (what == "abs_diff") {
            // The larger less the smaller, which fits the unsigned result.
            addPairs(x, a, b, true);
            addPairs(y, b, a, true);
            lessThan(reg(s + 6), a, b, isSigned);
            emit("ICMPI_NE P1, " + reg(s + 6) + ", 0");
            emit("SEL " + d.lo + ", P1, " + x.lo + ", " + y.lo);
            emit("SEL " + d.hi + ", P1, " + x.hi + ", " + y.hi);
            return true;
        }
        if (what == "hadd" || what == "rhadd") {
            // (a >> 1) + (b >> 1) + the low bits' carry: a & b & 1, or (a | b) & 1 rounding up.
            emit("MOVIMM " + reg(s + 6) + ", 1");
            const std::string shift = isSigned ? "ashr" : "lshr";
            shiftPair(x, a, reg(s + 6), shift);
            shiftPair(y, b, reg(s + 6), shift);
            addPairs(x, x, y, false);
            emit(std::string(what == "hadd" ? "AND " : "OR ") + reg(s + 7) + ", " + b.lo + ", " + a.lo);
            emit("ANDI " + reg(s + 7) + ", " + reg(s + 7) + ", 1");
            emit("MOVIMM " + reg(s + 8) + ", 0");
            addPairs(d, x, Pair{reg(s + 7), reg(s + 8)}, false);
            return true;
        }
        // add_sat and sub_sat: the wrapped result, or the limit it passed.
        const bool add = what == "add_sat";
        addPairs(x, a, b, !add);
        if (!isSigned) {
            // Unsigned: a sum below a wrapped (all ones); a difference with a < b is 0.
            if (add)
                lessThan(reg(s + 6), x, a, false);
            else
                lessThan(reg(s + 6), a, b, false);
            emit("MOVIMM " + reg(s + 4) + ", " + std::string(add ? "4294967295" : "0"));
            emit("ICMPI_NE P1, " + reg(s + 6) + ", 0");
            emit("SEL " + d.lo + ", P1, " + x.lo + ", " + reg(s + 4));
            emit("SEL " + d.hi + ", P1, " + x.hi + ", " + reg(s + 4));
            return true;
        }
        // Signed: overflow where the result's sign differs from a's and b's
        // sign agrees with a's (add) or differs from it (sub).
        emit("XOR " + reg(s + 6) + ", " + x.hi + ", " + a.hi);
        emit("XOR " + reg(s + 7) + ", " + b.hi + ", " + a.hi);
        if (add) {
            emit("MOVIMM " + reg(s + 8) + ", 4294967295");
            emit("XOR " + reg(s + 7) + ", " + reg(s + 8) + ", " + reg(s + 7));
        }
        emit("AND " + reg(s + 6) + ", " + reg(s + 7) + ", " + reg(s + 6));
        // The limit: INT64_MAX for a non-negative a, INT64_MIN otherwise.
        emit("MOVIMM " + limit.lo + ", 4294967295");
        emit("MOVIMM " + limit.hi + ", 2147483647");
        emit("ICMPI_LT.s P1, " + a.hi + ", 0");
        emit("MOVIMM " + reg(s + 8) + ", 0");
        emit("SEL " + limit.lo + ", P1, " + limit.lo + ", " + reg(s + 8));
        emit("MOVIMM " + reg(s + 8) + ", 2147483648");
        emit("SEL " + limit.hi + ", P1, " + limit.hi + ", " + reg(s + 8));
        emit("ICMPI_LT.s P1, " + reg(s + 6) + ", 0");
        emit("SEL " + d.lo + ", P1, " + x.lo + ", " + limit.lo);
        emit("SEL " + d.hi + ", P1, " + x.hi + ", " + limit.hi);
        return true;
    }
    if (name == "_Z8upsampleij" || name == "_Z8upsamplejj") {
        // (hi << 32) | lo
        std::string hi, lo;
        if (args.size() != 2 || !operand(args[0], hi) || !operand(args[1], lo) || !definePair(result, d)) return false;
        emit("MOV " + d.lo + ", " + lo);
        emit("MOV " + d.hi + ", " + hi);
        return true;
    }
    if (name == "llvm.fshl.i64" || name == "llvm.fshr.i64") {
        // fshl: the high half of (x:y) << (s mod 64), as (x << s) | ((y >> 1)
        // >> (63 - s)); fshr: the low half of (x:y) >> s, as (y >> s) | ((x
        // << 1) << (63 - s)). Both are x (fshl) or y (fshr) for s = 0.
        Pair x, y, amount;
        if (args.size() != 3 || !pairOf(args[0], x) || !pairOf(args[1], y) || !pairOf(args[2], amount) ||
            !definePair(result, d))
            return false;
        const bool left = name == "llvm.fshl.i64";
        const int s = kFirstStageReg, first = s, second = s + 2, bits = s + 4, rest = s + 5, one = s + 6;
        const Pair p{reg(first), reg(first + 1)}, q{reg(second), reg(second + 1)};
        emit("ANDI " + reg(bits) + ", " + amount.lo + ", 63");
        emit("MOVIMM " + reg(rest) + ", 63");
        emit("IADD " + reg(rest) + ", -" + reg(bits) + ", " + reg(rest));
        emit("MOVIMM " + reg(one) + ", 1");
        shiftPair(p, left ? x : y, reg(bits), left ? "shl" : "lshr");
        shiftPair(q, left ? y : x, reg(one), left ? "lshr" : "shl");
        shiftPair(q, q, reg(rest), left ? "lshr" : "shl");
        emit("OR " + d.lo + ", " + q.lo + ", " + p.lo);
        emit("OR " + d.hi + ", " + q.hi + ", " + p.hi);
        return true;
    }
    if (name == "_Z6mul_hill" || name == "_Z6mul_himm") {
        if (args.size() != 2 || !pairOf(args[0], a) || !pairOf(args[1], b) || !definePair(result, d)) return false;
        multiplyHigh(d, a, b, name == "_Z6mul_hill");
        return true;
    }
    if (name == "_Z8popcountl" || name == "_Z8popcountm" || name == "llvm.ctpop.i64") {
        // The one bits of both words.
        if (args.empty() || !pairOf(args[0], a) || !definePair(result, d)) return false;
        const int high = kFirstStageReg;
        popCount(high, a.hi);
        popCount(kFirstStageReg + 1, a.lo);
        emit("IADD " + d.lo + ", " + reg(high) + ", " + reg(kFirstStageReg + 1));
        emit("MOVIMM " + d.hi + ", 0");
        return true;
    }
    if (name == "_Z3clzl" || name == "_Z3clzm" || name == "llvm.ctlz.i64") {
        // The high word's leading zeros, or 32 and the low word's.
        if (args.empty() || !pairOf(args[0], a) || !definePair(result, d)) return false;
        const int hiCount = kFirstStageReg, loCount = hiCount + 1;
        countLeadingZeros(hiCount, a.hi);
        countLeadingZeros(loCount, a.lo);
        emit("IADDI " + reg(loCount) + ", " + reg(loCount) + ", 32");
        emit("ICMPI_EQ P1, " + a.hi + ", 0");
        emit("SEL " + d.lo + ", P1, " + reg(hiCount) + ", " + reg(loCount));
        emit("MOVIMM " + d.hi + ", 0");
        return true;
    }
    if (name == "_Z5clamplll" || name == "_Z5clampmmm") {
        // min(max(x, lo), hi)
        Pair x, lo, hi;
        if (args.size() != 3 || !pairOf(args[0], x) || !pairOf(args[1], lo) || !pairOf(args[2], hi) ||
            !definePair(result, d))
            return false;
        const bool isSigned = name == "_Z5clamplll";
        const int mlo = kFirstStageReg, mhi = mlo + 1;
        lessThan(wreg(4), x, lo, isSigned);
        emit("ICMPI_NE P1, " + wreg(4) + ", 0");
        emit("SEL " + reg(mlo) + ", P1, " + x.lo + ", " + lo.lo);
        emit("SEL " + reg(mhi) + ", P1, " + x.hi + ", " + lo.hi);
        const Pair m{reg(mlo), reg(mhi)};
        lessThan(wreg(4), hi, m, isSigned);
        emit("ICMPI_NE P1, " + wreg(4) + ", 0");
        emit("SEL " + d.lo + ", P1, " + m.lo + ", " + hi.lo);
        emit("SEL " + d.hi + ", P1, " + m.hi + ", " + hi.hi);
        return true;
    }
    if (name == "_Z3absm") {
        if (args.size() != 1 || !pairOf(args[0], a) || !definePair(result, d)) return false;
        emit("MOV " + d.lo + ", " + a.lo);
        emit("MOV " + d.hi + ", " + a.hi);
        return true;
    }
    if (name == "llvm.abs.i64" || name == "_Z3absl") {
        if (args.empty() || !pairOf(args[0], a) || !definePair(result, d)) return false;
        const int lo = kFirstStageReg, hi = lo + 1;
        emit("MOV " + reg(lo) + ", " + a.lo);
        emit("MOV " + reg(hi) + ", " + a.hi);
        negatePair(lo, hi);
        emit("ICMPI_LT.s P1, " + a.hi + ", 0");
        emit("SEL " + d.lo + ", P1, " + a.lo + ", " + reg(lo));
        emit("SEL " + d.hi + ", P1, " + a.hi + ", " + reg(hi));
        return true;
    }
    // convert_long(int), convert_ulong_sat(long) and the like: extended by
    // the source's sign, clamped with _sat where the sign changes.
    for (const char* target : {"convert_long", "convert_ulong"}) {
        const size_t at = name.find(target);
        if (at == std::string::npos || args.size() != 1 || name.compare(0, 2, "_Z") != 0) continue;
        const char code = name.back();
        const std::string modes = name.substr(at + std::strlen(target), name.size() - 1 - at - std::strlen(target));
        if (std::string("chstijlm").find(code) == std::string::npos || code == 0) continue;
        const bool sat = modes.compare(0, 4, "_sat") == 0;
        const std::string rest = modes.substr(sat ? 4 : 0);
        if (!rest.empty() && rest != "_rte" && rest != "_rtz" && rest != "_rtp" && rest != "_rtn")
            return fail("the call of " + name);
        const bool toSigned = std::strcmp(target, "convert_long") == 0;
        const bool fromSigned = std::string("csil").find(code) != std::string::npos;
        if (!definePair(result, d)) return false;
        if (code == 'l' || code == 'm') {
            if (!pairOf(args[0], a)) return false;
            emit("MOV " + d.lo + ", " + a.lo);
            emit("MOV " + d.hi + ", " + a.hi);
        } else {
            std::string v;
            if (!operand(args[0], v)) return false;
            v = widened(firstWord(args[0]), v, fromSigned);
            emit("MOV " + d.lo + ", " + v);
            emit("MOVIMM " + d.hi + ", 0");
            if (fromSigned) {
                const int ones = scratch();
                emit("MOVIMM " + reg(ones) + ", 4294967295");
                emit("ICMPI_LT.s P1, " + v + ", 0");
                emit("SEL " + d.hi + ", P1, " + d.hi + ", " + reg(ones));
            }
        }
        if (sat && fromSigned != toSigned) {
            // Below zero into ulong: 0; past the top of long from ulong: its top.
            emit("ICMPI_LT.s P1, " + d.hi + ", 0");
            const int z = scratch(), top = scratch(), ones = scratch();
            emit("MOVIMM " + reg(z) + ", 0");
            if (!toSigned) {
                emit("SEL " + d.lo + ", P1, " + d.lo + ", " + reg(z));
                emit("SEL " + d.hi + ", P1, " + d.hi + ", " + reg(z));
            } else {
                emit("MOVIMM " + reg(top) + ", 2147483647");
                emit("MOVIMM " + reg(ones) + ", 4294967295");
                emit("SEL " + d.lo + ", P1, " + d.lo + ", " + reg(ones));
                emit("SEL " + d.hi + ", P1, " + d.hi + ", " + reg(top));
            }
        }
        return true;
    }
    return fail("the call of " + name + " (a 64-bit result)");
}

// A 64-bit integer to float, rounded to nearest even as C converts: the
// magnitude shifted until its top bit is bit 63, its top 24 bits the
// mantissa, the 40 below rounding it; the exponent from the shift.
bool Translator::wideToFloat(int d, const Pair& a, bool isSigned) {
    const int lo = kFirstStageReg, hi = lo + 1, sign = lo + 2, n = lo + 3, t = lo + 4, u = lo + 5;
    emit("MOV " + reg(lo) + ", " + a.lo);
    emit("MOV " + reg(hi) + ", " + a.hi);
    emit("MOVIMM " + reg(sign) + ", 0");
    if (isSigned) {
        const std::string skip = prefix_ + "F" + std::to_string(nextLabel_++);
        emit("MOVIMM " + wreg(2) + ", 2147483648");
        emit("AND " + reg(sign) + ", " + wreg(2) + ", " + a.hi);
        emit("ICMPI_EQ " + wreg(2) + ", " + reg(sign) + ", 0");
        emit("ANDI " + wreg(2) + ", " + wreg(2) + ", 1");
        emit("B " + wreg(2) + ", " + skip);
        negatePair(lo, hi);
        emit(skip + ":");
    }
    // The leading zeros of the 64 bits: of the high word, or 32 and those of
    // the low word.
    countLeadingZeros(n, reg(hi));
    countLeadingZeros(t, reg(lo));
    emit("IADDI " + reg(t) + ", " + reg(t) + ", 32");
    emit("ICMPI_EQ P1, " + reg(hi) + ", 0");
    emit("SEL " + reg(n) + ", P1, " + reg(n) + ", " + reg(t));
    const Pair m{reg(lo), reg(hi)};
    shiftPair(m, m, reg(n), "shl");
    // mantissa = hi >> 8; the rest: the low byte of hi and all of lo.
    emit("SHRI " + reg(t) + ", " + reg(hi) + ", 8");
    emit("ANDI " + reg(u) + ", " + reg(hi) + ", 255");
    emit("ICMPI_NE " + wreg(0) + ", " + reg(lo) + ", 0");
    emit("ANDI " + wreg(0) + ", " + wreg(0) + ", 1");
    emit("SHLI " + reg(u) + ", " + reg(u) + ", 1");
    emit("OR " + reg(u) + ", " + wreg(0) + ", " + reg(u));  // twice the rest byte, the sticky bit below it
    // Round up above half (0x100 of 0x1FF), or at half when the mantissa is odd.
    emit("ANDI " + wreg(1) + ", " + reg(t) + ", 1");
    emit("OR " + wreg(1) + ", " + wreg(1) + ", " + reg(u));
    emit("MOVIMM " + wreg(2) + ", 256");
    emit("ICMP_GT " + wreg(3) + ", " + wreg(2) + ", " + wreg(1));  // (rest | odd) > 256
    emit("ANDI " + wreg(3) + ", " + wreg(3) + ", 1");
    emit("IADD " + reg(t) + ", " + wreg(3) + ", " + reg(t));
    // The bits: ((63 - n) + 126) << 23 plus the mantissa with its leading
    // one, whose carry on rounding up to 2^24 steps the exponent.
    emit("MOVIMM " + wreg(0) + ", 189");
    emit("IADD " + wreg(0) + ", -" + reg(n) + ", " + wreg(0));
    emit("SHLI " + wreg(0) + ", " + wreg(0) + ", 23");
    emit("IADD " + wreg(0) + ", " + reg(t) + ", " + wreg(0));
    emit("OR " + wreg(0) + ", " + reg(sign) + ", " + wreg(0));
    // Zero stays zero.
    emit("OR " + wreg(1) + ", " + a.hi + ", " + a.lo);
    emit("ICMPI_EQ P1, " + wreg(1) + ", 0");
    emit("MOVIMM " + wreg(2) + ", 0");
    emit("SEL " + reg(d) + ", P1, " + wreg(0) + ", " + wreg(2));
    return true;
}

// A float to a 64-bit integer, toward zero: its mantissa with the leading
// one, shifted by its exponent. A magnitude below 1 gives 0; one past the
// type's range (and NaN) gives what the shift leaves (OpenCL leaves it
// undefined without _sat, whose clamps the library writes itself).
bool Translator::floatToWide(const Pair& d, const std::string& v, bool isSigned) {
    const int lo = kFirstStageReg, hi = lo + 1, e = lo + 2, t = lo + 3;
    emit("SHRI " + reg(e) + ", " + v + ", 23");
    emit("ANDI " + reg(e) + ", " + reg(e) + ", 255");
    emit("IADDI " + reg(e) + ", " + reg(e) + ", -150");  // the shift: exponent - 127 - 23
    emit("MOVIMM " + wreg(0) + ", 8388607");
    emit("AND " + reg(lo) + ", " + wreg(0) + ", " + v);
    emit("MOVIMM " + wreg(0) + ", 8388608");
    emit("OR " + reg(lo) + ", " + wreg(0) + ", " + reg(lo));
    emit("MOVIMM " + reg(hi) + ", 0");
    // A left shift for exponents of 23 and more, else right by 150 - e.
    const Pair m{reg(lo), reg(hi)};
    emit("ICMPI_LT.s P2, " + reg(e) + ", 0");
    emit("MOVIMM " + wreg(6) + ", 0");
    emit("IADD " + reg(t) + ", -" + reg(e) + ", " + wreg(6));  // 150 - e where that is positive
    emit("MOV " + wreg(7) + ", " + reg(lo));
    emit("SHR " + wreg(7) + ", " + reg(t) + ", " + wreg(7));
    emit("MOVIMM " + wreg(6) + ", 24");
    emit("ICMP_LT " + wreg(6) + ", " + wreg(6) + ", " + reg(t));  // 24 <= shift: every bit shifted out
    emit("ICMPI_NE P3, " + wreg(6) + ", 0");
    emit("MOVIMM " + wreg(6) + ", 0");
    emit("SEL " + reg(t) + ", P3, " + wreg(6) + ", " + wreg(7));
    shiftPair(m, m, reg(e), "shl");
    emit("SEL " + reg(lo) + ", P2, " + reg(lo) + ", " + reg(t));
    emit("MOVIMM " + wreg(6) + ", 0");
    emit("SEL " + reg(hi) + ", P2, " + reg(hi) + ", " + wreg(6));
    if (isSigned) {
        const std::string skip = prefix_ + "F" + std::to_string(nextLabel_++);
        emit("ICMPI_LT.s " + wreg(2) + ", " + v + ", 0");
        emit("XORI " + wreg(2) + ", " + wreg(2) + ", 1");
        emit("ANDI " + wreg(2) + ", " + wreg(2) + ", 1");
        emit("B " + wreg(2) + ", " + skip);
        negatePair(lo, hi);
        emit(skip + ":");
    }
    emit("MOV " + d.lo + ", " + reg(lo));
    emit("MOV " + d.hi + ", " + reg(hi));
    return true;
}

// An instruction whose result is a 64-bit integer; anything not carried
// here fails by name rather than lose the high word.
bool Translator::wideInstruction(const Instr& in) {
    const std::string& t = in.text;
    std::vector<std::string> w = words(t);
    while (!w.empty() && (w[0] == "tail" || w[0] == "notail" || w[0] == "musttail")) w.erase(w.begin());
    const std::string op = w.empty() ? std::string() : w[0];
    if (op == "call") return wideCall(in.result, t.substr(t.find("call")));
    if (op == "load") return memoryAccess(in.result, t, false);
    if (op == "getelementptr") return gep(in.result, t);
    if (op == "select") {
        const std::vector<std::string> parts = splitTop(after(t, 7));
        if (parts.size() != 3) return fail("the select " + t);
        if (parts[1].substr(0, parts[1].rfind(' ')).find('*') != std::string::npos)
            return pointerSelect(in.result, parts);
        std::string c;
        Pair a, x, d;
        if (!operand(parts[0], c) || !pairOf(parts[1], a) || !pairOf(parts[2], x) || !definePair(in.result, d))
            return false;
        emit("ICMPI_NE P1, " + c + ", 0");
        emit("SEL " + d.lo + ", P1, " + x.lo + ", " + a.lo);
        emit("SEL " + d.hi + ", P1, " + x.hi + ", " + a.hi);
        return true;
    }
    if (op == "zext" || op == "sext" || op == "freeze") {
        const size_t to = t.find(" to ");
        const std::string from =
            trim(t.substr(op.size(), to == std::string::npos ? std::string::npos : to - op.size()));
        Pair d;
        return definePair(in.result, d) && wideExtension(d, op, from);
    }
    if (op == "fptosi" || op == "fptoui") {
        const size_t to = t.find(" to ");
        const std::string from = trim(t.substr(op.size(), to - op.size()));
        if (firstWord(from) != "float") return fail("the conversion " + t);
        std::string v;
        Pair d;
        if (!operand(from, v) || !definePair(in.result, d)) return false;
        return floatToWide(d, v, op == "fptosi");
    }
    if (op == "ptrtoint") {
        // The address as a number: a private or local place's byte offset
        // in its memory, a buffer's GPU address plus the offset.
        const size_t to = t.rfind(" to ");
        Pointer p;
        Pair d;
        int offset;
        if (to == std::string::npos || !pointerOf(trim(t.substr(8, to - 8)), p) || !definePair(in.result, d) ||
            !offsetReg(p, offset))
            return false;
        if (p.priv || p.local) {
            emit("MOV " + d.lo + ", " + reg(offset));
            emit("MOVIMM " + d.hi + ", 0");
            return true;
        }
        if (p.addressWord < 0) return fail("the address of a program-scope variable as a number");
        const int lo = scratch(), hi = scratch(), zero = scratch();
        emit("MOV " + reg(lo) + ", CB[" + std::to_string(p.addressWord) + "]");
        emit("MOV " + reg(hi) + ", CB[" + std::to_string(p.addressWord + 1) + "]");
        emit("MOVIMM " + reg(zero) + ", 0");
        addPairs(d, {reg(lo), reg(hi)}, {reg(offset), reg(zero)}, false);
        return true;
    }
    if (op == "extractelement") {
        // An element of a vector argument of 64-bit integers: its two words.
        const std::vector<std::string> parts = splitTop(after(t, 15));
        int64_t index;
        auto param = parts.size() == 2 ? paramIndex_.find(lastWord(parts[0])) : paramIndex_.end();
        if (param == paramIndex_.end() || args_[param->second].kind != ArgKind::Value ||
            !intConstant(lastWord(parts[1]), index) || index < 0 || index > 15)
            return fail("the vector element " + t);
        Pair d;
        if (!definePair(in.result, d)) return false;
        const uint32_t word = args_[param->second].word + uint32_t(index) * 2;
        emit("MOV " + d.lo + ", CB[" + std::to_string(word) + "]");
        emit("MOV " + d.hi + ", CB[" + std::to_string(word + 1) + "]");
        return true;
    }
    static const std::set<std::string> binaries = {"add", "sub",  "mul",  "udiv", "sdiv", "urem", "srem",
                                                   "shl", "lshr", "ashr", "and",  "or",   "xor"};
    if (!binaries.count(op)) return fail("the 64-bit " + (op.empty() ? t : op));
    std::string tail = trim(after(t, op.size()));
    std::vector<std::string> tw = words(tail);
    while (!tw.empty() && isFlag(tw[0])) tail = trim(tail.substr(tw[0].size())), tw.erase(tw.begin());
    if (tw.empty() || tw[0] != "i64") return fail("the instruction " + t);
    const std::vector<std::string> ops = splitTop(trim(tail.substr(3)));
    if (ops.size() != 2) return fail("the instruction " + t);
    Pair a, b, d;
    if (!pairOf("i64 " + ops[0], a) || !pairOf("i64 " + ops[1], b) || !definePair(in.result, d)) return false;
    return wideBinary(d, op, a, b);
}

// A 64-bit atomic on a buffer argument: GM_REDU at the buffer's GPU address
// (its two address words) plus the offset, on the word pair (the UAV
// atomics are 32-bit); on local memory SM_REDU of 64 bits at the pair's
// dword index.
bool Translator::wideAtomic(const std::string& result, const std::string& name, const std::vector<std::string>& args,
                            const std::string& what, bool local, bool isUnsigned) {
    static const std::map<std::string, std::string> ops = {
        {"add", "ADD"}, {"sub", "ADD"}, {"inc", "ADD"}, {"dec", "ADD"}, {"xchg", "EXCH"},       {"and", "AND"},
        {"or", "OR"},   {"xor", "XOR"}, {"min", "MIN"}, {"max", "MAX"}, {"cmpxchg", "CMP_EXCH"}};
    auto it = ops.find(what);
    if (it == ops.end() || args.empty()) return fail("the 64-bit atomic " + name);
    Pointer place;
    if (!pointerOf(args[0], place)) return false;
    if (place.local != local) return fail("the atomic's pointer");
    if (!local && (place.priv || place.addressWord < 0))
        return fail("the 64-bit atomic " + name + " outside a buffer argument");
    int offset;
    if (!offsetReg(place, offset)) return false;
    // The data pair in W2, W3, the compare pair in W4, W5, then the address
    // pair in W0, W1.
    Pair data;
    if (what == "inc" || what == "dec") {
        emit("MOVIMM " + wreg(2) + ", " + std::string(what == "inc" ? "1" : "4294967295"));
        emit("MOVIMM " + wreg(3) + ", " + std::string(what == "inc" ? "0" : "4294967295"));
    } else {
        const bool cmpxchg = what == "cmpxchg";
        if (args.size() < (cmpxchg ? 3u : 2u) || !pairOf(args[cmpxchg ? 2 : 1], data)) return false;
        emit("MOV " + wreg(2) + ", " + data.lo);
        emit("MOV " + wreg(3) + ", " + data.hi);
        if (what == "sub") negatePair(kW0 + 2, kW0 + 3);
        if (cmpxchg) {
            // The data the chip compares is source 0, the new value source 1.
            Pair compare;
            if (!pairOf(args[1], compare)) return false;
            emit("MOV " + wreg(4) + ", " + compare.lo);
            emit("MOV " + wreg(5) + ", " + compare.hi);
        }
    }
    std::string op = it->second;
    if (isUnsigned && (op == "MIN" || op == "MAX")) op = "U" + op;
    const std::string sources = what == "cmpxchg" ? wreg(2) + ", " + wreg(4) : "VOID, " + wreg(2);
    if (local) {
        emit("SHRI " + wreg(0) + ", " + reg(offset) + ", 2");
        emit("SM_REDU " + reg(kProductReg) + ", " + wreg(0) + ", " + sources + ", " + op + ", 64bits");
    } else {
        emitGlobalWideAtomic(place, offset, sources, op);
    }
    if (!result.empty()) {
        Pair d;
        if (!definePair(result, d)) return false;
        emit("MOV " + d.lo + ", " + reg(kProductReg));
        emit("MOV " + d.hi + ", " + reg(kProductReg + 1));
    }
    return true;
}

// GM_REDU of 64 bits at a buffer argument's address plus the offset: the
// address pair in W0, W1.
void Translator::emitGlobalWideAtomic(const Pointer& place, int offset, const std::string& sources,
                                      const std::string& op) {
    emit("MOV " + wreg(0) + ", CB[" + std::to_string(place.addressWord) + "]");
    emit("MOV " + wreg(1) + ", CB[" + std::to_string(place.addressWord + 1) + "]");
    emit("IADD " + wreg(6) + ", " + reg(offset) + ", " + wreg(0));
    emit("ICMP_LT " + wreg(7) + ", " + wreg(0) + ", " + wreg(6));
    emit("ANDI " + wreg(7) + ", " + wreg(7) + ", 1");
    emit("IADD " + wreg(1) + ", " + wreg(7) + ", " + wreg(1));
    emit("MOV " + wreg(0) + ", " + wreg(6));
    emit("GM_REDU.rp1 " + reg(kProductReg) + ", " + wreg(0) + ", " + sources + ", " + op + ", uint64");
}

bool Translator::run(const std::string& ir, std::string& code, std::string& why) {
    std::string header;
    std::vector<std::string> body;
    readLocations(ir);
    bool ok = findFunction(ir, header, body) && readParams(header) && readBlocks(body);
    // A block's image is the argument its loads from the captures name; the
    // loads themselves do nothing.
    for (const KernelDesc::BlockImage& image : kernel_.blockImages)
        for (const std::string& load : image.loads) {
            paramIndex_[load] = image.arg;
            for (Block& b : blocks_)
                b.instrs.erase(std::remove_if(b.instrs.begin(), b.instrs.end(),
                                              [&](const Instr& in) { return in.result == load; }),
                               b.instrs.end());
        }
    uint32_t line = 0;
    if (ok && !splitVectors(blocks_, vectorParams_, why_, line)) {
        ok = false;
        if (line) why_ += " at line " + std::to_string(line);
    }
    if (ok) ok = localVariables(ir) && privateVariables();
    // A kernel that may set a user event to an error tracks its events.
    for (const Block& b : blocks_)
        for (const Instr& in : b.instrs) {
            const size_t at = in.text.find("@_Z21set_user_event_status");
            if (at == std::string::npos) continue;
            const std::vector<std::string> a = splitTop(in.text.substr(in.text.find('(', at) + 1));
            int64_t status = 1;
            if (a.size() != 2 || !intConstant(lastWord(trim(a[1].substr(0, a[1].rfind(')')))), status) || status != 0)
                tracksEvents_ = true;
        }
    ok = ok && allocate() && prologue();
    // Results are known before their uses in other blocks (phis, loops):
    // every defined name gets its register first.
    for (const Block& b : blocks_)
        for (const Instr& in : b.instrs) {
            if (!ok || in.result.empty()) continue;
            if (in.text.compare(0, 13, "getelementptr") == 0 || !assigned_.count(in.result)) continue;
            int r;
            ok = defineReg(in.result, r);
        }
    for (size_t i = 0; ok && i < blocks_.size(); ++i) {
        emit(label(blocks_[i].name) + ":");
        for (const Instr& in : blocks_[i].instrs)
            if (!(ok = instruction(blocks_[i], in))) {
                if (in.line) why_ += " at line " + std::to_string(in.line);
                break;
            }
    }
    if (!ok) {
        why = why_.empty() ? "the kernel's code" : why_;
        return false;
    }
    emit(prefix_ + "END:");
    emit("NOP");
    code = lines_;
    return true;
}

// The coordinates of an image access into the stage registers from `first`
// on: `axes` of them, then an array's layer. Integer coordinates read
// through a sampler become the centres of their texels (x + 0.5), a layer
// stays an integer.
bool Translator::imageCoordinates(const std::vector<std::string>& coords, uint32_t axes, bool layered,
                                  bool texelCentres, int first, bool& isFloat) {
    const uint32_t count = axes + (layered ? 1 : 0);
    if (coords.size() < count) return fail("an image access with too few coordinates");
    isFloat = firstWord(coords[0]) == "float";
    for (uint32_t k = 0; k < count; ++k) {
        const std::string type = firstWord(coords[k]);
        if (type != (isFloat ? "float" : "i32")) return fail("an image coordinate of type " + type);
        std::string v;
        if (!operand(coords[k], v)) return false;
        const std::string r = reg(first + int(k));
        if (!isFloat && texelCentres && k < axes) {
            emit("FXTFP.s " + r + ", " + v + ", FX31.0");
            const int half = scratch();
            emit("MOVIMM " + reg(half) + ", 1056964608");  // 0.5
            emit("FADD " + r + ", " + r + ", " + reg(half));
        } else {
            emit("MOV " + r + ", " + v);
        }
    }
    return true;
}

// The sub-group queries: a sub-group is a run of kSubGroupWidth
// consecutive work-items of the group in local linear order, the last run
// what is left (the hardware threads of the linear pattern the front end's
// kernels take).
bool Translator::subGroupQuery(const std::string& result, const std::string& name) {
    int d;
    if (!defineReg(result, d)) return false;
    const int lin = kFirstStageReg, n = lin + 1, t = lin + 2;
    multiply(n, "CB[" + std::to_string(kLocalSizeWord) + "]", "CB[" + std::to_string(kLocalSizeWord + 1) + "]", false,
             false);
    multiply(n, reg(n), "CB[" + std::to_string(kLocalSizeWord + 2) + "]", false, false);
    // The width, as the driver answers for the kernel's largest sub-group.
    if (name == "_Z22get_max_sub_group_sizev") {
        emit("MOVIMM " + reg(d) + ", " + std::to_string(kSubGroupWidth));
        return true;
    }
    if (name == "_Z18get_num_sub_groupsv" || name == "_Z27get_enqueued_num_sub_groupsv") {
        emit("IADDI " + reg(d) + ", " + reg(n) + ", " + std::to_string(kSubGroupWidth - 1));
        emit("SHRI " + reg(d) + ", " + reg(d) + ", " + std::to_string(kSubGroupShift));
        return true;
    }
    multiply(t, reg(kLocalIdReg + 2), "CB[" + std::to_string(kLocalSizeWord + 1) + "]", false, false);
    emit("IADD " + reg(t) + ", " + reg(t) + ", " + reg(kLocalIdReg + 1));
    multiply(t, reg(t), "CB[" + std::to_string(kLocalSizeWord) + "]", false, false);
    emit("IADD " + reg(lin) + ", " + reg(t) + ", " + reg(kLocalIdReg));
    if (name == "_Z16get_sub_group_idv") {
        emit("SHRI " + reg(d) + ", " + reg(lin) + ", " + std::to_string(kSubGroupShift));
    } else if (name == "_Z22get_sub_group_local_idv") {
        emit("ANDI " + reg(d) + ", " + reg(lin) + ", " + std::to_string(kSubGroupWidth - 1));
    } else {
        // The size of this work-item's run: what is left of the group from
        // its first work-item, at most the width.
        emit("SHRI " + reg(t) + ", " + reg(lin) + ", " + std::to_string(kSubGroupShift));
        emit("SHLI " + reg(t) + ", " + reg(t) + ", " + std::to_string(kSubGroupShift));
        emit("IADD " + reg(t) + ", -" + reg(t) + ", " + reg(n));
        emit("MOVIMM " + reg(n) + ", " + std::to_string(kSubGroupWidth));
        emit("IMIN " + reg(d) + ", " + reg(n) + ", " + reg(t));
    }
    return true;
}

// A written image is viewed as its channels in RGBA order: the typed
// stores and loads of the EU have no BGRA or ARGB forms, so the channels
// of four registers from `data` move to the places the image's channel
// order (its constant word) gives them in memory, or back from there.
void Translator::storedChannelOrder(int data, uint32_t orderWord, bool toMemory) {
    constexpr uint32_t kBgra = 0x10B6, kArgb = 0x10B7;
    const int order = scratch(), keep = scratch();
    emit("MOV " + reg(order) + ", CB[" + std::to_string(orderWord) + "]");
    // BGRA: the first and third channels change places either way.
    emit("ICMPI_EQ P1, " + reg(order) + ", " + std::to_string(kBgra));
    emit("MOV " + reg(keep) + ", " + reg(data));
    emit("SEL " + reg(data) + ", P1, " + reg(data) + ", " + reg(data + 2));
    emit("SEL " + reg(data + 2) + ", P1, " + reg(data + 2) + ", " + reg(keep));
    // ARGB: alpha first in memory.
    emit("ICMPI_EQ P1, " + reg(order) + ", " + std::to_string(kArgb));
    const int from[4] = {3, 0, 1, 2}, back[4] = {1, 2, 3, 0};
    const int* take = toMemory ? from : back;
    const int copies = kFirstStageReg + 8;  // four registers past the data
    for (int k = 0; k < 4; ++k) emit("MOV " + reg(copies + k) + ", " + reg(data + k));
    for (int k = 0; k < 4; ++k) emit("SEL " + reg(data + k) + ", P1, " + reg(data + k) + ", " + reg(copies + take[k]));
}

// An image read (one lane of the result a call) or write. A read-only
// image is a texture: read through a sampler with SAMPLE_LZ (at level 0),
// without one by SAMPLE_LD_LZ at integer coordinates. A written image is
// a typed UAV: STT stores the colour, LDT reads a read-write image. The
// simulated GPU's formats carry integer channels as their bits.
bool Translator::imageAccess(const std::string& result, const std::string& name, const std::vector<std::string>& args) {
    const bool write = name.compare(0, 19, "__oclc_write_image.") == 0;
    auto param = args.empty() ? paramIndex_.end() : paramIndex_.find(lastWord(args[0]));
    if (param == paramIndex_.end() || args_[param->second].kind != ArgKind::Image)
        return fail("an image function on an image that is not an argument");
    const KernelArg& image = kernel_.args[param->second];
    const ArgPlace& place = args_[param->second];
    const std::string& type = image.baseType;
    uint32_t axes;
    bool layered = false;
    if (type == "image1d_t" || type == "image1d_buffer_t")
        axes = 1;
    else if (type == "image1d_array_t")
        axes = 1, layered = true;
    else if (type == "image2d_t" || type == "image2d_depth_t")
        axes = 2;
    else if (type == "image2d_array_t" || type == "image2d_array_depth_t")
        axes = 2, layered = true;
    else if (type == "image3d_t")
        axes = 3;
    else
        return fail("an image function on " + type);
    const uint32_t count = axes + (layered ? 1 : 0);
    const bool writable = image.access == "write_only" || image.access == "read_write";
    const int params = kFirstStageReg, data = kFirstStageReg + 4;
    bool isFloat = false;
    if (write) {
        // (image, i32 coordinate count, coordinates..., four colour lanes)
        int64_t given;
        if (args.size() < 2 || !intConstant(lastWord(args[1]), given) || given < 1 || args.size() != size_t(given) + 6)
            return fail("the image write " + name);
        if (!writable) return fail("a write to the read-only image " + image.name);
        const std::vector<std::string> coords(args.begin() + 2, args.begin() + 2 + given);
        if (!imageCoordinates(coords, axes, layered, false, params, isFloat)) return false;
        if (isFloat) return fail("an image write at float coordinates");
        for (int k = 0; k < 4; ++k) {
            std::string v;
            if (!operand(args[size_t(given) + 2 + size_t(k)], v)) return false;
            emit("MOV " + reg(data + k) + ", " + v);
        }
        storedChannelOrder(data, place.word + 2 + kImageOrderWord, true);
        emit("STT" + std::string(count > 1 ? ".rp" + std::to_string(count - 1) : "") + " " + reg(data) + ".xyzw, " +
             reg(params) + ", U" + std::to_string(place.uavSlot));
        return true;
    }
    // (image, sampler or i32 0, i32 lane, coordinates...)
    int64_t lane;
    if (args.size() < 4 || !intConstant(lastWord(args[2]), lane) || lane < 0 || lane > 3)
        return fail("the image read " + name);
    const std::vector<std::string> coords(args.begin() + 3, args.end());
    const std::string samplerName = lastWord(args[1]);
    bool hasSampler = samplerName != "0", captured = false;
    uint32_t samplerSlot = 0;
    if (hasSampler) {
        auto s = paramIndex_.find(samplerName);
        if (s != paramIndex_.end() && args_[s->second].kind == ArgKind::Sampler) {
            samplerSlot = args_[s->second].samplerSlot;
        } else if (auto init = samplerInits_.find(samplerName); init != samplerInits_.end()) {
            // The declared samplers follow the sampler arguments, each
            // value once, in the order the reader found them.
            uint32_t slot = 0;
            for (const ArgPlace& a : args_) slot += a.kind == ArgKind::Sampler ? 1 : 0;
            const auto& declared = kernel_.declaredSamplers;
            const auto at = std::find(declared.begin(), declared.end(), init->second);
            if (at == declared.end()) return fail("a sampler the kernel does not declare");
            samplerSlot = slot + uint32_t(at - declared.begin());
        } else if (!kernel_.capturedSamplers.empty() && regs_.count(samplerName)) {
            // A block's sampler read from its captures: the value its
            // launcher declared, one of the block kernel's declared samplers.
            captured = true;
        } else {
            return fail("an image read through a sampler that is neither an argument nor declared");
        }
    }
    int d;
    if (!defineReg(result, d)) return false;
    if (writable) {
        if (hasSampler) return fail("a read of the read-write image " + image.name + " through a sampler");
        if (!imageCoordinates(coords, axes, layered, false, params, isFloat)) return false;
        if (isFloat) return fail("a read of the read-write image " + image.name + " at float coordinates");
        emit("LDT" + std::string(count > 1 ? ".rp" + std::to_string(count - 1) : "") + " " + reg(data) + ".xyzw, " +
             reg(params) + ", U" + std::to_string(place.uavSlot));
        storedChannelOrder(data, place.word + 2 + kImageOrderWord, false);
    } else {
        if (!imageCoordinates(coords, axes, layered, hasSampler, params, isFloat)) return false;
        if (!hasSampler && isFloat) return fail("an image read at float coordinates without a sampler");
        auto sample = [&](uint32_t slot) {
            emit(std::string(hasSampler ? "SAMPLE_LZ " : "SAMPLE_LD_LZ ") + reg(data) + ".xyzw, " + reg(params) +
                 ", T" + std::to_string(place.textureSlot) + ", S" + std::to_string(slot) + ", COORD" +
                 std::to_string(count - 1));
        };
        if (!captured) {
            sample(samplerSlot);
        } else {
            // The sampler slot of the captured value: one sample for each
            // value a launcher may have written, the last the one taken when
            // no other is.
            uint32_t first = 0;
            for (const ArgPlace& a : args_) first += a.kind == ArgKind::Sampler ? 1 : 0;
            const auto& declared = kernel_.declaredSamplers;
            const auto& values = kernel_.capturedSamplers;
            std::string word;
            if (!operand("i32 " + samplerName, word)) return false;
            const int c = scratch(), t = scratch();
            const std::string end = prefix_ + "S" + std::to_string(nextLabel_++);
            for (size_t j = 0; j < values.size(); ++j) {
                const uint32_t slot =
                    first + uint32_t(std::find(declared.begin(), declared.end(), values[j]) - declared.begin());
                const std::string next = end + "_" + std::to_string(j);
                if (j + 1 < values.size()) {
                    emit("MOVIMM " + reg(c) + ", " + std::to_string(values[j]));
                    emit("ICMP_NE " + reg(t) + ", " + reg(c) + ", " + word);
                    emit("ANDI " + reg(t) + ", " + reg(t) + ", 1");
                    emit("B " + reg(t) + ", " + next);
                }
                sample(slot);
                if (j + 1 < values.size()) {
                    emit("MOVIMM " + reg(t) + ", 1");
                    emit("B " + reg(t) + ", " + end);
                    emit(next + ":");
                }
            }
            emit(end + ":");
        }
    }
    emit("MOV " + reg(d) + ", " + reg(data + int(lane)));
    if (name == "__oclc_read_image.h") roundToHalf(d);
    return true;
}

}  // namespace

bool translateKernelCode(const std::string& ir, const KernelDesc& kernel, const std::vector<ArgPlace>& args,
                         const std::string& labelPrefix, std::string& code, std::string& why,
                         const std::vector<GlobalVar>& globals, uint32_t firstGlobalSlot, PrintfPlaces* printfPlaces,
                         uint32_t* privateBytes, const EnqueuePlaces* enqueue) {
    Translator t(kernel, args, labelPrefix, globals, firstGlobalSlot, printfPlaces, enqueue);
    if (!t.run(ir, code, why)) return false;
    if (privateBytes) *privateBytes = t.privateBytes();
    return true;
}

}  // namespace oclfe

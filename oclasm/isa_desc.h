// The instruction-set description: fields of the 128-bit EU word, modifier
// value names and opcodes, each keyed by name and by index. One description is
// built per assembly request and only read afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "oclasm/isa_tables.h"

namespace oclasm {

class CBaseAssemDesc {
public:
    virtual ~CBaseAssemDesc() = default;

    bool InsertField(const std::string& name, uint64_t pos, uint64_t width);
    bool InsertModEnum(const std::string& field, const std::string& value, uint64_t code);
    bool InsertOpcodeField(const std::string& opcode, const std::string& field, uint64_t value);

    bool HasField(const std::string& name) const { return fields_.GetIndex(name) != kNoIndex; }
    bool HasModEnum(const std::string& name) const { return values_.GetIndex(name) != kNoIndex; }
    bool HasOpcode(const std::string& name) const { return opcodes_.GetIndex(name) != kNoIndex; }

    const _asm_field_desc* Find_Field_Def(const std::string& name, uint64_t& index);
    const _asm_field_desc* Find_Field_Def(uint64_t index, std::string& name);
    const _asm_mod_value* Find_Mod_Def(const std::string& name);
    std::string GetModiferName(uint64_t field, uint64_t code) const;
    const _opcode_index* Find_Opcode_Def(const std::string& name);
    const _opcode_index* Find_Opcode_Def(uint64_t index, std::string& name);
    uint64_t OpcodeIndex(const std::string& name) const { return opcodes_.GetIndex(name); }

    static bool ModValid(uint64_t field, const _opcode_index* op) { return op && op->values.count(field) != 0; }
    bool OpHasField(const std::string& opcode, const std::string& field);

    // Reads a field from the 64-bit half that holds it (the caller picks the half).
    uint64_t GetFieldValue(const uint64_t& half, uint64_t field);
    uint64_t GetFieldValue(const uint64_t& half, const std::string& field);

    void DeleteField(const std::string& name) { fields_.Delete(name); }
    void DeleteField(uint64_t index) { fields_.Delete(index); }
    void DeleteModEnum(const std::string& name) { values_.Delete(name); }
    void DeleteModEnum(uint64_t index) { values_.Delete(index); }
    void DeleteOpcode(const std::string& name) { opcodes_.Delete(name); }
    void DeleteOpcode(uint64_t index) { opcodes_.Delete(index); }

protected:
    CStrIndexTable<_asm_field_desc> fields_;
    CStrIndexTable<_asm_mod_value> values_;
    CStrIndexTable<_opcode_index> opcodes_;
};

class CVantaISA_Desc : public CBaseAssemDesc {
public:
    CVantaISA_Desc() { init_vanta_isa(); }
    ~CVantaISA_Desc() override = default;

private:
    void init_vanta_isa() {
        init_vanta_fields();
        init_vanta_opcodes();  // second: opcode field lists name existing fields
    }
    void init_vanta_fields();
    void init_vanta_opcodes();
};

// The description's reader object: the query and parser classes reach the
// description through it.
class CBaseASMQuery {
public:
    virtual ~CBaseASMQuery() = default;
    virtual void SetAsmDesc(CBaseAssemDesc* desc) { desc_ = desc; }

protected:
    CBaseAssemDesc* desc_ = nullptr;
};

}  // namespace oclasm

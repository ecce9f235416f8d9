#include "oclasm/isa_desc.h"

namespace oclasm {

bool CBaseAssemDesc::InsertField(const std::string& name, uint64_t pos, uint64_t width) {
    return fields_.Insert(name, _asm_field_desc{pos, width, pos >= 64});
}

bool CBaseAssemDesc::InsertModEnum(const std::string& field, const std::string& value, uint64_t code) {
    uint64_t fieldIndex = fields_.GetIndex(field);
    if (fieldIndex == kNoIndex) return false;
    return values_.Insert(value, _asm_mod_value{fieldIndex, code});
}

bool CBaseAssemDesc::InsertOpcodeField(const std::string& opcode, const std::string& field, uint64_t value) {
    uint64_t fieldIndex = fields_.GetIndex(field);
    if (fieldIndex == kNoIndex || fieldIndex >= 192) return false;
    _opcode_index* op = opcodes_.GetData(opcode);
    if (!op) {
        _opcode_index record;
        record.mask[fieldIndex / 64] |= uint64_t(1) << (fieldIndex % 64);
        record.values.emplace(fieldIndex, value);
        return opcodes_.Insert(opcode, record);
    }
    if (op->values.count(fieldIndex)) return false;  // the first value stays
    op->mask[fieldIndex / 64] |= uint64_t(1) << (fieldIndex % 64);
    op->values.emplace(fieldIndex, value);
    return true;
}

const _asm_field_desc* CBaseAssemDesc::Find_Field_Def(const std::string& name, uint64_t& index) {
    index = fields_.GetIndex(name);
    return index == kNoIndex ? nullptr : fields_.GetData(index);
}

const _asm_field_desc* CBaseAssemDesc::Find_Field_Def(uint64_t index, std::string& name) {
    const _asm_field_desc* f = fields_.GetData(index);
    if (f) name = *fields_.GetName(index);
    return f;
}

const _asm_mod_value* CBaseAssemDesc::Find_Mod_Def(const std::string& name) { return values_.GetData(name); }

std::string CBaseAssemDesc::GetModiferName(uint64_t field, uint64_t code) const {
    for (uint64_t i = 0; i < CStrIndexTable<_asm_mod_value>::kCapacity; ++i) {
        const _asm_mod_value* v = values_.GetData(i);
        if (v && v->field == field && v->code == code) return *values_.GetName(i);
    }
    return std::string();
}

const _opcode_index* CBaseAssemDesc::Find_Opcode_Def(const std::string& name) { return opcodes_.GetData(name); }

const _opcode_index* CBaseAssemDesc::Find_Opcode_Def(uint64_t index, std::string& name) {
    const _opcode_index* op = opcodes_.GetData(index);
    if (op) name = *opcodes_.GetName(index);
    return op;
}

bool CBaseAssemDesc::OpHasField(const std::string& opcode, const std::string& field) {
    uint64_t fieldIndex = fields_.GetIndex(field);
    const _opcode_index* op = opcodes_.GetData(opcode);
    return fieldIndex != kNoIndex && ModValid(fieldIndex, op);
}

uint64_t CBaseAssemDesc::GetFieldValue(const uint64_t& half, uint64_t field) {
    const _asm_field_desc* f = fields_.GetData(field);
    if (!f || f->width == 0) return 0;
    uint64_t v = half >> (f->pos % 64);
    return f->width >= 64 ? v : v & ((uint64_t(1) << f->width) - 1);
}

uint64_t CBaseAssemDesc::GetFieldValue(const uint64_t& half, const std::string& field) {
    uint64_t index = fields_.GetIndex(field);
    return index == kNoIndex ? 0 : GetFieldValue(half, index);
}

}  // namespace oclasm

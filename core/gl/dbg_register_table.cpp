#include "core/gl/dbg_register_table.h"

#include <iterator>
#include <cstring>

namespace {

constexpr uint32_t W = DBG_WHOLE_REGISTER;

// Only the rows whose places the chip layer already relies on elsewhere; a
// script naming another field is ignored like an unknown name.
constexpr DBG_REGISTER_FIELD kFields[] = {
    {"Reg_Csp_Misc_Control", "Provokemode", 0x1, 9, 0, 57, 1, 0},
    {"Reg_Csp_Misc_Control", "Gs_On", 0x1, 1, 0, 57, 1, 0},
    {"Reg_Csp_Misc_Control", "Flat_Quad", 0x1, 11, 0, 57, 1, 0},
    // The script gives the width in whole pixels; the register keeps eight
    // fraction bits below them.
    {"Reg_Tas_Ctrl", "Line_Width", 0x7FFFFFF, 0, 4, 180, 1, 8},
    {"Reg_Tasfe_Ctrl_Misc", "Tile_Size", 0xF, 9, 4, 1, 1, 0},
    {"Reg_Pre_Setup_Ctrl", "Edge_Flag_En", 0x1, 10, 4, 2, 1, 0},
    {"Reg_Pre_Setup_Ctrl", "Skip_Frustum_Rej", 0x1, 25, 4, 2, 1, 0},
    {"Reg_Point_Size", "Point_Size", 0x7FFFFFF, 0, 4, 179, 1, 0},
    {"Reg_Eu_Fe_Glb", "Ogl_En", 0x1, 11, 3, 2, 1, 0},
    {"Reg_Ff_Glb_Ctrl", "Tile_Size", 0xF, 2, 6, 0, 1, 0},
    {"Reg_Rast_Ctrl", "Msaa_Mask", 0xFFFF, 13, 6, 72, 1, 0},
    {"Reg_Rast_Ctrl", "Msaa_En", 0x3, 10, 6, 72, 1, 0},
    {"Reg_Rast_Ctrl", "Eub_En", 0x1, 9, 6, 72, 1, 0},
    {"Reg_Rast_Ctrl", "Check_Board", 0xF, 1, 6, 72, 1, 0},
    {"Reg_Zs_Req_Ctrl", "D_Alloc_En", 0x1, 28, 6, 74, 1, 0},
    {"Reg_Resolution_Ctrl", "Ps_Sample_Freq_En", 0x1, 7, 6, 4, 1, 0},
    {"Reg_Rt_Misc", "Eu_Blend_Enable", 0x1, 10, 6, 50, 3, 0},
    {"Reg_Rt_Misc", "Rt_Write_Mask", 0xF, 2, 6, 50, 3, 0},
    {"Reg_Rt_Misc", "Dither_En", 0x1, 6, 6, 50, 3, 0},
    {"Reg_Rt_Misc", "Rt_Enable", 0x1, 0, 6, 50, 3, 0},
    {"Reg_Rt_Misc", "Eub_Format", 0x1F, 12, 6, 50, 3, 0},
    {"Reg_Rt_Misc", "Rop", 0x1F, 24, 6, 50, 3, 0},
    {"Reg_Rt_Misc", "D_Read_En", 0x1, 7, 6, 50, 3, 0},
    {"Reg_Rt_Fmt", "Format", 0x1FF, 0, 6, 48, 3, 0},
    {"Reg_Rt_Depth", "Crf_Mode", 0x1, 29, 6, 25, 3, 0},
    {"Reg_Rt_Depth", "Crf_Addr", 0x3F, 23, 6, 25, 3, 0},
    {"Reg_Iu_Ctrl", "Post_Depth_Coverage_En", 0x1, 31, 7, 0, 1, 0},
    {"Reg_Iu_Ctrl_Ex", "Eu_Blending_En", 0x1, 0, 7, 1, 1, 0},
    {"Reg_Iu_Ctrl_Ex", "Y_Invert_En", 0x1, 1, 7, 1, 1, 0},
    {"Reg_Iu_Ctrl_Ex", "Api_Version", 0x7, 9, 7, 1, 1, 0},
    {"Reg_Iu_Ctrl_Ex", "Pixel_Center_Integer_En", 0x1, 12, 7, 1, 1, 0},
    {"Reg_Iu_Ctrl_Ex", "Fragcoord_Invert_En", 0x1, 13, 7, 1, 1, 0},
    // Constant-buffer windows of the geometry stages: base, then range.
    {"Reg_Vcs_Cb_Cfg", "Vcs_Cb_Base", 0x1FF, 0, 3, 98, 1, 0},
    {"Reg_Vcs_Cb_Cfg", "Vcs_Cb_Range", 0x1FF, 9, 3, 98, 1, 0},
    {"Reg_Hs_Cb_Cfg", "Hs_Cb_Base", 0x1FF, 0, 3, 99, 1, 0},
    {"Reg_Hs_Cb_Cfg", "Hs_Cb_Range", 0x1FF, 9, 3, 99, 1, 0},
    {"Reg_Ds_Cb_Cfg", "Ds_Cb_Base", 0x1FF, 0, 3, 100, 1, 0},
    {"Reg_Ds_Cb_Cfg", "Ds_Cb_Range", 0x1FF, 9, 3, 100, 1, 0},
    {"Reg_Gs_Cb_Cfg", "Gs_Cb_Base", 0x1FF, 0, 3, 101, 1, 0},
    {"Reg_Gs_Cb_Cfg", "Gs_Cb_Range", 0x1FF, 9, 3, 101, 1, 0},
};

}  // namespace

const DBG_REGISTER_FIELD* dbgRegisterFieldTable(uint32_t* count) {
    if (count) *count = uint32_t(std::size(kFields));
    return kFields;
}

extern "C" uint32_t hwmFindRegisterField_v7q(const char* reg, const char* field, uint32_t index, uint32_t* mask,
                                             uint32_t* shift, uint32_t* block, uint32_t* offset,
                                             uint32_t* preShift) {
    if (!reg || !field) return 0;
    for (const DBG_REGISTER_FIELD& row : kFields) {
        if (std::strcmp(row.reg, reg) != 0) continue;
        const bool whole = row.mask == W;
        if (!whole && std::strcmp(row.field, field) != 0) continue;
        if (mask) *mask = row.mask;
        if (shift) *shift = row.shift;
        if (block) *block = row.block;
        if (offset) *offset = row.offset + (whole ? index : index * row.stride);
        if (preShift) *preShift = row.preShift;
        return 1;
    }
    return 0;
}

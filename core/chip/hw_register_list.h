// Every register of the chip the driver writes or stores to memory, once: its
// block, its offset in the block and, for registers that repeat per slot,
// render target or viewport, the distance between two copies; then the
// fields the replay tool's scripts may write by name, each with its mask
// (before shifting) and shift.
//
// HW_REG(name, block, offset, stride)
//   name    the register's name without its "Reg_" prefix. Registers the
//           replay tool names keep the chip's names; the others are named
//           for what the driver writes into them, or, where that is not
//           known, for their unit and offset.
//   stride  registers between consecutive indexed copies (1 when the copies
//           are adjacent or the register has none)
// HW_FIELD(register, field, mask, shift, pre-shift)
//   A field the debug command interpreter finds by name, in this order. The
//   mask 0xFFFFFFFF is a whole-register row, which matches any field name
//   (the scripts mostly call it Reg_Uint). The pre-shift scales the script's
//   value before it is placed. HW_UNKNOWN marks a field whose bits no writer
//   of the driver shows: the name is known, a write of it is refused.
//   Registers with the block HW_UNPLACED are named by the scripts but placed
//   by nothing the driver writes; their whole-register rows keep the whole
//   mask, so that they match any field name, and are refused all the same.
//
// Blocks: 0 command stream processor, 3 execution units and the geometry
// stages, 4 primitive set-up, 6 fixed-function back end (render targets,
// depth, rasteriser), 7 interpolation unit, 8 unordered-access unit, 9 pixel
// shader, 10 texture unit of the geometry stages, 11 L2 cache, 12 SILA
// counters, 19 unordered-access unit of the pixel stage, 20 texture unit of
// the pixel stage, 21 stream-out counters, 22 pixel-stage EU front end, 23
// memory interface counters, 24 per-GPC counters.
#pragma once

// clang-format off
#define HW_REGISTER_LIST(HW_REG, HW_FIELD) \
/* Command stream processor. */ \
HW_REG(Csp_0x25,                     0, 0x025, 1) \
HW_REG(Csp_Frame_End,                0, 0x026, 1)   /* frame-end mark of the counter dumps */ \
HW_REG(Csp_0x33,                     0, 0x033, 1) \
HW_REG(Ia_Batch_Cfg,                 0, 0x037, 1) \
HW_FIELD(Ia_Batch_Cfg, Batchprimnum,               HW_UNKNOWN, 0, 0) \
HW_REG(Csp_Misc_Control,             0, 0x039, 1) \
HW_FIELD(Csp_Misc_Control, Provokemode,            0x1,        9, 0) \
HW_FIELD(Csp_Misc_Control, Gs_On,                  0x1,        1, 0) \
HW_FIELD(Csp_Misc_Control, Flat_Quad,              0x1,       11, 0) \
HW_REG(Csp_Ring_Switch,              0, 0x1FF, 1)   /* switch to the high-priority ring */ \
/* Execution units and the geometry stages. */ \
HW_REG(Eu_Full_Glb,                  3, 0x000, 1)   /* thread slots, UAV windows, pixel constant base */ \
HW_FIELD(Eu_Full_Glb, Uav_En,                      HW_UNKNOWN, 0, 0) \
HW_FIELD(Eu_Full_Glb, Thd_Slot_Size,               0x3,        1, 0) \
HW_FIELD(Eu_Full_Glb, Uav_Continue_Chk,            0x1,        4, 0) \
HW_REG(Eu_Glb_Cfg1,                  3, 0x001, 1)   /* second window base, constant size */ \
HW_REG(Eu_Fe_Glb,                    3, 0x002, 1) \
HW_FIELD(Eu_Fe_Glb, Ogl_En,                        0x1,       11, 0) \
HW_REG(Mv_Cfg,                       3, 0x003, 1) \
HW_FIELD(Mv_Cfg, Reg_Uint,                         0xFFFFFFFF, 0, 0) \
HW_REG(Eu_0x04,                      3, 0x004, 1)   /* with 0x05-0x07: fixed-function state the blit keeps */ \
HW_REG(Eu_0x06,                      3, 0x006, 1) \
HW_REG(Fs_Cfg,                       3, 0x008, 1) \
HW_FIELD(Fs_Cfg, And_V_Mask,                       0x1,        0, 0) \
HW_FIELD(Fs_Cfg, Rd_Mode,                          HW_UNKNOWN, 0, 0) \
HW_FIELD(Fs_Cfg, Fp_Mode,                          HW_UNKNOWN, 0, 0) \
HW_FIELD(Fs_Cfg, Denorm_En,                        0x1,        5, 0) \
HW_REG(Max_Threads_Cfg,              3, 0x009, 1) \
HW_FIELD(Max_Threads_Cfg, Hs_Max_Threads,          0xFF,       8, 0) \
HW_FIELD(Max_Threads_Cfg, Ds_Max_Threads,          0xFF,      16, 0) \
HW_FIELD(Max_Threads_Cfg, Gs_Max_Threads,          0xFF,      24, 0) \
HW_FIELD(Max_Threads_Cfg, Vcs_Max_Threads,         0xFF,       0, 0) \
HW_REG(Eu_0x0A,                      3, 0x00A, 1) \
HW_REG(Eu_0x0B,                      3, 0x00B, 1) \
HW_REG(Hs_Cfg,                       3, 0x00C, 1)   /* hull temporaries, patch-constant inputs */ \
HW_REG(Hs_Patch_Const_Out,           3, 0x00E, 1)   /* patch-constant register count in bits 12-17 */ \
HW_REG(Eu_0x0F,                      3, 0x00F, 1) \
HW_REG(Hs_Patch_Const_In,            3, 0x010, 1)   /* patch-constant register count in bits 12-17 */ \
HW_REG(Eu_0x11,                      3, 0x011, 1) \
HW_REG(Gs_Input_Prim,                3, 0x012, 1)   /* input primitive in bits 6-11 */ \
HW_REG(Eu_0x13,                      3, 0x013, 1) \
HW_REG(Hs_Tessellator,               3, 0x014, 1)   /* domain class, partitioning, output primitive */ \
HW_REG(Hs_Tess_Factors,              3, 0x015, 1)   /* two words: where the tessellation factors are */ \
HW_REG(Cs_Local_Size,                3, 0x01D, 1)   /* compute work-group size */ \
HW_REG(Cs_Shared_Memory,             3, 0x01E, 1)   /* used bit, 64-byte units */ \
HW_REG(Eu_0x21,                      3, 0x021, 1) \
HW_REG(Eu_0x30,                      3, 0x030, 1) \
HW_REG(Eu_Scratch_Cfg,               3, 0x036, 1)   /* scratch of the geometry stages: bit 0 present, bits 1-4 size code */ \
HW_REG(Eu_Scratch_Slot,              3, 0x037, 1)   /* descriptor slot of their scratch */ \
HW_REG(Eu_Scratch_Size_Vs_Gs,        3, 0x038, 1)   /* per-thread scratch of vertex (or compute) and geometry, 128-byte units */ \
HW_REG(Eu_Scratch_Size_Hs_Ds,        3, 0x039, 1)   /* the same of hull and domain */ \
HW_REG(Eu_Uav_Enable,                3, 0x03A, 1)   /* UAV binding of the geometry stages: enable bits, 32 slots a register */ \
HW_REG(Eu_Uav_Type,                  3, 0x03E, 1)   /* descriptor-type nibbles, eight slots a register */ \
HW_REG(Eu_Uav_Typed,                 3, 0x04E, 1)   /* typed bits, 32 slots a register */ \
HW_REG(Eu_Uav_Window,                3, 0x052, 1)   /* per stage (vertex, hull, domain, geometry): base, size */ \
HW_REG(Vs_Shader_Addr,               3, 0x056, 1)   /* two registers: low and high address */ \
HW_REG(Vs_Shader_Cfg,                3, 0x058, 1) \
HW_REG(Hs_Shader_Addr,               3, 0x059, 1)   /* address low and high, then the length */ \
HW_REG(Ds_Shader_Addr,               3, 0x05C, 1) \
HW_REG(Gs_Shader_Addr,               3, 0x05F, 1) \
HW_REG(Vcs_Cb_Cfg,                   3, 0x062, 1) \
HW_FIELD(Vcs_Cb_Cfg, Vcs_Cb_Base,                  0x1FF,      0, 0) \
HW_FIELD(Vcs_Cb_Cfg, Vcs_Cb_Range,                 0x1FF,      9, 0) \
HW_REG(Hs_Cb_Cfg,                    3, 0x063, 1) \
HW_FIELD(Hs_Cb_Cfg, Hs_Cb_Base,                    0x1FF,      0, 0) \
HW_FIELD(Hs_Cb_Cfg, Hs_Cb_Range,                   0x1FF,      9, 0) \
HW_REG(Ds_Cb_Cfg,                    3, 0x064, 1) \
HW_FIELD(Ds_Cb_Cfg, Ds_Cb_Base,                    0x1FF,      0, 0) \
HW_FIELD(Ds_Cb_Cfg, Ds_Cb_Range,                   0x1FF,      9, 0) \
HW_REG(Gs_Cb_Cfg,                    3, 0x065, 1) \
HW_FIELD(Gs_Cb_Cfg, Gs_Cb_Base,                    0x1FF,      0, 0) \
HW_FIELD(Gs_Cb_Cfg, Gs_Cb_Range,                   0x1FF,      9, 0) \
HW_REG(Fs_Cb_Cfg,                    3, 0x066, 1) \
/* Primitive set-up; the viewport registers repeat per viewport. */ \
HW_REG(Tasfe_Ctrl,                   4, 0x000, 1) \
HW_FIELD(Tasfe_Ctrl, Zero_Det_Mode,                0x1,        1, 0) \
HW_FIELD(Tasfe_Ctrl, Zoffset_Point_En,             0x1,        8, 0) \
HW_FIELD(Tasfe_Ctrl, Point_Size_En,                0x1,       12, 0) \
HW_FIELD(Tasfe_Ctrl, Leading_Vtx,                  0x1,       14, 0) \
HW_FIELD(Tasfe_Ctrl, Z_Setup_Mode,                 HW_UNKNOWN, 0, 0) \
HW_FIELD(Tasfe_Ctrl, Rhw_Setup_Mode,               HW_UNKNOWN, 0, 0) \
HW_FIELD(Tasfe_Ctrl, Front_Polygon_Mode,           0x3,       18, 0) \
HW_FIELD(Tasfe_Ctrl, Back_Polygon_Mode,            0x3,       20, 0) \
HW_FIELD(Tasfe_Ctrl, Force_Z_Gbc,                  0x1,       23, 0) \
HW_FIELD(Tasfe_Ctrl, Raster_Mode,                  0x1,       30, 0) \
HW_REG(Tasfe_Ctrl_Misc,              4, 0x001, 1) \
HW_FIELD(Tasfe_Ctrl_Misc, Tile_Size,               0xF,        9, 0) \
HW_FIELD(Tasfe_Ctrl_Misc, Pos_End_Ptr,             HW_UNKNOWN, 0, 0) \
HW_FIELD(Tasfe_Ctrl_Misc, Rule_For_Triangle,       0x3,       25, 0) \
HW_FIELD(Tasfe_Ctrl_Misc, Rule_For_A_Line,         0x3,       27, 0) \
HW_FIELD(Tasfe_Ctrl_Misc, Rule_For_Point,          0x3,       29, 0) \
HW_REG(Pre_Setup_Ctrl,               4, 0x002, 1) \
HW_FIELD(Pre_Setup_Ctrl, Edge_Flag_En,             0x1,       10, 0) \
HW_FIELD(Pre_Setup_Ctrl, Skip_Frustum_Rej,         0x1,       25, 0) \
HW_FIELD(Pre_Setup_Ctrl, Primid_pack_en,           HW_UNKNOWN, 0, 0) \
HW_FIELD(Pre_Setup_Ctrl, Primid_pack_attr,         HW_UNKNOWN, 0, 0) \
HW_FIELD(Pre_Setup_Ctrl, Primid_pack_channel,      HW_UNKNOWN, 0, 0) \
HW_FIELD(Pre_Setup_Ctrl, Viewport_Mask_En,         HW_UNKNOWN, 0, 0) \
HW_FIELD(Pre_Setup_Ctrl, Transform_En,             HW_UNKNOWN, 0, 0) \
HW_FIELD(Pre_Setup_Ctrl, Gb_Size,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Pre_Setup_Ctrl, Skip_Smalltri_Rej,        HW_UNKNOWN, 0, 0) \
HW_REG(Gb_Exp0,                      4, 0x003, 1)   /* two viewports per register, 16 bits each */ \
HW_FIELD(Gb_Exp0, X_Gb_Exp0,                       0xFF,       0, 0) \
HW_FIELD(Gb_Exp0, Y_Gb_Exp0,                       0xFF,       8, 0) \
HW_REG(Viewport_X,                   4, 0x00B, 1) \
HW_REG(Viewport_Y,                   4, 0x01B, 1) \
HW_REG(Viewport_Half_Width,          4, 0x02B, 1) \
HW_REG(Viewport_Centre_X,            4, 0x03B, 1) \
HW_REG(Viewport_Neg_Half_Height,     4, 0x04B, 1) \
HW_REG(Viewport_Centre_Y,            4, 0x05B, 1) \
HW_REG(Viewport_Depth_Scale,         4, 0x06B, 1) \
HW_REG(Viewport_Depth_Offset,        4, 0x07B, 1) \
HW_REG(Point_Size,                   4, 0x0B3, 1) \
HW_FIELD(Point_Size, Point_Size,                   0x7FFFFFF,  0, 0) \
HW_REG(Tas_Ctrl,                     4, 0x0B4, 1) \
/* The script gives the width in whole pixels; the register keeps eight \
   fraction bits below them. */ \
HW_FIELD(Tas_Ctrl, Line_Width,                     0x7FFFFFF,  0, 8) \
HW_REG(Zoffset_Units,                4, 0x0B5, 1)   /* polygon offset: units in depth steps, float */ \
HW_REG(Zoffset_Factor,               4, 0x0B6, 1) \
HW_REG(Zoffset_Clamp,                4, 0x0B7, 1) \
HW_REG(Tas_0xB8,                     4, 0x0B8, 1) \
/* Fixed-function back end: render targets repeat in groups of three \
   registers, target 0 being the 2D engine's destination and target 1 its \
   source. */ \
HW_REG(Ff_Glb_Ctrl,                  6, 0x000, 1) \
HW_FIELD(Ff_Glb_Ctrl, Tile_Size,                   0xF,        2, 0) \
HW_REG(Resolution_Ctrl,              6, 0x004, 1) \
HW_FIELD(Resolution_Ctrl, Ps_Sample_Freq_En,       0x1,        7, 0) \
HW_REG(Ff_0x05,                      6, 0x005, 1) \
HW_REG(Depth_Slices,                 6, 0x006, 1) \
HW_REG(Depth_Mip_Info,               6, 0x007, 1) \
HW_REG(Depth_Size,                   6, 0x008, 1) \
HW_REG(Depth_Buffer_Info,            6, 0x009, 1) \
HW_REG(Depth_Address,                6, 0x00A, 1) \
HW_REG(Stencil_Address,              6, 0x00B, 1) \
HW_REG(Stencil_Slot,                 6, 0x00C, 1) \
HW_REG(Direct_Render,                6, 0x00D, 1) \
HW_REG(Draw_Signature,               6, 0x010, 1) \
HW_REG(Rt_Addr,                      6, 0x018, 3) \
HW_REG(Rt_Depth,                     6, 0x019, 3) \
HW_FIELD(Rt_Depth, Crf_Mode,                       0x1,       29, 0) \
HW_FIELD(Rt_Depth, Crf_Addr,                       0x3F,      23, 0) \
HW_FIELD(Rt_Depth, Msaa_Opt_En,                    HW_UNKNOWN, 0, 0) \
HW_REG(Rt_Slice,                     6, 0x01A, 3) \
HW_REG(Rt_Fmt,                       6, 0x030, 3) \
HW_FIELD(Rt_Fmt, Format,                           0x1FF,      0, 0) \
HW_REG(Rt_Size,                      6, 0x031, 3) \
HW_REG(Rt_Misc,                      6, 0x032, 3) \
HW_FIELD(Rt_Misc, Eu_Blend_Enable,                 0x1,       10, 0) \
HW_FIELD(Rt_Misc, Rt_Write_Mask,                   0xF,        2, 0) \
HW_FIELD(Rt_Misc, Dither_En,                       0x1,        6, 0) \
HW_FIELD(Rt_Misc, Rt_Enable,                       0x1,        0, 0) \
HW_FIELD(Rt_Misc, Eub_Format,                      0x1F,      12, 0) \
HW_FIELD(Rt_Misc, Rop,                             0x1F,      24, 0) \
HW_FIELD(Rt_Misc, D_Read_En,                       0x1,        7, 0) \
HW_FIELD(Rt_Misc, Eu_Emit_Color,                   HW_UNKNOWN, 0, 0) \
HW_FIELD(Rt_Misc, L2cachable,                      HW_UNKNOWN, 0, 0) \
HW_REG(Rast_Ctrl,                    6, 0x048, 1) \
HW_FIELD(Rast_Ctrl, Msaa_Mask,                     0xFFFF,    13, 0) \
HW_FIELD(Rast_Ctrl, Msaa_En,                       0x3,       10, 0) \
HW_FIELD(Rast_Ctrl, Eub_En,                        0x1,        9, 0) \
HW_FIELD(Rast_Ctrl, Check_Board,                   0xF,        1, 0) \
HW_FIELD(Rast_Ctrl, Raster_Mode,                   0x1,       12, 0) \
HW_REG(Sg_Ctrl,                      6, 0x049, 1) \
HW_FIELD(Sg_Ctrl, Rule_For_Triangle,               0x3,        0, 0) \
HW_FIELD(Sg_Ctrl, Rule_For_A_Line,                 0x3,        2, 0) \
HW_FIELD(Sg_Ctrl, Rule_For_Msaa_Line,              0x3,        4, 0) \
HW_FIELD(Sg_Ctrl, Evaluate_Mode_En,                HW_UNKNOWN, 0, 0) \
HW_REG(Zs_Req_Ctrl,                  6, 0x04A, 1) \
HW_FIELD(Zs_Req_Ctrl, D_Alloc_En,                  0x1,       28, 0) \
HW_FIELD(Zs_Req_Ctrl, Z_Read_En,                   HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, D_Allocation_Module,         HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl2_Z_Test_En,               HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl1_Depth_Bound_Test_En,     HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl2_Depth_Bound_Test_En,     HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl3_Depth_Bound_Test_En,     HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl1_Zrange_Update_En,        HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl2_End_Pipe_En,             HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl1_Clip_En,                 0x1,       18, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl2_Clip_En,                 0x1,       19, 0) \
HW_FIELD(Zs_Req_Ctrl, Z_Alloc_En,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Zl1_Range_Test_En,           HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Req_Ctrl, Oromask,                     HW_UNKNOWN, 0, 0) \
HW_REG(Zs_Ctl,                       6, 0x04B, 1) \
HW_FIELD(Zs_Ctl, Z_16_Optimized_En,                HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Ctl, Zl1_Pass_Optimized,               HW_UNKNOWN, 0, 0) \
HW_FIELD(Zs_Ctl, Z_Is_Read_Only,                   HW_UNKNOWN, 0, 0) \
HW_REG(Stencil_Front,                6, 0x04C, 1)   /* compare, operations, value and write masks */ \
HW_REG(Stencil_Back,                 6, 0x04D, 1) \
HW_REG(Depth_Min,                    6, 0x050, 1)   /* per viewport */ \
HW_REG(Depth_Max,                    6, 0x060, 1)   /* per viewport */ \
HW_REG(Bs_Blend_Ctl,                 6, 0x0B0, 3) \
HW_FIELD(Bs_Blend_Ctl, Rgb_Sblend,                 0x1F,       0, 0) \
HW_REG(Fill_Color,                   6, 0x0B3, 1) \
HW_REG(Clear_Value,                  6, 0x0C8, 1)   /* four words */ \
HW_REG(Ff_0xCC,                      6, 0x0CC, 1) \
/* Interpolation unit. */ \
HW_REG(Iu_Ctrl,                      7, 0x000, 1) \
HW_FIELD(Iu_Ctrl, Post_Depth_Coverage_En,          0x1,       31, 0) \
HW_FIELD(Iu_Ctrl, Ps_Attr_Num,                     HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl, Insert_Pos,                      HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl, Insert_Face,                     HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl, Insert_Raster_Mask,              HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl, Insert_Sample_Id,                HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl, Insert_Sample_Offset,            HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl, Pack_Z,                          HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl, Pack_W,                          HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl, Rast_Rule,                       0x3,       22, 0) \
HW_FIELD(Iu_Ctrl, Rule_For_Msaa_Line,              0x3,       24, 0) \
HW_FIELD(Iu_Ctrl, Rule_For_A_Line,                 0x3,       26, 0) \
HW_FIELD(Iu_Ctrl, Simd_Mode,                       HW_UNKNOWN, 0, 0) \
HW_REG(Iu_Ctrl_Ex,                   7, 0x001, 1) \
HW_FIELD(Iu_Ctrl_Ex, Eu_Blending_En,               0x1,        0, 0) \
HW_FIELD(Iu_Ctrl_Ex, Y_Invert_En,                  0x1,        1, 0) \
HW_FIELD(Iu_Ctrl_Ex, Api_Version,                  0x7,        9, 0) \
HW_FIELD(Iu_Ctrl_Ex, Pixel_Center_Integer_En,      0x1,       12, 0) \
HW_FIELD(Iu_Ctrl_Ex, Fragcoord_Invert_En,          0x1,       13, 0) \
HW_FIELD(Iu_Ctrl_Ex, Pre_Rotate_En,                HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Ctrl_Ex, Pre_Rotate_Type,              HW_UNKNOWN, 0, 0) \
HW_REG(Iu_Target_Size,               7, 0x002, 1)   /* height in bits 0-14, width in 15-29 */ \
HW_REG(Iu_0x03,                      7, 0x003, 1) \
HW_REG(Iu_Intp_Mode,                 7, 0x00D, 1) \
HW_FIELD(Iu_Intp_Mode, Attr0_Mode,                 HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Intp_Mode, Attr1_Mode,                 HW_UNKNOWN, 0, 0) \
HW_REG(Iu_Input_Flat,                7, 0x012, 1)   /* one bit per input */ \
HW_REG(Iu_0x14,                      7, 0x014, 1) \
HW_REG(Iu_Sysval_Size,               7, 0x01E, 1)   /* ten words, five 6-bit fields each */ \
HW_REG(Iu_Sysval_Flags,              7, 0x028, 1) \
HW_REG(Iu_0x2A,                      7, 0x02A, 1) \
HW_REG(Depth_Const,                  7, 0x02C, 1)   /* per viewport */ \
HW_REG(Iu_Special_Input,             7, 0x03C, 1)   /* two 9-bit descriptors */ \
/* Unordered-access unit. */ \
HW_REG(Uav_Window_Base0,             8, 0x000, 1) \
HW_REG(Uav_Window_Base1,             8, 0x001, 1) \
/* Pixel shader. */ \
HW_REG(Ps_0x01,                      9, 0x001, 1) \
HW_REG(Ps_Out_Cfg,                   9, 0x002, 1) \
HW_FIELD(Ps_Out_Cfg, Clr_Out_Num,                  HW_UNKNOWN, 0, 0) \
HW_REG(Ps_Output_Buffer,             9, 0x003, 1) \
HW_REG(Ps_Scratch_Cfg,               9, 0x004, 1)   /* pixel scratch: bit 0 present, bits 1-4 size code */ \
HW_REG(Ps_Scratch_Slot,              9, 0x005, 1) \
HW_REG(Ps_Const_Size,                9, 0x006, 1)   /* constant size in bits 0-13 */ \
HW_REG(Ps_Output_Format,             9, 0x008, 1) \
HW_REG(Ps_Uav_Enable,                9, 0x009, 1)   /* the pixel stage's UAV binding, as in block 3 */ \
HW_REG(Ps_Uav_Type,                  9, 0x00B, 1) \
HW_REG(Ps_Uav_Typed,                 9, 0x013, 1) \
HW_REG(Ps_Uav_Window,                9, 0x015, 1) \
HW_REG(Ps_Shader_Addr,               9, 0x016, 1)   /* two registers: low and high address */ \
HW_REG(Ps_Shader_Cfg,                9, 0x018, 1) \
HW_REG(Ps_Cb_Range,                  9, 0x019, 1) \
HW_REG(Ps_Constants,                 9, 0x500, 1)   /* forty words */ \
/* Texture unit of the geometry stages. */ \
HW_REG(Tu_0x00,                      10, 0x000, 1) \
HW_REG(Tu_Cache_Mode,                10, 0x001, 1) \
HW_REG(Tu_Control_Fe,                10, 0x010, 1) \
HW_FIELD(Tu_Control_Fe, Sector_Mode,               HW_UNKNOWN, 0, 0) \
HW_REG(Tu_Si_Ctl,                    10, 0x011, 1) \
HW_FIELD(Tu_Si_Ctl, Vid_En,                        HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_Si_Ctl, Iid_En,                        HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_Si_Ctl, Api_Mode,                      0x7,        9, 0) \
HW_FIELD(Tu_Si_Ctl, Did_En,                        HW_UNKNOWN, 0, 0) \
HW_REG(Tu_Window,                    10, 0x012, 1)   /* windows A and B of the vertex, hull, domain, geometry stages */ \
HW_REG(Vertex_Buffer,                10, 0x020, 1)   /* four words */ \
HW_REG(Tu_0xA2,                      10, 0x0A2, 1) \
/* L2 cache. */ \
HW_REG(L2_Performance,               11, 0x004, 1) \
HW_FIELD(L2_Performance, Reg_Uint,                 0xFFFFFFFF, 0, 0) \
/* Texture unit of the pixel stage; descriptors repeat per slot. */ \
HW_REG(Tu_Control_Be,                20, 0x0E0, 1) \
HW_FIELD(Tu_Control_Be, Sector_Mode,               HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_Control_Be, Api_Mode_Be,               HW_UNKNOWN, 0, 0) \
HW_REG(Tu_Ps_Window,                 20, 0x0E1, 1)   /* windows A (textures) and B (samplers) */ \
HW_REG(Tu_T_Sharp_Reg0_PS,           20, 0x100, 6)   /* six words per texture descriptor */ \
HW_REG(Tu_S_Sharp_Reg0_PS,           20, 0x13C, 6)   /* four words per sampler, six apart */ \
HW_FIELD(Tu_S_Sharp_Reg0_PS, Sample_C_Fail_Value,  HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_S_Sharp_Reg0_PS, Is_Unnormalized_Coord, HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_S_Sharp_Reg0_PS, Lod_Brilinear_Threshold, HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_S_Sharp_Reg0_PS, Depth_Mode,           HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_S_Sharp_Reg0_PS, Filter_Redu_Type,     HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_S_Sharp_Reg0_PS, Degamma_En,           0x1,       30, 0) \
/* Pixel-stage EU front end. */ \
HW_REG(Ps_Fe_0x00,                   22, 0x000, 1) \
HW_REG(Ps_Fe_0x06,                   22, 0x006, 1) \
HW_REG(Uav_Descriptor,               8, 0x018, 8)   /* eight words per UAV descriptor slot */ \
HW_REG(Ps_Uav_Descriptor,            19, 0x018, 8)  /* the pixel stage's: eight words per slot */ \
/* Counters the GPU copies into memory with register stores (queries, \
   time-stamp and counter captures, signatures). */ \
HW_REG(Csp_0x00,                     0, 0x000, 1)   /* the event query's one word */ \
HW_REG(Csp_Time_Stamp,               0, 0x029, 1)   /* 64-bit; first of the ten bridge counters */ \
HW_REG(Csp_Busy_Time,                0, 0x02B, 1) \
HW_REG(Csp_Samples_Passed,           0, 0x02D, 1) \
HW_REG(Csp_Ia_Vertices,              0, 0x02F, 1) \
HW_REG(Csp_Ia_Primitives,            0, 0x031, 1) \
HW_REG(Cmu_Counters,                 0, 0x057, 1)   /* the CMU group of 40 counters */ \
HW_REG(Csp_Signature,                0, 0x07F, 2)   /* 55 pairs */ \
HW_REG(Sila_Counters,                12, 0x800, 1)  /* 640 counters */ \
HW_REG(Xfb_Stream_Counters,          21, 0x038, 4)  /* per stream two 64-bit counts: primitives written, then the one overflow compares it with */ \
HW_REG(Miu_Snapshot_Counters,        23, 0x000, 1) \
HW_REG(Miu_Counters,                 23, 0x010, 1) \
HW_REG(Gpc_Counters,                 24, 0x000, 40) /* one group of 40 per GPC; statistics at the start */ \
/* Registers the replay scripts name by the chip's names, placed where the \
   driver's writers and the chip's descriptor layout put them. */ \
HW_REG(Ia_Vb0_Offset,                0, 0x034, 1)   /* stream-out buffer 0 offset */ \
HW_FIELD(Ia_Vb0_Offset, Offset,                    0xFFFFFFFF, 0, 0) \
HW_REG(Ia_Vb0_Stride,                0, 0x035, 1) \
HW_FIELD(Ia_Vb0_Stride, Stride,                    0xFFFFFFFF, 0, 0) \
HW_REG(Ia_Bufferfilledsize,          0, 0x036, 1)   /* filled size; load form reads it from memory */ \
HW_FIELD(Ia_Bufferfilledsize, Bufferfilledsize,    0xFFFFFFFF, 0, 0) \
HW_REG(Cs_Cfg,                       14, 0x002, 1) \
HW_FIELD(Cs_Cfg, Denorm_En,                        0x1,       11, 0) \
HW_REG(Ps_Cfg,                       9, 0x000, 1) \
HW_FIELD(Ps_Cfg, Max_Threads,                      HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Cfg, In_Size,                          HW_UNKNOWN, 0, 0) \
HW_REG(Tu_S_Sharp_Reg1_PS,           20, 0x13D, 6) \
HW_FIELD(Tu_S_Sharp_Reg1_PS, Addr_U,               0x7,       16, 0) \
HW_FIELD(Tu_S_Sharp_Reg1_PS, Addr_V,               0x7,       19, 0) \
HW_FIELD(Tu_S_Sharp_Reg1_PS, Addr_R,               0x7,       22, 0) \
HW_REG(Tu_S_Sharp_Reg3_PS,           20, 0x13F, 6) \
HW_FIELD(Tu_S_Sharp_Reg3_PS, Yuv_Select,           HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_S_Sharp_Reg3_PS, Mag_Filter,           HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_S_Sharp_Reg3_PS, Min_Filter,           HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_S_Sharp_Reg3_PS, Mip_Filter,           HW_UNKNOWN, 0, 0) \
HW_REG(Tu_T_Sharp_Reg1_PS,           20, 0x101, 6) \
HW_FIELD(Tu_T_Sharp_Reg1_PS, Res_Width,            0x7FFF,     0, 0) \
HW_FIELD(Tu_T_Sharp_Reg1_PS, Res_Height,           0x7FFF,    15, 0) \
HW_FIELD(Tu_T_Sharp_Reg1_PS, Is_Compression,       HW_UNKNOWN, 0, 0) \
HW_FIELD(Tu_T_Sharp_Reg1_PS, Is_Matrix,            HW_UNKNOWN, 0, 0) \
HW_REG(Tu_T_Sharp_Reg0_VS,           10, 0x100, 6)   /* six words per texture descriptor */ \
HW_REG(Tu_T_Sharp_Reg2_VS,           10, 0x102, 6) \
HW_FIELD(Tu_T_Sharp_Reg2_VS, Res_Format,           0x1FF,     12, 0) \
HW_REG(Tu_T_Sharp_Reg2_PS,           20, 0x102, 6) \
HW_FIELD(Tu_T_Sharp_Reg2_PS, Res_Format,           0x1FF,     12, 0) \
HW_FIELD(Tu_T_Sharp_Reg2_PS, Res_Depth,            0xFFF,      0, 0) \
HW_FIELD(Tu_T_Sharp_Reg2_PS, Res_Type,             0xF,       24, 0) \
HW_REG(Tu_T_Sharp_Reg3_PS,           20, 0x103, 6) \
HW_FIELD(Tu_T_Sharp_Reg3_PS, Is_Linear_Texture,    0x1,        1, 0) \
HW_REG(Tu_T_Sharp_Reg4_PS,           20, 0x104, 6) \
HW_FIELD(Tu_T_Sharp_Reg4_PS, Lod_Clamp,            HW_UNKNOWN, 0, 0) \
HW_REG(Tu_T_Sharp_Reg5_PS,           20, 0x105, 6) \
HW_FIELD(Tu_T_Sharp_Reg5_PS, Component_Mapping_R,  0x7,        0, 0) \
HW_FIELD(Tu_T_Sharp_Reg5_PS, Component_Mapping_G,  0x7,        3, 0) \
HW_FIELD(Tu_T_Sharp_Reg5_PS, Component_Mapping_B,  0x7,        6, 0) \
HW_FIELD(Tu_T_Sharp_Reg5_PS, Component_Mapping_A,  0x7,        9, 0) \
HW_FIELD(Tu_T_Sharp_Reg5_PS, Is_Sparse,            HW_UNKNOWN, 0, 0) \
HW_REG(Tu_T_Sharp_Reg2_HS,           10, 0x102, 6) \
HW_FIELD(Tu_T_Sharp_Reg2_HS, Res_Format,           0x1FF,     12, 0) \
HW_REG(Tu_T_Sharp_Reg2_DS,           10, 0x102, 6) \
HW_FIELD(Tu_T_Sharp_Reg2_DS, Res_Format,           0x1FF,     12, 0) \
HW_REG(Tu_T_Sharp_Reg2_GS,           10, 0x102, 6) \
HW_FIELD(Tu_T_Sharp_Reg2_GS, Res_Format,           0x1FF,     12, 0) \
HW_REG(Vb_Base,                      10, 0x022, 4) \
HW_REG(Vb_Binding,                   10, 0x023, 4) \
HW_REG(Tu_Ve_Divisor,                10, 0x0C0, 1)   /* instance divisor of each vertex element */ \
HW_REG(Fe_Ve_Divisor,                1, 0x000, 1)    /* the front end's copy of the divisors */ \
HW_REG(Fe_Instanced,                 1, 0x020, 1)    /* bit e: element e is instanced */ \
HW_REG(Tu_Ve,                        10, 0x0A0, 1)   /* one vertex element word each */ \
HW_FIELD(Tu_Ve, Res_Format,                        0x1FF,      0, 0) \
HW_REG(Depth_Bound_Start,            6, 0x04E, 1) \
HW_FIELD(Depth_Bound_Start, uint,                  0xFFFFFFFF, 0, 0) \
HW_REG(Depth_Bound_End,              6, 0x04F, 1) \
HW_FIELD(Depth_Bound_End, uint,                    0xFFFFFFFF, 0, 0) \
HW_REG(Uav_Ctl,                      8, 0x19D, 8)   /* word 5 of UAV descriptor 48 on */ \
HW_FIELD(Uav_Ctl, Uav_Layout,                      0x1,        5, 0) \
HW_FIELD(Uav_Ctl, Range_Type,                      HW_UNKNOWN, 0, 0) \
HW_FIELD(Uav_Ctl, Out_Of_Bound_Mode,               0x3,        6, 0) \
HW_FIELD(Uav_Ctl, Reg_Uint,                        0xFFFFFFFF, 0, 0) \
/* Registers the replay scripts name but no writer of the driver places: \
   their names are kept so that a script's write of them is recognised and \
   refused with a message. */ \
HW_REG(Predicate_Status,             HW_UNPLACED, 0, 1) \
HW_FIELD(Predicate_Status, Predicate_En,           HW_UNKNOWN, 0, 0) \
HW_REG(Antilock_Cfg,                 HW_UNPLACED, 0, 1) \
HW_FIELD(Antilock_Cfg, Antilock_To_En,             HW_UNKNOWN, 0, 0) \
HW_FIELD(Antilock_Cfg, Accur_Kickoff_En,           HW_UNKNOWN, 0, 0) \
HW_REG(Fs_Out_Loc0,                  HW_UNPLACED, 0, 1) \
HW_FIELD(Fs_Out_Loc0, Reg_Uint,                    0xFFFFFFFF, 0, 0) \
HW_REG(Fs_Out_Loc1,                  HW_UNPLACED, 0, 1) \
HW_FIELD(Fs_Out_Loc1, Reg_Uint,                    0xFFFFFFFF, 0, 0) \
HW_REG(Fs_Out_Mapping,               HW_UNPLACED, 0, 1) \
HW_FIELD(Fs_Out_Mapping, Reg_Uint,                 0xFFFFFFFF, 0, 0) \
HW_REG(Fs_Out_Comp,                  HW_UNPLACED, 0, 1) \
HW_FIELD(Fs_Out_Comp, Reg_Uint,                    0xFFFFFFFF, 0, 0) \
HW_REG(Fs_Out_Mask,                  HW_UNPLACED, 0, 1) \
HW_FIELD(Fs_Out_Mask, Reg_Uint,                    0xFFFFFFFF, 0, 0) \
HW_REG(Vs_Ctrl,                      HW_UNPLACED, 0, 1) \
HW_FIELD(Vs_Ctrl, Out_Size,                        HW_UNKNOWN, 0, 0) \
HW_FIELD(Vs_Ctrl, Simd_Num,                        HW_UNKNOWN, 0, 0) \
HW_FIELD(Vs_Ctrl, Hittest_Disable,                 HW_UNKNOWN, 0, 0) \
HW_REG(Gs_Ctrl,                      HW_UNPLACED, 0, 1) \
HW_FIELD(Gs_Ctrl, Simd_Num,                        HW_UNKNOWN, 0, 0) \
HW_FIELD(Gs_Ctrl, Instance_Cnt,                    HW_UNKNOWN, 0, 0) \
HW_REG(Gs_Out_Cfg,                   HW_UNPLACED, 0, 1) \
HW_FIELD(Gs_Out_Cfg, Out_Size,                     HW_UNKNOWN, 0, 0) \
HW_FIELD(Gs_Out_Cfg, Out_Prim_Size,                HW_UNKNOWN, 0, 0) \
HW_REG(Hs_Ctrl,                      HW_UNPLACED, 0, 1) \
HW_FIELD(Hs_Ctrl, Simd_Num,                        HW_UNKNOWN, 0, 0) \
HW_REG(Hs_Out_Cfg,                   HW_UNPLACED, 0, 1) \
HW_FIELD(Hs_Out_Cfg, Out_Patch_Size,               HW_UNKNOWN, 0, 0) \
HW_FIELD(Hs_Out_Cfg, Output_Cp_Size,               HW_UNKNOWN, 0, 0) \
HW_FIELD(Hs_Out_Cfg, Output_Pc_Size,               HW_UNKNOWN, 0, 0) \
HW_REG(Ts_Ctrl,                      HW_UNPLACED, 0, 1) \
HW_FIELD(Ts_Ctrl, Vtx_Split_Cnt,                   HW_UNKNOWN, 0, 0) \
HW_REG(Ds_Ctrl,                      HW_UNPLACED, 0, 1) \
HW_FIELD(Ds_Ctrl, Out_Size,                        HW_UNKNOWN, 0, 0) \
HW_FIELD(Ds_Ctrl, Simd_Num,                        HW_UNKNOWN, 0, 0) \
HW_REG(Fs_Cs_Ctrl,                   HW_UNPLACED, 0, 1) \
HW_FIELD(Fs_Cs_Ctrl, Reg_Uint,                     0xFFFFFFFF, 0, 0) \
HW_REG(Vc_Size_Cfg0,                 HW_UNPLACED, 0, 1) \
HW_FIELD(Vc_Size_Cfg0, Vs_Vc_Size,                 HW_UNKNOWN, 0, 0) \
HW_FIELD(Vc_Size_Cfg0, Hs_Vc_Size,                 HW_UNKNOWN, 0, 0) \
HW_REG(Vc_Size_Cfg1,                 HW_UNPLACED, 0, 1) \
HW_FIELD(Vc_Size_Cfg1, Gs_Vc_Size,                 HW_UNKNOWN, 0, 0) \
HW_FIELD(Vc_Size_Cfg1, Ds_Vc_Size,                 HW_UNKNOWN, 0, 0) \
HW_REG(Vc_Base_Cfg0,                 HW_UNPLACED, 0, 1) \
HW_FIELD(Vc_Base_Cfg0, Hs_Vc_Base,                 HW_UNKNOWN, 0, 0) \
HW_REG(Vc_Base_Cfg1,                 HW_UNPLACED, 0, 1) \
HW_FIELD(Vc_Base_Cfg1, Gs_Vc_Base,                 HW_UNKNOWN, 0, 0) \
HW_FIELD(Vc_Base_Cfg1, Ds_Vc_Base,                 HW_UNKNOWN, 0, 0) \
HW_REG(Vgs_Pm_Range,                 HW_UNPLACED, 0, 1) \
HW_FIELD(Vgs_Pm_Range, Vcs_Idx_Ele_Range,          HW_UNKNOWN, 0, 0) \
HW_REG(Fs_Pm_Cfg,                    HW_UNPLACED, 0, 1) \
HW_FIELD(Fs_Pm_Cfg, Th_Pm_Size,                    HW_UNKNOWN, 0, 0) \
HW_REG(Ps_Ctrl,                      HW_UNPLACED, 0, 1) \
HW_FIELD(Ps_Ctrl, And_V_Mask,                      HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Ctrl, Rd_Mode,                         HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Ctrl, Fp_Mode,                         HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Ctrl, Denorm_En,                       HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Ctrl, Thread_Mode,                     HW_UNKNOWN, 0, 0) \
HW_REG(Ps_Out_Fmt,                   HW_UNPLACED, 0, 1) \
HW_FIELD(Ps_Out_Fmt, O0_Data_Fmt,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Fmt, O1_Data_Fmt,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Fmt, O2_Data_Fmt,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Fmt, O3_Data_Fmt,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Fmt, O4_Data_Fmt,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Fmt, O5_Data_Fmt,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Fmt, O6_Data_Fmt,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Fmt, O7_Data_Fmt,                  HW_UNKNOWN, 0, 0) \
HW_REG(Ps_Out_Mapping,               HW_UNPLACED, 0, 1) \
HW_FIELD(Ps_Out_Mapping, O0_En,                    HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O0_Addr,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O1_En,                    HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O1_Addr,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O2_En,                    HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O2_Addr,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O3_En,                    HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O3_Addr,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O4_En,                    HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O4_Addr,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O5_En,                    HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O5_Addr,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O6_En,                    HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O6_Addr,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O7_En,                    HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Out_Mapping, O7_Addr,                  HW_UNKNOWN, 0, 0) \
HW_REG(Ps_Doutbuf_Cfg,               HW_UNPLACED, 0, 1) \
HW_FIELD(Ps_Doutbuf_Cfg, Clr_Size,                 HW_UNKNOWN, 0, 0) \
HW_FIELD(Ps_Doutbuf_Cfg, Zl3_Size,                 HW_UNKNOWN, 0, 0) \
HW_REG(Spout_Cfg,                    HW_UNPLACED, 0, 1) \
HW_FIELD(Spout_Cfg, Reg_Uint,                      0xFFFFFFFF, 0, 0) \
HW_REG(Pos_Read_Loc,                 HW_UNPLACED, 0, 1) \
HW_FIELD(Pos_Read_Loc, Reg_Uint,                   0xFFFFFFFF, 0, 0) \
HW_REG(Attr_Read_Loc0,               HW_UNPLACED, 0, 1) \
HW_FIELD(Attr_Read_Loc0, Reg_Uint,                 0xFFFFFFFF, 0, 0) \
HW_REG(Attr_Read_Loc1,               HW_UNPLACED, 0, 1) \
HW_FIELD(Attr_Read_Loc1, Reg_Uint,                 0xFFFFFFFF, 0, 0) \
HW_REG(Pos_Read_Id,                  HW_UNPLACED, 0, 1) \
HW_FIELD(Pos_Read_Id, Reg_Uint,                    0xFFFFFFFF, 0, 0) \
HW_REG(Attr_Read_Id,                 HW_UNPLACED, 0, 1) \
HW_FIELD(Attr_Read_Id, Reg_Uint,                   0xFFFFFFFF, 0, 0) \
HW_REG(Attr_Def_Value,               HW_UNPLACED, 0, 1) \
HW_FIELD(Attr_Def_Value, Reg_Uint,                 0xFFFFFFFF, 0, 0) \
HW_REG(Pos_Def_Value,                HW_UNPLACED, 0, 1) \
HW_FIELD(Pos_Def_Value, Reg_Uint,                  0xFFFFFFFF, 0, 0) \
HW_REG(SPOUT_Idx_Ch,                 HW_UNPLACED, 0, 1) \
HW_FIELD(SPOUT_Idx_Ch, Reg_Uint,                   0xFFFFFFFF, 0, 0) \
HW_REG(Tu_Tssharp_Ctrl,              HW_UNPLACED, 0, 1) \
HW_FIELD(Tu_Tssharp_Ctrl, Base_Address_3d,         0xFFFFFFFF, 0, 0) \
HW_REG(Zv_Depth,                     HW_UNPLACED, 0, 1) \
HW_FIELD(Zv_Depth, Z_Msaa_Opt_En,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Zv_Depth, S_Msaa_Opt_En,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Zv_Depth, L2cachable,                     HW_UNKNOWN, 0, 0) \
HW_REG(Ffc_Global_Range_Config,      HW_UNPLACED, 0, 1) \
HW_FIELD(Ffc_Global_Range_Config, Global_Offset,   HW_UNKNOWN, 0, 0) \
HW_FIELD(Ffc_Global_Range_Config, Global_Size,     HW_UNKNOWN, 0, 0) \
HW_REG(Ffc_Config,                   HW_UNPLACED, 0, 1) \
HW_FIELD(Ffc_Config, Ffc_Ack_Delay,                HW_UNKNOWN, 0, 0) \
HW_FIELD(Ffc_Config, En_Decompressed_Data_Reorder, HW_UNKNOWN, 0, 0) \
HW_FIELD(Ffc_Config, Slot_Swz_Enable,              HW_UNKNOWN, 0, 0) \
HW_REG(Dzs_Ctrl,                     HW_UNPLACED, 0, 1) \
HW_FIELD(Dzs_Ctrl, Fc_St_Wr_Mask,                  HW_UNKNOWN, 0, 0) \
HW_FIELD(Dzs_Ctrl, S_Read_En,                      HW_UNKNOWN, 0, 0) \
HW_REG(Iu_Crf_Baseaddr,              HW_UNPLACED, 0, 1) \
HW_FIELD(Iu_Crf_Baseaddr, Attr1_Crf_Addr,          HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Crf_Baseaddr, Attr2_Crf_Addr,          HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Crf_Baseaddr, Attr3_Crf_Addr,          HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Crf_Baseaddr, Attr4_Crf_Addr,          HW_UNKNOWN, 0, 0) \
HW_REG(Iu_Pxpy_Lowhigh,              HW_UNPLACED, 0, 1) \
HW_FIELD(Iu_Pxpy_Lowhigh, Attr0_Lowhigh,           HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Pxpy_Lowhigh, Attr1_Lowhigh,           HW_UNKNOWN, 0, 0) \
HW_REG(Iu_Pxpy_Crf_Baseaddr,         HW_UNPLACED, 0, 1) \
HW_FIELD(Iu_Pxpy_Crf_Baseaddr, Attr0_Pxpy_Crf_Addr, HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Pxpy_Crf_Baseaddr, Attr1_Pxpy_Crf_Addr, HW_UNKNOWN, 0, 0) \
HW_REG(Iu_Output_Format,             HW_UNPLACED, 0, 1) \
HW_FIELD(Iu_Output_Format, Attr0_Fmt,              HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Output_Format, Attr1_Fmt,              HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Output_Format, Attr2_Fmt,              HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Output_Format, Attr3_Fmt,              HW_UNKNOWN, 0, 0) \
HW_FIELD(Iu_Output_Format, Attr4_Fmt,              HW_UNKNOWN, 0, 0) \
HW_REG(Proc_Sec,                     HW_UNPLACED, 0, 1) \
HW_FIELD(Proc_Sec, Reg_Uint,                       0xFFFFFFFF, 0, 0) \
HW_REG(Mxu_Ila_Reg,                  HW_UNPLACED, 0, 1) \
HW_FIELD(Mxu_Ila_Reg, Reg_Uint,                    0xFFFFFFFF, 0, 0) \
HW_REG(Gpcpfe_Scheduler_Ctrl,        HW_UNPLACED, 0, 1) \
HW_FIELD(Gpcpfe_Scheduler_Ctrl, Scheduler_Mode,    HW_UNKNOWN, 0, 0) \
HW_REG(Gpcpfe_Reserved,              HW_UNPLACED, 0, 6) \
HW_FIELD(Gpcpfe_Reserved, Reserved,                0xFFFFFFFF, 0, 0) \
HW_REG(Sto_Cnt_Cfg,                  HW_UNPLACED, 0, 1) \
HW_FIELD(Sto_Cnt_Cfg, Reg_Uint,                    0xFFFFFFFF, 0, 0) \
HW_REG(Reserved_Dw_0,                HW_UNPLACED, 0, 1) \
HW_FIELD(Reserved_Dw_0, Reg_Uint,                  0xFFFFFFFF, 0, 0)
// clang-format on

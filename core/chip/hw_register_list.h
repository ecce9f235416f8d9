// Every register of the chip the driver writes, once: its block, its offset
// in the block and, for registers that repeat per slot, render target or
// viewport, the distance between two copies; then the fields the replay
// tool's scripts may write by name, each with its mask (before shifting)
// and shift.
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
//   mask 0xFFFFFFFF with the field name Reg_Uint is a whole-register row,
//   which matches any field name. The pre-shift scales the script's value
//   before it is placed.
//
// Blocks: 0 command stream processor, 3 execution units and the geometry
// stages, 4 primitive set-up, 6 fixed-function back end (render targets,
// depth, rasteriser), 7 interpolation unit, 8 unordered-access unit, 9 pixel
// shader, 10 texture unit of the geometry stages, 11 L2 cache, 20 texture
// unit of the pixel stage, 22 pixel-stage EU front end.
#pragma once

// clang-format off
#define HW_REGISTER_LIST(HW_REG, HW_FIELD) \
/* Command stream processor. */ \
HW_REG(Csp_0x25,                     0, 0x025, 1) \
HW_REG(Csp_Frame_End,                0, 0x026, 1)   /* frame-end mark of the counter dumps */ \
HW_REG(Csp_0x33,                     0, 0x033, 1) \
HW_REG(Ia_Batch_Cfg,                 0, 0x037, 1) \
HW_REG(Csp_Misc_Control,             0, 0x039, 1) \
HW_FIELD(Csp_Misc_Control, Provokemode,            0x1,        9, 0) \
HW_FIELD(Csp_Misc_Control, Gs_On,                  0x1,        1, 0) \
HW_FIELD(Csp_Misc_Control, Flat_Quad,              0x1,       11, 0) \
HW_REG(Csp_Ring_Switch,              0, 0x1FF, 1)   /* switch to the high-priority ring */ \
/* Execution units and the geometry stages. */ \
HW_REG(Eu_Glb_Cfg0,                  3, 0x000, 1)   /* first window base, pixel constant base */ \
HW_REG(Eu_Glb_Cfg1,                  3, 0x001, 1)   /* second window base, constant size */ \
HW_REG(Eu_Fe_Glb,                    3, 0x002, 1) \
HW_FIELD(Eu_Fe_Glb, Ogl_En,                        0x1,       11, 0) \
HW_REG(Mv_Cfg,                       3, 0x003, 1) \
HW_REG(Eu_0x04,                      3, 0x004, 1)   /* with 0x05-0x07: fixed-function state the blit keeps */ \
HW_REG(Eu_0x06,                      3, 0x006, 1) \
HW_REG(Eu_0x08,                      3, 0x008, 1) \
HW_REG(Eu_0x09,                      3, 0x009, 1) \
HW_REG(Eu_0x0A,                      3, 0x00A, 1) \
HW_REG(Eu_0x0B,                      3, 0x00B, 1) \
HW_REG(Eu_0x0F,                      3, 0x00F, 1) \
HW_REG(Eu_0x11,                      3, 0x011, 1) \
HW_REG(Eu_0x13,                      3, 0x013, 1) \
HW_REG(Cs_Local_Size,                3, 0x01D, 1)   /* compute work-group size */ \
HW_REG(Eu_0x21,                      3, 0x021, 1) \
HW_REG(Eu_0x30,                      3, 0x030, 1) \
HW_REG(Eu_Uav_Window,                3, 0x052, 1)   /* per stage (vertex, hull, domain, geometry): base, size */ \
HW_REG(Vs_Shader_Addr,               3, 0x056, 1)   /* two registers: low and high address */ \
HW_REG(Vs_Shader_Cfg,                3, 0x058, 1) \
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
HW_REG(Tasfe_Ctrl_Misc,              4, 0x001, 1) \
HW_FIELD(Tasfe_Ctrl_Misc, Tile_Size,               0xF,        9, 0) \
HW_REG(Pre_Setup_Ctrl,               4, 0x002, 1) \
HW_FIELD(Pre_Setup_Ctrl, Edge_Flag_En,             0x1,       10, 0) \
HW_FIELD(Pre_Setup_Ctrl, Skip_Frustum_Rej,         0x1,       25, 0) \
HW_REG(Viewport_Precision,           4, 0x003, 1)   /* two viewports per register, 16 bits each */ \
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
HW_REG(Rast_Ctrl,                    6, 0x048, 1) \
HW_FIELD(Rast_Ctrl, Msaa_Mask,                     0xFFFF,    13, 0) \
HW_FIELD(Rast_Ctrl, Msaa_En,                       0x3,       10, 0) \
HW_FIELD(Rast_Ctrl, Eub_En,                        0x1,        9, 0) \
HW_FIELD(Rast_Ctrl, Check_Board,                   0xF,        1, 0) \
HW_REG(Ff_0x49,                      6, 0x049, 1) \
HW_REG(Zs_Req_Ctrl,                  6, 0x04A, 1) \
HW_FIELD(Zs_Req_Ctrl, D_Alloc_En,                  0x1,       28, 0) \
HW_REG(Ff_0x4B,                      6, 0x04B, 1) \
HW_REG(Depth_Min,                    6, 0x050, 1)   /* per viewport */ \
HW_REG(Depth_Max,                    6, 0x060, 1)   /* per viewport */ \
HW_REG(Ff_0xB0,                      6, 0x0B0, 1) \
HW_REG(Fill_Color,                   6, 0x0B3, 1) \
HW_REG(Clear_Value,                  6, 0x0C8, 1)   /* four words */ \
HW_REG(Ff_0xCC,                      6, 0x0CC, 1) \
/* Interpolation unit. */ \
HW_REG(Iu_Ctrl,                      7, 0x000, 1) \
HW_FIELD(Iu_Ctrl, Post_Depth_Coverage_En,          0x1,       31, 0) \
HW_REG(Iu_Ctrl_Ex,                   7, 0x001, 1) \
HW_FIELD(Iu_Ctrl_Ex, Eu_Blending_En,               0x1,        0, 0) \
HW_FIELD(Iu_Ctrl_Ex, Y_Invert_En,                  0x1,        1, 0) \
HW_FIELD(Iu_Ctrl_Ex, Api_Version,                  0x7,        9, 0) \
HW_FIELD(Iu_Ctrl_Ex, Pixel_Center_Integer_En,      0x1,       12, 0) \
HW_FIELD(Iu_Ctrl_Ex, Fragcoord_Invert_En,          0x1,       13, 0) \
HW_REG(Iu_0x03,                      7, 0x003, 1) \
HW_REG(Iu_Intp_Mode,                 7, 0x00D, 1) \
HW_REG(Iu_0x14,                      7, 0x014, 1) \
HW_REG(Iu_0x2A,                      7, 0x02A, 1) \
HW_REG(Depth_Const,                  7, 0x02C, 1)   /* per viewport */ \
/* Unordered-access unit. */ \
HW_REG(Uav_Window_Base0,             8, 0x000, 1) \
HW_REG(Uav_Window_Base1,             8, 0x001, 1) \
/* Pixel shader. */ \
HW_REG(Ps_0x01,                      9, 0x001, 1) \
HW_REG(Ps_0x02,                      9, 0x002, 1) \
HW_REG(Ps_Output_Buffer,             9, 0x003, 1) \
HW_REG(Ps_Output_Format,             9, 0x008, 1) \
HW_REG(Ps_Uav_Window,                9, 0x015, 1) \
HW_REG(Ps_Shader_Addr,               9, 0x016, 1)   /* two registers: low and high address */ \
HW_REG(Ps_Shader_Cfg,                9, 0x018, 1) \
HW_REG(Ps_Cb_Range,                  9, 0x019, 1) \
HW_REG(Ps_Constants,                 9, 0x500, 1)   /* forty words */ \
/* Texture unit of the geometry stages. */ \
HW_REG(Tu_0x00,                     10, 0x000, 1) \
HW_REG(Tu_Cache_Mode,               10, 0x001, 1) \
HW_REG(Tu_Control_Fe,               10, 0x010, 1) \
HW_REG(Tu_Si_Ctl,                   10, 0x011, 1) \
HW_REG(Tu_Window,                   10, 0x012, 1)   /* windows A and B of the vertex, hull, domain, geometry stages */ \
HW_REG(Vertex_Buffer,               10, 0x020, 1)   /* four words */ \
HW_REG(Tu_0xA2,                     10, 0x0A2, 1) \
/* L2 cache. */ \
HW_REG(L2_Performance,              11, 0x004, 1) \
/* Texture unit of the pixel stage; descriptors repeat per slot. */ \
HW_REG(Tu_Control_Be,               20, 0x0E0, 1) \
HW_REG(Tu_Ps_Window,                20, 0x0E1, 1)   /* windows A (textures) and B (samplers) */ \
HW_REG(Tu_T_Sharp_Reg0_PS,          20, 0x100, 6)   /* six words per texture descriptor */ \
HW_REG(Tu_S_Sharp_Reg0_PS,          20, 0x13C, 6)   /* four words per sampler, six apart */ \
/* Pixel-stage EU front end. */ \
HW_REG(Ps_Fe_0x00,                  22, 0x000, 1) \
HW_REG(Ps_Fe_0x06,                  22, 0x006, 1)
// clang-format on

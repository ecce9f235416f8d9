// The compatibility set's entries of glUseProgram, glGetUniformLocation and
// the uniform writes: the core entries inside the compatibility frame. The
// writes draw pending vertices themselves, after their checks and only when
// a value changes; glUseProgram draws them before the program changes. The
// program-addressed writes (glProgramUniform*) run the bodies of this set
// (uniform_entries_core.h): a name without a program, and name 0 without a
// program the glUniform* writes would address, are GL_INVALID_OPERATION.
#pragma once

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/api/compat/shader_query_entries_compat.h"
#include "gl/api/core/uniform_entries_core.h"

COMPAT_FRAMED_ENTRY(glUseProgram, glUseProgram_compat, glUseProgram_core, true);
COMPAT_FRAMED_ENTRY(glUniform1f, glUniform1f_compat, glUniform1f_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1f, glProgramUniform1f_compat, glProgramUniform1f_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform1i, glUniform1i_compat, glUniform1i_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1i, glProgramUniform1i_compat, glProgramUniform1i_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform1fv, glUniform1fv_compat, glUniform1fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1fv, glProgramUniform1fv_compat, glProgramUniform1fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform1iv, glUniform1iv_compat, glUniform1iv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1iv, glProgramUniform1iv_compat, glProgramUniform1iv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform1uiEXT, glUniform1ui_compat, glUniform1ui_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1ui, glProgramUniform1ui_compat, glProgramUniform1ui_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform1uivEXT, glUniform1uiv_compat, glUniform1uiv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1uiv, glProgramUniform1uiv_compat, glProgramUniform1uiv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform1d, glUniform1d_compat, glUniform1d_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1d, glProgramUniform1d_compat, glProgramUniform1d_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform1dv, glUniform1dv_compat, glUniform1dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1dv, glProgramUniform1dv_compat, glProgramUniform1dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform2f, glUniform2f_compat, glUniform2f_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2f, glProgramUniform2f_compat, glProgramUniform2f_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform2i, glUniform2i_compat, glUniform2i_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2i, glProgramUniform2i_compat, glProgramUniform2i_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform2fv, glUniform2fv_compat, glUniform2fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2fv, glProgramUniform2fv_compat, glProgramUniform2fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform2iv, glUniform2iv_compat, glUniform2iv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2iv, glProgramUniform2iv_compat, glProgramUniform2iv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform2uiEXT, glUniform2ui_compat, glUniform2ui_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2ui, glProgramUniform2ui_compat, glProgramUniform2ui_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform2uivEXT, glUniform2uiv_compat, glUniform2uiv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2uiv, glProgramUniform2uiv_compat, glProgramUniform2uiv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform2d, glUniform2d_compat, glUniform2d_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2d, glProgramUniform2d_compat, glProgramUniform2d_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform2dv, glUniform2dv_compat, glUniform2dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2dv, glProgramUniform2dv_compat, glProgramUniform2dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform3f, glUniform3f_compat, glUniform3f_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3f, glProgramUniform3f_compat, glProgramUniform3f_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform3i, glUniform3i_compat, glUniform3i_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3i, glProgramUniform3i_compat, glProgramUniform3i_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform3fv, glUniform3fv_compat, glUniform3fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3fv, glProgramUniform3fv_compat, glProgramUniform3fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform3iv, glUniform3iv_compat, glUniform3iv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3iv, glProgramUniform3iv_compat, glProgramUniform3iv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform3uiEXT, glUniform3ui_compat, glUniform3ui_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3ui, glProgramUniform3ui_compat, glProgramUniform3ui_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform3uivEXT, glUniform3uiv_compat, glUniform3uiv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3uiv, glProgramUniform3uiv_compat, glProgramUniform3uiv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform3d, glUniform3d_compat, glUniform3d_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3d, glProgramUniform3d_compat, glProgramUniform3d_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform3dv, glUniform3dv_compat, glUniform3dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3dv, glProgramUniform3dv_compat, glProgramUniform3dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform4f, glUniform4f_compat, glUniform4f_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4f, glProgramUniform4f_compat, glProgramUniform4f_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform4i, glUniform4i_compat, glUniform4i_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4i, glProgramUniform4i_compat, glProgramUniform4i_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform4fv, glUniform4fv_compat, glUniform4fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4fv, glProgramUniform4fv_compat, glProgramUniform4fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform4iv, glUniform4iv_compat, glUniform4iv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4iv, glProgramUniform4iv_compat, glProgramUniform4iv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform4uiEXT, glUniform4ui_compat, glUniform4ui_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4ui, glProgramUniform4ui_compat, glProgramUniform4ui_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform4uivEXT, glUniform4uiv_compat, glUniform4uiv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4uiv, glProgramUniform4uiv_compat, glProgramUniform4uiv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform4d, glUniform4d_compat, glUniform4d_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4d, glProgramUniform4d_compat, glProgramUniform4d_compatset, false);
COMPAT_FRAMED_ENTRY(glUniform4dv, glUniform4dv_compat, glUniform4dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4dv, glProgramUniform4dv_compat, glProgramUniform4dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix2fv, glUniformMatrix2fv_compat, glUniformMatrix2fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix2fv, glProgramUniformMatrix2fv_compat, glProgramUniformMatrix2fv_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glUniformMatrix2dv, glUniformMatrix2dv_compat, glUniformMatrix2dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix2dv, glProgramUniformMatrix2dv_compat, glProgramUniformMatrix2dv_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glUniformMatrix3fv, glUniformMatrix3fv_compat, glUniformMatrix3fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix3fv, glProgramUniformMatrix3fv_compat, glProgramUniformMatrix3fv_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glUniformMatrix3dv, glUniformMatrix3dv_compat, glUniformMatrix3dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix3dv, glProgramUniformMatrix3dv_compat, glProgramUniformMatrix3dv_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glUniformMatrix4fv, glUniformMatrix4fv_compat, glUniformMatrix4fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix4fv, glProgramUniformMatrix4fv_compat, glProgramUniformMatrix4fv_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glUniformMatrix4dv, glUniformMatrix4dv_compat, glUniformMatrix4dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix4dv, glProgramUniformMatrix4dv_compat, glProgramUniformMatrix4dv_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glUniformMatrix2x3fv, glUniformMatrix2x3fv_compat, glUniformMatrix2x3fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix2x3fv, glProgramUniformMatrix2x3fv_compat,
                    glProgramUniformMatrix2x3fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix2x3dv, glUniformMatrix2x3dv_compat, glUniformMatrix2x3dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix2x3dv, glProgramUniformMatrix2x3dv_compat,
                    glProgramUniformMatrix2x3dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix2x4fv, glUniformMatrix2x4fv_compat, glUniformMatrix2x4fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix2x4fv, glProgramUniformMatrix2x4fv_compat,
                    glProgramUniformMatrix2x4fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix2x4dv, glUniformMatrix2x4dv_compat, glUniformMatrix2x4dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix2x4dv, glProgramUniformMatrix2x4dv_compat,
                    glProgramUniformMatrix2x4dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix3x2fv, glUniformMatrix3x2fv_compat, glUniformMatrix3x2fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix3x2fv, glProgramUniformMatrix3x2fv_compat,
                    glProgramUniformMatrix3x2fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix3x2dv, glUniformMatrix3x2dv_compat, glUniformMatrix3x2dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix3x2dv, glProgramUniformMatrix3x2dv_compat,
                    glProgramUniformMatrix3x2dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix3x4fv, glUniformMatrix3x4fv_compat, glUniformMatrix3x4fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix3x4fv, glProgramUniformMatrix3x4fv_compat,
                    glProgramUniformMatrix3x4fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix3x4dv, glUniformMatrix3x4dv_compat, glUniformMatrix3x4dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix3x4dv, glProgramUniformMatrix3x4dv_compat,
                    glProgramUniformMatrix3x4dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix4x2fv, glUniformMatrix4x2fv_compat, glUniformMatrix4x2fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix4x2fv, glProgramUniformMatrix4x2fv_compat,
                    glProgramUniformMatrix4x2fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix4x2dv, glUniformMatrix4x2dv_compat, glUniformMatrix4x2dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix4x2dv, glProgramUniformMatrix4x2dv_compat,
                    glProgramUniformMatrix4x2dv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix4x3fv, glUniformMatrix4x3fv_compat, glUniformMatrix4x3fv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix4x3fv, glProgramUniformMatrix4x3fv_compat,
                    glProgramUniformMatrix4x3fv_compatset, false);
COMPAT_FRAMED_ENTRY(glUniformMatrix4x3dv, glUniformMatrix4x3dv_compat, glUniformMatrix4x3dv_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniformMatrix4x3dv, glProgramUniformMatrix4x3dv_compat,
                    glProgramUniformMatrix4x3dv_compatset, false);

// The 64-bit integer writes.
COMPAT_FRAMED_ENTRY(glUniform1i64ARB, glUniform1i64ARB_compat, glUniform1i64ARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform2i64ARB, glUniform2i64ARB_compat, glUniform2i64ARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform3i64ARB, glUniform3i64ARB_compat, glUniform3i64ARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform4i64ARB, glUniform4i64ARB_compat, glUniform4i64ARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform1i64vARB, glUniform1i64vARB_compat, glUniform1i64vARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform2i64vARB, glUniform2i64vARB_compat, glUniform2i64vARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform3i64vARB, glUniform3i64vARB_compat, glUniform3i64vARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform4i64vARB, glUniform4i64vARB_compat, glUniform4i64vARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform1ui64ARB, glUniform1ui64ARB_compat, glUniform1ui64ARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform2ui64ARB, glUniform2ui64ARB_compat, glUniform2ui64ARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform3ui64ARB, glUniform3ui64ARB_compat, glUniform3ui64ARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform4ui64ARB, glUniform4ui64ARB_compat, glUniform4ui64ARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform1ui64vARB, glUniform1ui64vARB_compat, glUniform1ui64vARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform2ui64vARB, glUniform2ui64vARB_compat, glUniform2ui64vARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform3ui64vARB, glUniform3ui64vARB_compat, glUniform3ui64vARB_core, false);
COMPAT_FRAMED_ENTRY(glUniform4ui64vARB, glUniform4ui64vARB_compat, glUniform4ui64vARB_core, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1i64ARB, glProgramUniform1i64ARB_compat, glProgramUniform1i64ARB_compatset, false);
COMPAT_FRAMED_ENTRY(glProgramUniform2i64ARB, glProgramUniform2i64ARB_compat, glProgramUniform2i64ARB_compatset, false);
COMPAT_FRAMED_ENTRY(glProgramUniform3i64ARB, glProgramUniform3i64ARB_compat, glProgramUniform3i64ARB_compatset, false);
COMPAT_FRAMED_ENTRY(glProgramUniform4i64ARB, glProgramUniform4i64ARB_compat, glProgramUniform4i64ARB_compatset, false);
COMPAT_FRAMED_ENTRY(glProgramUniform1i64vARB, glProgramUniform1i64vARB_compat, glProgramUniform1i64vARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform2i64vARB, glProgramUniform2i64vARB_compat, glProgramUniform2i64vARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform3i64vARB, glProgramUniform3i64vARB_compat, glProgramUniform3i64vARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform4i64vARB, glProgramUniform4i64vARB_compat, glProgramUniform4i64vARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform1ui64ARB, glProgramUniform1ui64ARB_compat, glProgramUniform1ui64ARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform2ui64ARB, glProgramUniform2ui64ARB_compat, glProgramUniform2ui64ARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform3ui64ARB, glProgramUniform3ui64ARB_compat, glProgramUniform3ui64ARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform4ui64ARB, glProgramUniform4ui64ARB_compat, glProgramUniform4ui64ARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform1ui64vARB, glProgramUniform1ui64vARB_compat, glProgramUniform1ui64vARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform2ui64vARB, glProgramUniform2ui64vARB_compat, glProgramUniform2ui64vARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform3ui64vARB, glProgramUniform3ui64vARB_compat, glProgramUniform3ui64vARB_compatset,
                    false);
COMPAT_FRAMED_ENTRY(glProgramUniform4ui64vARB, glProgramUniform4ui64vARB_compat, glProgramUniform4ui64vARB_compatset,
                    false);

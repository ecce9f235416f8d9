// The five API templates slot by slot: the kind of every slot as the GL
// command coverage of each set defines it, what each kind of entry does when
// called, the compile template's completion and the stand-ins still waiting
// for their entries.
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/dri/glapi_binding.h"
#include "gl/dri/ctx_process_init.h"

namespace {

struct Range {
    int first, last;
};

// GL ES 1.x: the 196 commands the set carries (190 own entries, the four
// matrix-palette commands that do nothing and the two draws that forward).
constexpr int kEs1Commands[] = {
    glslot::glColor4f,
    glslot::glColor4ub,
    glslot::glNormal3f,
    glslot::glCullFace,
    glslot::glFogf,
    glslot::glFogfv,
    glslot::glFrontFace,
    glslot::glHint,
    glslot::glLightf,
    glslot::glLightfv,
    glslot::glLightModelf,
    glslot::glLightModelfv,
    glslot::glLineWidth,
    glslot::glMaterialf,
    glslot::glMaterialfv,
    glslot::glPointSize,
    glslot::glScissor,
    glslot::glShadeModel,
    glslot::glTexParameterf,
    glslot::glTexParameterfv,
    glslot::glTexParameteri,
    glslot::glTexParameteriv,
    glslot::glTexImage2D,
    glslot::glTexEnvf,
    glslot::glTexEnvfv,
    glslot::glTexEnvi,
    glslot::glTexEnviv,
    glslot::glTexGenf,
    glslot::glTexGenfv,
    glslot::glTexGeni,
    glslot::glTexGeniv,
    glslot::glClear,
    glslot::glClearColor,
    glslot::glClearStencil,
    glslot::glStencilMask,
    glslot::glColorMask,
    glslot::glDepthMask,
    glslot::glDisable,
    glslot::glEnable,
    glslot::glFinish,
    glslot::glFlush,
    glslot::glAlphaFunc,
    glslot::glBlendFunc,
    glslot::glLogicOp,
    glslot::glStencilFunc,
    glslot::glStencilOp,
    glslot::glDepthFunc,
    glslot::glPixelStorei,
    glslot::glReadPixels,
    glslot::glGetBooleanv,
    glslot::glGetError,
    glslot::glGetFloatv,
    glslot::glGetIntegerv,
    glslot::glGetLightfv,
    glslot::glGetMaterialfv,
    glslot::glGetString,
    glslot::glGetTexEnvfv,
    glslot::glGetTexEnviv,
    glslot::glGetTexGenfv,
    glslot::glGetTexGeniv,
    glslot::glGetTexImage,
    glslot::glGetTexParameterfv,
    glslot::glGetTexParameteriv,
    glslot::glGetTexLevelParameterfv,
    glslot::glGetTexLevelParameteriv,
    glslot::glIsEnabled,
    glslot::glLoadIdentity,
    glslot::glLoadMatrixf,
    glslot::glMatrixMode,
    glslot::glMultMatrixf,
    glslot::glPopMatrix,
    glslot::glPushMatrix,
    glslot::glRotatef,
    glslot::glScalef,
    glslot::glTranslatef,
    glslot::glViewport,
    glslot::glBindTexture,
    glslot::glColorPointer,
    glslot::glDisableClientState,
    glslot::glDrawArrays,
    glslot::glDrawElements,
    glslot::glEnableClientState,
    glslot::glNormalPointer,
    glslot::glPolygonOffsetEXT,
    glslot::glTexCoordPointerEXT,
    glslot::glVertexPointer,
    glslot::glCopyTexImage2D,
    glslot::glCopyTexSubImage2D,
    glslot::glDeleteTextures,
    glslot::glGenTextures,
    glslot::glGetPointerv,
    glslot::glIsTexture,
    glslot::glTexSubImage2D,
    glslot::glActiveTexture,
    glslot::glClientActiveTexture,
    glslot::glMultiTexCoord4f,
    glslot::glSampleCoverage,
    glslot::glCompressedTexImage2D,
    glslot::glCompressedTexSubImage2D,
    glslot::glGetCompressedTexImage,
    glslot::glPointParameterf,
    glslot::glPointParameterfv,
    glslot::glBindBuffer,
    glslot::glDeleteBuffers,
    glslot::glGenBuffers,
    glslot::glIsBuffer,
    glslot::glBufferData,
    glslot::glBufferSubData,
    glslot::glGetBufferSubData,
    glslot::glGetBufferParameteriv,
    glslot::glIsRenderbuffer,
    glslot::glBindRenderbuffer,
    glslot::glDeleteRenderbuffers,
    glslot::glGenRenderbuffers,
    glslot::glRenderbufferStorage,
    glslot::glGetRenderbufferParameteriv,
    glslot::glIsFramebuffer,
    glslot::glBindFramebuffer,
    glslot::glDeleteFramebuffers,
    glslot::glGenFramebuffers,
    glslot::glCheckFramebufferStatus,
    glslot::glFramebufferTexture1D,
    glslot::glFramebufferTexture2D,
    glslot::glFramebufferTexture3D,
    glslot::glFramebufferRenderbuffer,
    glslot::glGetFramebufferAttachmentParameteriv,
    glslot::glGenerateMipmap,
    glslot::glBlitFramebuffer,
    glslot::glRenderbufferStorageMultisample,
    glslot::glDepthRangef,
    glslot::glClearDepthf,
    glslot::glPlayerCommandNew,
    glslot::glEGLImageTargetTexture2D,
    glslot::glEGLImageTargetRenderbufferStorage,
    glslot::glPlayerCommand,
    glslot::glDiscardFramebuffer,
    glslot::glQueryMatrixx,
    glslot::glPointSizePointer,
    glslot::glDrawTexs,
    glslot::glDrawTexi,
    glslot::glDrawTexx,
    glslot::glDrawTexsv,
    glslot::glDrawTexiv,
    glslot::glDrawTexxv,
    glslot::glDrawTexf,
    glslot::glDrawTexfv,
    glslot::glTexGenx,
    glslot::glTexGenxv,
    glslot::glGetTexGenxv,
    glslot::glAlphaFuncx,
    glslot::glClearColorx,
    glslot::glClearDepthx,
    glslot::glClipPlanex,
    glslot::glColor4x,
    glslot::glDepthRangex,
    glslot::glFogx,
    glslot::glFogxv,
    glslot::glFrustumx,
    glslot::glGetClipPlanex,
    glslot::glGetFixedv,
    glslot::glGetLightxv,
    glslot::glGetMaterialxv,
    glslot::glGetTexEnvxv,
    glslot::glGetTexParameterxv,
    glslot::glLightModelx,
    glslot::glLightModelxv,
    glslot::glLightx,
    glslot::glLightxv,
    glslot::glLineWidthx,
    glslot::glLoadMatrixx,
    glslot::glMaterialx,
    glslot::glMaterialxv,
    glslot::glMultMatrixx,
    glslot::glMultiTexCoord4x,
    glslot::glNormal3x,
    glslot::glOrthox,
    glslot::glPointParameterx,
    glslot::glPointParameterxv,
    glslot::glPointSizex,
    glslot::glPolygonOffsetx,
    glslot::glRotatex,
    glslot::glSampleCoveragex,
    glslot::glScalex,
    glslot::glTexEnvx,
    glslot::glTexEnvxv,
    glslot::glTexParameterx,
    glslot::glTexParameterxv,
    glslot::glTranslatex,
    glslot::glClipPlanef,
    glslot::glFrustumf,
    glslot::glGetClipPlanef,
    glslot::glOrthof,
    glslot::glCurrentPaletteMatrixARB,
    glslot::glLoadPaletteFromModelViewMatrix,
    glslot::glMatrixIndexPointerARB,
    glslot::glWeightPointerARB,
};
// GL ES 2.0-3.2: the 407 slots of the set's own entries (1081 fetches the
// context and does nothing).
constexpr int kEs2Commands[] = {
    glslot::glCullFace,
    glslot::glFrontFace,
    glslot::glHint,
    glslot::glLineWidth,
    glslot::glScissor,
    glslot::glTexParameterf,
    glslot::glTexParameterfv,
    glslot::glTexParameteri,
    glslot::glTexParameteriv,
    glslot::glTexImage2D,
    glslot::glDrawBuffer,
    glslot::glClear,
    glslot::glClearColor,
    glslot::glClearStencil,
    glslot::glStencilMask,
    glslot::glColorMask,
    glslot::glDepthMask,
    glslot::glDisable,
    glslot::glEnable,
    glslot::glFinish,
    glslot::glFlush,
    glslot::glBlendFunc,
    glslot::glStencilFunc,
    glslot::glStencilOp,
    glslot::glDepthFunc,
    glslot::glPixelStorei,
    glslot::glReadBuffer,
    glslot::glReadPixels,
    glslot::glGetBooleanv,
    glslot::glGetError,
    glslot::glGetFloatv,
    glslot::glGetIntegerv,
    glslot::glGetString,
    glslot::glGetTexImage,
    glslot::glGetTexParameterfv,
    glslot::glGetTexParameteriv,
    glslot::glGetTexLevelParameterfv,
    glslot::glGetTexLevelParameteriv,
    glslot::glIsEnabled,
    glslot::glViewport,
    glslot::glBindTexture,
    glslot::glDrawArrays,
    glslot::glDrawElements,
    glslot::glPolygonOffsetEXT,
    glslot::glCopyTexImage2D,
    glslot::glCopyTexSubImage2D,
    glslot::glDeleteTextures,
    glslot::glGenTextures,
    glslot::glGetPointerv,
    glslot::glIsTexture,
    glslot::glTexSubImage2D,
    glslot::glBlendColor,
    glslot::glBlendEquation,
    glslot::glDrawRangeElements,
    glslot::glTexImage3D,
    glslot::glTexSubImage3D,
    glslot::glCopyTexSubImage3D,
    glslot::glActiveTexture,
    glslot::glSampleCoverage,
    glslot::glCompressedTexImage3D,
    glslot::glCompressedTexImage2D,
    glslot::glCompressedTexSubImage3D,
    glslot::glCompressedTexSubImage2D,
    glslot::glGetCompressedTexImage,
    glslot::glBlendFuncSeparate,
    glslot::glMultiDrawArrays,
    glslot::glMultiDrawElements,
    glslot::glGenQueries,
    glslot::glDeleteQueries,
    glslot::glIsQuery,
    glslot::glBeginQuery,
    glslot::glEndQuery,
    glslot::glGetQueryiv,
    glslot::glGetQueryObjectiv,
    glslot::glGetQueryObjectuiv,
    glslot::glBindBuffer,
    glslot::glDeleteBuffers,
    glslot::glGenBuffers,
    glslot::glIsBuffer,
    glslot::glBufferData,
    glslot::glBufferSubData,
    glslot::glGetBufferSubData,
    glslot::glMapBuffer,
    glslot::glUnmapBuffer,
    glslot::glGetBufferParameteriv,
    glslot::glGetBufferPointerv,
    glslot::glBlendEquationSeparate,
    glslot::glDrawBuffers,
    glslot::glStencilOpSeparate,
    glslot::glStencilFuncSeparateATI,
    glslot::glStencilMaskSeparate,
    glslot::glAttachShader,
    glslot::glBindAttribLocation,
    glslot::glCompileShader,
    glslot::glCreateProgram,
    glslot::glCreateShader,
    glslot::glDeleteProgram,
    glslot::glDeleteShader,
    glslot::glDetachShader,
    glslot::glDisableVertexAttribArray,
    glslot::glEnableVertexAttribArray,
    glslot::glGetActiveAttrib,
    glslot::glGetActiveUniform,
    glslot::glGetAttachedShaders,
    glslot::glGetAttribLocation,
    glslot::glGetProgramiv,
    glslot::glGetProgramInfoLog,
    glslot::glGetShaderiv,
    glslot::glGetShaderInfoLog,
    glslot::glGetShaderSource,
    glslot::glGetUniformLocation,
    glslot::glGetUniformfv,
    glslot::glGetUniformiv,
    glslot::glGetVertexAttribfvNV,
    glslot::glGetVertexAttribivNV,
    glslot::glGetVertexAttribPointerv,
    glslot::glIsProgram,
    glslot::glIsShader,
    glslot::glLinkProgram,
    glslot::glShaderSource,
    glslot::glUseProgram,
    glslot::glUniform1f,
    glslot::glUniform2f,
    glslot::glUniform3f,
    glslot::glUniform4f,
    glslot::glUniform1i,
    glslot::glUniform2i,
    glslot::glUniform3i,
    glslot::glUniform4i,
    glslot::glUniform1fv,
    glslot::glUniform2fv,
    glslot::glUniform3fv,
    glslot::glUniform4fv,
    glslot::glUniform1iv,
    glslot::glUniform2iv,
    glslot::glUniform3iv,
    glslot::glUniform4iv,
    glslot::glUniformMatrix2fv,
    glslot::glUniformMatrix3fv,
    glslot::glUniformMatrix4fv,
    glslot::glValidateProgram,
    glslot::glVertexAttrib1f,
    glslot::glVertexAttrib1fv,
    glslot::glVertexAttrib2f,
    glslot::glVertexAttrib2fv,
    glslot::glVertexAttrib3f,
    glslot::glVertexAttrib3fv,
    glslot::glVertexAttrib4fNV,
    glslot::glVertexAttrib4fv,
    glslot::glVertexAttribPointerNV,
    glslot::glUniformMatrix2x3fv,
    glslot::glUniformMatrix2x4fv,
    glslot::glUniformMatrix3x2fv,
    glslot::glUniformMatrix3x4fv,
    glslot::glUniformMatrix4x2fv,
    glslot::glUniformMatrix4x3fv,
    glslot::glColorMaski,
    glslot::glGetBooleani_v,
    glslot::glGetIntegeri_v,
    glslot::glEnablei,
    glslot::glDisablei,
    glslot::glIsEnabledi,
    glslot::glBeginTransformFeedback,
    glslot::glEndTransformFeedback,
    glslot::glBindBufferRange,
    glslot::glBindBufferBase,
    glslot::glTransformFeedbackVaryings,
    glslot::glGetTransformFeedbackVarying,
    glslot::glVertexAttribI4iEXT,
    glslot::glVertexAttribI4uiEXT,
    glslot::glVertexAttribI4ivEXT,
    glslot::glVertexAttribI4uivEXT,
    glslot::glVertexAttribIPointerEXT,
    glslot::glGetVertexAttribIivEXT,
    glslot::glGetVertexAttribIuivEXT,
    glslot::glGetUniformuivEXT,
    glslot::glGetFragDataLocationEXT,
    glslot::glUniform1uiEXT,
    glslot::glUniform2uiEXT,
    glslot::glUniform3uiEXT,
    glslot::glUniform4uiEXT,
    glslot::glUniform1uivEXT,
    glslot::glUniform2uivEXT,
    glslot::glUniform3uivEXT,
    glslot::glUniform4uivEXT,
    glslot::glTexParameterIivEXT,
    glslot::glTexParameterIuivEXT,
    glslot::glGetTexParameterIivEXT,
    glslot::glGetTexParameterIuivEXT,
    glslot::glClearBufferiv,
    glslot::glClearBufferuiv,
    glslot::glClearBufferfv,
    glslot::glClearBufferfi,
    glslot::glGetStringi,
    glslot::glIsRenderbuffer,
    glslot::glBindRenderbuffer,
    glslot::glDeleteRenderbuffers,
    glslot::glGenRenderbuffers,
    glslot::glRenderbufferStorage,
    glslot::glGetRenderbufferParameteriv,
    glslot::glIsFramebuffer,
    glslot::glBindFramebuffer,
    glslot::glDeleteFramebuffers,
    glslot::glGenFramebuffers,
    glslot::glCheckFramebufferStatus,
    glslot::glFramebufferTexture2D,
    glslot::glFramebufferTexture3D,
    glslot::glFramebufferRenderbuffer,
    glslot::glGetFramebufferAttachmentParameteriv,
    glslot::glGenerateMipmap,
    glslot::glBlitFramebuffer,
    glslot::glRenderbufferStorageMultisample,
    glslot::glFramebufferTextureLayer,
    glslot::glMapBufferRange,
    glslot::glFlushMappedBufferRange,
    glslot::glBindVertexArray,
    glslot::glDeleteVertexArrays,
    glslot::glGenVertexArrays,
    glslot::glIsVertexArray,
    glslot::glDrawArraysInstancedARB,
    glslot::glDrawElementsInstancedARB,
    glslot::glTexBufferARB,
    glslot::glCopyBufferSubData,
    glslot::glGetUniformIndices,
    glslot::glGetActiveUniformsiv,
    glslot::glGetUniformBlockIndex,
    glslot::glGetActiveUniformBlockiv,
    glslot::glGetActiveUniformBlockName,
    glslot::glUniformBlockBinding,
    glslot::glDrawElementsBaseVertex,
    glslot::glDrawRangeElementsBaseVertex,
    glslot::glDrawElementsInstancedBaseVertex,
    glslot::glMultiDrawElementsBaseVertex,
    glslot::glFenceSync,
    glslot::glIsSync,
    glslot::glDeleteSync,
    glslot::glClientWaitSync,
    glslot::glWaitSync,
    glslot::glGetInteger64v,
    glslot::glGetSynciv,
    glslot::glGetInteger64i_v,
    glslot::glGetBufferParameteri64v,
    glslot::glFramebufferTexture,
    glslot::glGetMultisamplefv,
    glslot::glSampleMaski,
    glslot::glGenSamplers,
    glslot::glDeleteSamplers,
    glslot::glIsSampler,
    glslot::glBindSampler,
    glslot::glSamplerParameteri,
    glslot::glSamplerParameteriv,
    glslot::glSamplerParameterf,
    glslot::glSamplerParameterfv,
    glslot::glSamplerParameterIiv,
    glslot::glSamplerParameterIuiv,
    glslot::glGetSamplerParameteriv,
    glslot::glGetSamplerParameterIiv,
    glslot::glGetSamplerParameterfv,
    glslot::glGetSamplerParameterIuiv,
    glslot::glQueryCounter,
    glslot::glGetQueryObjecti64v,
    glslot::glGetQueryObjectui64v,
    glslot::glVertexAttribDivisorARB,
    glslot::glMinSampleShadingARB,
    glslot::glBlendEquationiARB,
    glslot::glBlendEquationSeparateiARB,
    glslot::glBlendFunciARB,
    glslot::glBlendFuncSeparateiARB,
    glslot::glDrawArraysIndirect,
    glslot::glDrawElementsIndirect,
    glslot::glPatchParameteri,
    glslot::glBindTransformFeedback,
    glslot::glDeleteTransformFeedbacks,
    glslot::glGenTransformFeedbacks,
    glslot::glIsTransformFeedback,
    glslot::glPauseTransformFeedback,
    glslot::glResumeTransformFeedback,
    glslot::glDrawTransformFeedback,
    glslot::glReleaseShaderCompiler,
    glslot::glShaderBinary,
    glslot::glGetShaderPrecisionFormat,
    glslot::glDepthRangef,
    glslot::glClearDepthf,
    glslot::glGetProgramBinary,
    glslot::glProgramBinary,
    glslot::glProgramParameteri,
    glslot::glUseProgramStages,
    glslot::glActiveShaderProgram,
    glslot::glCreateShaderProgramv,
    glslot::glBindProgramPipeline,
    glslot::glDeleteProgramPipelines,
    glslot::glGenProgramPipelines,
    glslot::glIsProgramPipeline,
    glslot::glGetProgramPipelineiv,
    glslot::glProgramUniform1i,
    glslot::glProgramUniform1iv,
    glslot::glProgramUniform1f,
    glslot::glProgramUniform1fv,
    glslot::glProgramUniform1ui,
    glslot::glProgramUniform1uiv,
    glslot::glProgramUniform2i,
    glslot::glProgramUniform2iv,
    glslot::glProgramUniform2f,
    glslot::glProgramUniform2fv,
    glslot::glProgramUniform2ui,
    glslot::glProgramUniform2uiv,
    glslot::glProgramUniform3i,
    glslot::glProgramUniform3iv,
    glslot::glProgramUniform3f,
    glslot::glProgramUniform3fv,
    glslot::glProgramUniform3ui,
    glslot::glProgramUniform3uiv,
    glslot::glProgramUniform4i,
    glslot::glProgramUniform4iv,
    glslot::glProgramUniform4f,
    glslot::glProgramUniform4fv,
    glslot::glProgramUniform4ui,
    glslot::glProgramUniform4uiv,
    glslot::glProgramUniformMatrix2fv,
    glslot::glProgramUniformMatrix3fv,
    glslot::glProgramUniformMatrix4fv,
    glslot::glProgramUniformMatrix2x3fv,
    glslot::glProgramUniformMatrix3x2fv,
    glslot::glProgramUniformMatrix2x4fv,
    glslot::glProgramUniformMatrix4x2fv,
    glslot::glProgramUniformMatrix3x4fv,
    glslot::glProgramUniformMatrix4x3fv,
    glslot::glValidateProgramPipeline,
    glslot::glGetProgramPipelineInfoLog,
    glslot::glGetInternalformativ,
    glslot::glBindImageTexture,
    glslot::glMemoryBarrier,
    glslot::glTexStorage2D,
    glslot::glTexStorage3D,
    glslot::glDispatchCompute,
    glslot::glDispatchComputeIndirect,
    glslot::glCopyImageSubData,
    glslot::glFramebufferParameteri,
    glslot::glGetFramebufferParameteriv,
    glslot::glInvalidateFramebuffer,
    glslot::glInvalidateSubFramebuffer,
    glslot::glGetProgramInterfaceiv,
    glslot::glGetProgramResourceIndex,
    glslot::glGetProgramResourceName,
    glslot::glGetProgramResourceiv,
    glslot::glGetProgramResourceLocation,
    glslot::glTexBufferRange,
    glslot::glTexStorage2DMultisample,
    glslot::glTexStorage3DMultisample,
    glslot::glBindVertexBuffer,
    glslot::glVertexAttribFormat,
    glslot::glVertexAttribIFormat,
    glslot::glVertexAttribBinding,
    glslot::glVertexBindingDivisor,
    glslot::glDebugMessageControlARB,
    glslot::glDebugMessageInsertARB,
    glslot::glDebugMessageCallbackARB,
    glslot::glGetDebugMessageLogARB,
    glslot::glPushDebugGroup,
    glslot::glPopDebugGroup,
    glslot::glObjectLabel,
    glslot::glGetObjectLabel,
    glslot::glObjectPtrLabel,
    glslot::glGetObjectPtrLabel,
    glslot::glMemoryBarrierByRegion,
    glslot::glGetGraphicsResetStatusARB,
    glslot::glGetnUniformfvARB,
    glslot::glGetnUniformivARB,
    glslot::glReadnPixelsARB,
    1081,
    glslot::glPolygonOffsetClampEXT,
    glslot::glPlayerCommandNew,
    glslot::glEGLImageTargetTexture2D,
    glslot::glEGLImageTargetRenderbufferStorage,
    glslot::glGetIntegerIndexedvEXT,
    glslot::glGetBooleanIndexedvEXT,
    glslot::glPlayerCommand,
    glslot::glGenPerfCounters,
    glslot::glDeletePerfCounters,
    glslot::glBeginPerfCounter,
    glslot::glEndPerfCounter,
    glslot::glGetPerfCounter,
    glslot::glGetShaderBinary,
    glslot::glDiscardFramebuffer,
    glslot::glPrimitiveBoundingBox,
    glslot::glFramebufferTexture2DMultisample,
    glslot::glLabelObject,
    // GL_EXT_buffer_storage
    glslot::glBufferStorage,
    // The GL ES forms of desktop functionality: base instances,
    // second-source colours, viewport arrays, texture views.
    glslot::glDrawArraysInstancedBaseInstance,
    glslot::glDrawElementsInstancedBaseInstance,
    glslot::glDrawElementsInstancedBaseVertexBaseInstance,
    glslot::glBindFragDataLocationEXT,
    glslot::glBindFragDataLocationIndexed,
    glslot::glGetFragDataIndex,
    glslot::glGetProgramResourceLocationIndex,
    glslot::glViewportArrayv,
    glslot::glViewportIndexedf,
    glslot::glViewportIndexedfv,
    glslot::glScissorArrayv,
    glslot::glScissorIndexed,
    glslot::glScissorIndexedv,
    glslot::glGetFloati_v,
    glslot::glDepthRangeArrayfvOES,
    glslot::glDepthRangeIndexedfOES,
    glslot::glTextureView,
    glslot::glMaxShaderCompilerThreadsKHR,
    // GL_EXT_clear_texture's commands, which the dispatch library knows
    // by the desktop names' offsets.
    glslot::glClearTexImage,
    glslot::glClearTexSubImage,
    glslot::glFramebufferFetchBarrierEXT,
};
// Core profile: the legacy commands that record GL_INVALID_OPERATION.
constexpr Range kCoreInvalid[] = {
    {0, 4},
    {6, 151},
    {153, 156},
    {159, 167},
    {169, 172},
    {175, 175},
    {177, 177},
    {184, 195},
    {197, 201},
    {204, 204},
    {213, 213},
    {218, 240},
    {246, 248},
    {251, 253},
    {255, 255},
    {257, 257},
    {264, 274},
    {276, 280},
    {289, 304},
    {306, 306},
    {308, 309},
    {312, 318},
    {320, 321},
    {331, 331},
    {334, 335},
    {339, 370},
    {375, 411},
    {421, 425},
    {432, 464},
    {1066, 1068},
    // GL_EXT_direct_state_access, but for the three commands with a result
    // that refuse in entries of their own (glCheckNamedFramebufferStatusEXT,
    // the two maps).
    {1336, 1432},
    {1434, 1468},
    {1470, 1504},
    {1506, 1527},
};
// Core profile: entries that do nothing.
constexpr Range kCoreNoEffect[] = {
    {1113, 1113}, {1117, 1123}, {1125, 1182}, {1184, 1196}, {1199, 1201}, {1204, 1208}, {1211, 1241},
    {1243, 1244}, {1249, 1251}, {1253, 1253}, {1255, 1264}, {1267, 1270}, {1273, 1285}, {1287, 1287},
};
// Compatibility profile: entries that do nothing.
constexpr Range kCompatNoEffect[] = {
    {1113, 1113}, {1117, 1123}, {1125, 1182}, {1184, 1196}, {1199, 1199}, {1204, 1208}, {1211, 1241},
    {1243, 1244}, {1249, 1251}, {1253, 1253}, {1255, 1264}, {1267, 1270}, {1273, 1285}, {1287, 1287},
};
// Both desktop sets: the forwarders (to the EGL image target with the
// context, to the NV_vdpau_interop implementations); the core set's to its
// indexed queries (the compatibility set answers those slots itself, with
// the texture-unit state of GL_EXT_direct_state_access).
constexpr Range kDesktopForward[] = {{1112, 1112}, {1288, 1297}};
constexpr Range kCoreForward[] = {{1114, 1115}};
// Compile template: commands executed at once once the template is complete.
constexpr Range kCompileExecute[] = {
    {0, 1},
    {4, 5},
    {194, 196},
    {216, 217},
    {249, 250},
    {256, 256},
    {258, 287},
    {308, 309},
    {312, 314},
    {317, 318},
    {320, 322},
    {327, 330},
    {334, 335},
    {343, 345},
    {356, 359},
    {361, 366},
    {375, 375},
    {419, 419},
    {425, 425},
    {448, 448},
    {465, 467},
    {470, 483},
    {489, 518},
    {539, 539},
    {576, 576},
    {584, 585},
    {588, 588},
    {591, 594},
    {618, 623},
    {634, 635},
    {640, 666},
    {669, 677},
    {684, 685},
    {687, 687},
    {689, 693},
    {696, 696},
    {699, 702},
    {710, 713},
    {715, 716},
    {780, 785},
    {787, 788},
    {792, 794},
    {801, 801},
    {804, 804},
    {807, 807},
    {812, 817},
    {869, 869},
    {878, 879},
    {888, 889},
    {893, 894},
    {896, 899},
    {908, 909},
    {918, 923},
    {935, 938},
    {942, 942},
    {944, 944},
    {948, 953},
    {958, 960},
    {972, 975},
    {991, 993},
    {997, 997},
    {1023, 1030},
    {1042, 1044},
    {1048, 1051},
    {1053, 1074},
    {1077, 1077},
    {1102, 1106},
    {1108, 1109},
    {1114, 1115},
    // The commands that make, fill or map objects, and the assembly
    // programs' names.
    {698, 698},
    {868, 868},
    {925, 927},
    {963, 964},
    {968, 971},
    {977, 977},
    {979, 980},
    {990, 990},
    {995, 996},
    {999, 1005},
    {1021, 1021},
    {1032, 1033},
    {1052, 1052},
    {1085, 1086},
    {1288, 1297},
    {1314, 1317},  // the 64-bit integer uniform queries
    // The GL_EXT_direct_state_access commands a list does not keep: client
    // state, queries, buffers, framebuffers, renderbuffers and vertex arrays.
    {1351, 1352},
    {1365, 1369},
    {1374, 1374},
    {1385, 1389},
    {1402, 1406},
    {1410, 1412},
    {1419, 1419},
    {1426, 1426},
    {1431, 1438},
    {1441, 1442},
    {1445, 1455},
    {1461, 1474},
    {1477, 1527},
    {1528, 1528},  // the compiler-thread bound, a hint
    {1529, 1529},  // the framebuffer-fetch barrier, which orders nothing here
};
// Compile template: compile functions that record nothing.
constexpr Range kCompileNoEffect[] = {
    {900, 901},   {943, 943},   {1076, 1076}, {1079, 1081}, {1083, 1084}, {1087, 1100}, {1111, 1113},
    {1117, 1123}, {1125, 1182}, {1184, 1201}, {1204, 1208}, {1211, 1241}, {1243, 1244}, {1249, 1251},
    {1253, 1253}, {1255, 1264}, {1267, 1270}, {1273, 1285}, {1287, 1287},
};
// Compile template: the instanced draws, refused while a list is compiled.
constexpr Range kCompileInvalid[] = {
    {667, 668},
    {681, 681},
    {890, 892},
    {1334, 1335},
};
// The GL ES viewport array's single-precision depth ranges, which the
// desktop sets refuse.
constexpr Range kDesktopInvalid[] = {{1334, 1335}};

// The constants: slot, core answer, compatibility answer, compile answer (as
// 64-bit patterns of the result type); -2 where the set has its own entry.
struct ConstantRow {
    int slot;
    int64_t core, compat, compile;
};
constexpr int64_t kOwn = -2;
constexpr ConstantRow kConstants[] = {
    {1101, kOwn, kOwn, 0},                       // glIsProgramARB
    {1116, 0, 0, 0},                             // glPlayerCommand
    {1124, 0, 0, 0},                             // glQueryMatrixx
    {1183, 0, 0, 0},                             // glGenFragmentShadersATI
    {1202, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},  // glGetNumOfCounters: -1
    {1203, 0, 0, 0},                             // glGetCounterInfo: 64-bit zero
    {1209, 0, 0, 0},                             // glNewObjectBuffer
    {1210, 0, 0, 0},                             // glIsObjectBuffer
    {1242, 0, 0, 0},                             // glGenSymbols
    {1245, 0, 0, 0},                             // glBindLightParameter
    {1246, 0, 0, 0},                             // glBindMaterialParameter
    {1247, 0, 0, 0},                             // glBindTexGenParameter
    {1248, 0, 0, 0},                             // glBindParameter
    {1252, 0, 0, 0},                             // glGenVertexShaders
    {1254, 0, 0, 0},                             // glIsVariantEnabled
    {1265, 0, 0, 0},                             // glBufferRegionEnabled
    {1266, 0, 0, 0},                             // glNewBufferRegion
    {1271, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},  // glGetUniformBufferSize: -1
    {1272, 0, 0, 0},                             // glGetUniformOffset: 64-bit zero
    {1286, 0xFFFFFFFF, 0, 0xFFFFFFFF},           // glBindTextureUnitParameter
};

template <size_t N>
void fill(uint8_t* kinds, const Range (&ranges)[N], uint8_t kind) {
    for (const Range& r : ranges)
        for (int slot = r.first; slot <= r.last; ++slot) kinds[slot] = kind;
}

// The kinds of every template, written from the sets' command coverage.
struct ExpectedKinds {
    uint8_t kinds[kTemplateCount][kDispatchSlotCount];

    ExpectedKinds() {
        uint8_t* es1 = kinds[kTemplateEs1];
        uint8_t* es2 = kinds[kTemplateEs2];
        uint8_t* core = kinds[kTemplateCore];
        uint8_t* compat = kinds[kTemplateCompat];
        uint8_t* compile = kinds[kTemplateCompile];
        memset(es1, kSlotEsUnsupported, kDispatchSlotCount);
        memset(es2, kSlotEsUnsupported, kDispatchSlotCount);
        memset(core, kSlotOwnEntry, kDispatchSlotCount);
        memset(compat, kSlotOwnEntry, kDispatchSlotCount);
        memset(compile, kSlotOwnEntry, kDispatchSlotCount);
        for (int slot : kEs1Commands) es1[slot] = kSlotOwnEntry;
        for (int slot = 1273; slot <= 1276; ++slot) es1[slot] = kSlotNoEffect;
        es1[glslot::glDrawArrays] = es1[glslot::glDrawElements] = kSlotForward;
        for (int slot : kEs2Commands) es2[slot] = kSlotOwnEntry;
        fill(core, kCoreInvalid, kSlotInvalidOperation);
        fill(core, kCoreNoEffect, kSlotNoEffect);
        fill(compat, kCompatNoEffect, kSlotNoEffect);
        fill(core, kDesktopInvalid, kSlotInvalidOperation);
        fill(compat, kDesktopInvalid, kSlotInvalidOperation);
        fill(core, kCoreForward, kSlotForward);
        for (uint8_t* set : {core, compat}) {
            fill(set, kDesktopForward, kSlotForward);
            for (const ConstantRow& c : kConstants)
                if (c.core != kOwn) set[c.slot] = kSlotConstant;
        }
        fill(compile, kCompileExecute, kSlotCompileNoop);
        fill(compile, kCompileNoEffect, kSlotNoEffect);
        fill(compile, kCompileInvalid, kSlotInvalidOperation);
        for (const ConstantRow& c : kConstants) compile[c.slot] = kSlotConstant;
        compile[glslot::glDrawTransformFeedback] = kSlotForward;
    }
};

const char* const kTemplateNames[kTemplateCount] = {"GL ES 1.x", "GL ES 2.0-3.2", "core", "compatibility", "compile"};
const DispatchTable* const kTemplates[kTemplateCount] = {&dispatchTemplateEs1, &dispatchTemplateEs2,
                                                         &dispatchTemplateCore, &dispatchTemplateCompat,
                                                         &dispatchTemplateCompile};

// Calls an entry with the slot's exact signature and zero arguments and
// returns its result as the 64-bit pattern of the result type (0 for none).
template <typename Signature>
struct ZeroCall;
template <typename Result, typename... Args>
struct ZeroCall<Result(Args...)> {
    static uint64_t call(DispatchEntry entry) {
        auto fn = reinterpret_cast<Result (*)(Args...)>(entry);
        if constexpr (std::is_void_v<Result>) {
            fn(Args()...);
            return 0;
        } else {
            const Result result = fn(Args()...);
            uint64_t bits = 0;
            memcpy(&bits, &result, sizeof result);
            return bits;
        }
    }
};

uint64_t callWithZeros(int slot, DispatchEntry entry) {
    static const auto callers = [] {
        std::vector<uint64_t (*)(DispatchEntry)> c(kDispatchSlotCount);
#define X(slot, name) c[slot] = &ZeroCall<glsig::name>::call;
        GL_DISPATCH_SLOT_LIST(X)
#undef X
        return c;
    }();
    return callers[size_t(slot)](entry);
}

std::map<int, std::string> slotNames() {
    std::map<int, std::string> names;
#define X(slot, name) names[slot] = #name;
    GL_DISPATCH_SLOT_LIST(X)
#undef X
    return names;
}

TEST(DispatchTemplates, EverySlotHoldsTheKindItsSetGivesIt) {
    static const ExpectedKinds expected;
    const std::map<int, std::string> names = slotNames();
    for (int t = 0; t < kTemplateCount; ++t) {
        std::vector<std::string> wrong;
        for (int slot = 0; slot < kDispatchSlotCount; ++slot) {
            const int kind = dispatchTemplateSlotKinds[t][slot] & ~kSlotStandIn;
            if (kind != expected.kinds[t][slot])
                wrong.push_back(std::to_string(slot) + " " + names.at(slot) + ": " + std::to_string(kind) + ", not " +
                                std::to_string(expected.kinds[t][slot]));
        }
        EXPECT_TRUE(wrong.empty()) << kTemplateNames[t] << ": " << ::testing::PrintToString(wrong);
    }
}

TEST(DispatchTemplates, SlotsPerKind) {
    // own, ES unsupported, invalid operation, no effect, constant, forward,
    // compile no-op. The compatibility set answers glGetIntegerIndexedvEXT
    // and glGetBooleanIndexedvEXT itself (the dispatch library hands
    // glGetIntegeri_v and glGetBooleani_v to those two slots); the core set
    // forwards them to its indexed queries.
    const int expected[kTemplateCount][7] = {
        {190, 1334, 0, 4, 0, 2, 0},     // GL ES 1.x
        {409, 1121, 0, 0, 0, 0, 0},     // GL ES 2.0-3.2
        {778, 0, 568, 152, 19, 13, 0},  // core
        {1348, 0, 2, 150, 19, 11, 0},   // compatibility
        {864, 0, 8, 179, 20, 1, 458},   // compile
    };
    for (int t = 0; t < kTemplateCount; ++t) {
        int counts[7] = {};
        for (int slot = 0; slot < kDispatchSlotCount; ++slot) {
            const int kind = dispatchTemplateSlotKinds[t][slot] & ~kSlotStandIn;
            ASSERT_GE(kind, 1);
            ASSERT_LE(kind, 7);
            ++counts[kind - 1];
        }
        for (int k = 0; k < 7; ++k) EXPECT_EQ(counts[k], expected[t][k]) << kTemplateNames[t] << " kind " << k + 1;
    }
}

// The headers and the shared entries: ES slots without a command hold their
// set's unsupported entry, the compile template's open slots its shared
// no-op, and no slot of any template is empty.
TEST(DispatchTemplates, SharedEntriesAndHeaders) {
    EXPECT_EQ(dispatchTemplateEs1.header, 0x66u);
    EXPECT_EQ(dispatchTemplateEs2.header, 0x66u);
    EXPECT_EQ(dispatchTemplateCore.header, 0x150u);
    EXPECT_EQ(dispatchTemplateCompat.header, 0x150u);
    EXPECT_EQ(dispatchTemplateCompile.header, 0x150u);
    const DispatchEntry es[2] = {reinterpret_cast<DispatchEntry>(&unsupportedEntry_es1),
                                 reinterpret_cast<DispatchEntry>(&unsupportedEntry_es2)};
    for (int t = 0; t < kTemplateCount; ++t) {
        for (int slot = 0; slot < kDispatchSlotCount; ++slot) {
            const DispatchEntry entry = kTemplates[t]->slots[slot];
            ASSERT_NE(entry, nullptr) << kTemplateNames[t] << " slot " << slot;
            if (dispatchTemplateSlotKinds[t][slot] == kSlotEsUnsupported) {
                EXPECT_EQ(entry, es[t]) << slot;
            }
        }
    }
    // Until the template is complete, the execute-at-once commands with a
    // result answer 0 while a list is compiled.
    for (int slot : {glslot::glMapNamedBuffer, glslot::glMapNamedBufferRange, glslot::glUnmapNamedBuffer,
                     glslot::glCheckNamedFramebufferStatus}) {
        if (dispatchTemplateCompile.slots[slot] == reinterpret_cast<DispatchEntry>(&noopSaveEntry)) {
            EXPECT_EQ(callWithZeros(slot, dispatchTemplateCompile.slots[slot]), 0u) << slot;
        }
    }
}

// Completing the compile template fills exactly the execute-at-once slots
// with the compatibility entries, and the generated list is the set's.
TEST(DispatchTemplates, CompletionFillsTheExecuteSlotsOnly) {
    ctxProcessInitOnce();
    std::set<int> execute;
    for (const Range& r : kCompileExecute)
        for (int slot = r.first; slot <= r.last; ++slot) execute.insert(slot);
    EXPECT_EQ(std::set<int>(std::begin(kCompileExecuteSlots), std::end(kCompileExecuteSlots)), execute);
    for (int slot = 0; slot < kDispatchSlotCount; ++slot) {
        if (execute.count(slot)) {
            EXPECT_EQ(dispatchTemplateCompile.slots[slot], dispatchTemplateCompat.slots[slot]) << slot;
        } else if (dispatchTemplateSlotKinds[kTemplateCompile][slot] == kSlotCompileNoop) {
            EXPECT_EQ(dispatchTemplateCompile.slots[slot], reinterpret_cast<DispatchEntry>(&noopSaveEntry)) << slot;
        }
    }
}

// Entries that answer with a constant, per set; stand-ins answer zero and
// every entry that needs no context says nothing on standard error.
TEST(DispatchTemplates, ConstantsAndStandInsAnswerQuietly) {
    const int sets[3] = {kTemplateCore, kTemplateCompat, kTemplateCompile};
    for (const ConstantRow& c : kConstants) {
        const int64_t answers[3] = {c.core, c.compat, c.compile};
        for (int i = 0; i < 3; ++i) {
            if (answers[i] == kOwn) continue;
            EXPECT_EQ(callWithZeros(c.slot, kTemplates[sets[i]]->slots[c.slot]), uint64_t(answers[i]))
                << kTemplateNames[sets[i]] << " slot " << c.slot;
        }
    }
    ::testing::internal::CaptureStderr();
    for (int t = 0; t < kTemplateCount; ++t)
        for (int slot = 0; slot < kDispatchSlotCount; ++slot)
            if (dispatchTemplateSlotKinds[t][slot] & kSlotStandIn) {
                EXPECT_EQ(callWithZeros(slot, kTemplates[t]->slots[slot]), 0u) << kTemplateNames[t] << " " << slot;
            }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The ES unsupported entries write the whole text and return what the write
// returned; the invalid-operation entries record GL_INVALID_OPERATION in the
// current context without looking at the argument checks, and keep an
// earlier error.
TEST(DispatchTemplates, UnsupportedAndInvalidOperationEntries) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(unsupportedEntry_es1(), 76);
    EXPECT_EQ(unsupportedEntry_es2(), 76);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "unsupported function called (unsupported extension or deprecated function?)\n"
              "unsupported function called (unsupported extension or deprecated function?)\n");

    glapiLoad();
    ASSERT_TRUE(glapiComplete());
    auto* context = static_cast<GLContext*>(calloc(1, sizeof(GLContext)));
    ASSERT_NE(context, nullptr);
    glapiFunctions().setContext(context);
    for (int t : {kTemplateCore, kTemplateCompile}) {
        for (int slot = 0; slot < kDispatchSlotCount; ++slot) {
            if (dispatchTemplateSlotKinds[t][slot] != kSlotInvalidOperation) continue;
            context->pendingError = 0;
            callWithZeros(slot, kTemplates[t]->slots[slot]);
            EXPECT_EQ(context->pendingError, kGLInvalidOperation) << kTemplateNames[t] << " " << slot;
            context->pendingError = kGLInvalidEnum;
            callWithZeros(slot, kTemplates[t]->slots[slot]);
            EXPECT_EQ(context->pendingError, kGLInvalidEnum) << "the first error stays";
        }
    }
    glapiFunctions().setContext(nullptr);
    free(context);
}

// A command the compatibility set shares with the core profile has an entry
// there as soon as the core set has one: a stand-in would answer glGenBuffers
// with no names and leave glBindBuffer without effect. The core set's entries
// of glGenLists and glAreTexturesResident only refuse a removed command.
TEST(DispatchTemplates, CompatibilitySetCarriesEveryCoreEntry) {
    const std::set<int> removedFromCore = {glslot::glGenLists, glslot::glAreTexturesResident};
    const std::map<int, std::string> names = slotNames();
    std::vector<std::string> missing;
    for (int slot = 0; slot < kDispatchSlotCount; ++slot) {
        const bool coreWritten = dispatchTemplateSlotKinds[kTemplateCore][slot] == kSlotOwnEntry;
        const bool compatStandIn = dispatchTemplateSlotKinds[kTemplateCompat][slot] & kSlotStandIn;
        if (coreWritten && compatStandIn && !removedFromCore.count(slot)) missing.push_back(names.at(slot));
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// The display-list template's decision for the late commands: recorded
// (its own save function), executed at once while a list is compiled, or
// ignored (recording nothing), as the display-list Parts give them.
TEST(DispatchTemplates, LateCommandsAreRecordedExecutedOrIgnored) {
    ctxProcessInitOnce();
    const std::map<int, std::string> names = slotNames();
    const std::set<int> execute(std::begin(kCompileExecuteSlots), std::end(kCompileExecuteSlots));
    const uint8_t* kinds = dispatchTemplateSlotKinds[kTemplateCompile];
    const int recorded[] = {
        glslot::glPolygonOffsetClampEXT,
        glslot::glBeginQuery,
        glslot::glEndQuery,
        glslot::glDrawBuffers,
        glslot::glUseProgram,
        glslot::glColorMaski,
        glslot::glEnablei,
        glslot::glDisablei,
        glslot::glBeginTransformFeedback,
        glslot::glEndTransformFeedback,
        glslot::glClampColorARB,
        glslot::glBeginConditionalRender,
        glslot::glEndConditionalRender,
        glslot::glTexParameterIivEXT,
        glslot::glTexParameterIuivEXT,
        glslot::glClearBufferiv,
        glslot::glClearBufferuiv,
        glslot::glClearBufferfv,
        glslot::glClearBufferfi,
        glslot::glUniformBlockBinding,
        glslot::glProvokingVertexEXT,
        glslot::glDeleteSync,
        glslot::glWaitSync,
        glslot::glTexImage2DMultisample,
        glslot::glTexImage3DMultisample,
        glslot::glSampleMaski,
        glslot::glBindSampler,
        glslot::glSamplerParameteri,
        glslot::glSamplerParameteriv,
        glslot::glSamplerParameterf,
        glslot::glSamplerParameterfv,
        glslot::glSamplerParameterIiv,
        glslot::glSamplerParameterIuiv,
        glslot::glQueryCounter,
        glslot::glVertexAttribP1uiv,
        glslot::glVertexAttribP2uiv,
        glslot::glVertexAttribP3uiv,
        glslot::glVertexAttribP4uiv,
        glslot::glVertexP2uiv,
        glslot::glVertexP3uiv,
        glslot::glVertexP4uiv,
        glslot::glTexCoordP1uiv,
        glslot::glTexCoordP2uiv,
        glslot::glTexCoordP3uiv,
        glslot::glTexCoordP4uiv,
        glslot::glMultiTexCoordP1uiv,
        glslot::glMultiTexCoordP2uiv,
        glslot::glMultiTexCoordP3uiv,
        glslot::glMultiTexCoordP4uiv,
        glslot::glNormalP3uiv,
        glslot::glColorP3uiv,
        glslot::glColorP4uiv,
        glslot::glSecondaryColorP3uiv,
        glslot::glMinSampleShadingARB,
        glslot::glBlendEquationiARB,
        glslot::glBlendEquationSeparateiARB,
        glslot::glBlendFunciARB,
        glslot::glBlendFuncSeparateiARB,
        glslot::glUniform1dv,
        glslot::glUniform2dv,
        glslot::glUniform3dv,
        glslot::glUniform4dv,
        glslot::glUniformMatrix2dv,
        glslot::glUniformMatrix3dv,
        glslot::glUniformMatrix4dv,
        glslot::glUniformMatrix2x3dv,
        glslot::glUniformMatrix2x4dv,
        glslot::glUniformMatrix3x2dv,
        glslot::glUniformMatrix3x4dv,
        glslot::glUniformMatrix4x2dv,
        glslot::glUniformMatrix4x3dv,
        glslot::glUniformSubroutinesuiv,
        glslot::glPatchParameteri,
        glslot::glPatchParameterfv,
        glslot::glBindTransformFeedback,
        glslot::glPauseTransformFeedback,
        glslot::glResumeTransformFeedback,
        glslot::glBeginQueryIndexed,
        glslot::glEndQueryIndexed,
        glslot::glReleaseShaderCompiler,
        glslot::glShaderBinary,
        glslot::glDepthRangef,
        glslot::glClearDepthf,
        glslot::glProgramBinary,
        glslot::glProgramParameteri,
        glslot::glUseProgramStages,
        glslot::glActiveShaderProgram,
        glslot::glProgramUniform1i,
        glslot::glProgramUniform1iv,
        glslot::glProgramUniform1f,
        glslot::glProgramUniform1fv,
        glslot::glProgramUniform1d,
        glslot::glProgramUniform1dv,
        glslot::glProgramUniform1ui,
        glslot::glProgramUniform1uiv,
        glslot::glProgramUniform2i,
        glslot::glProgramUniform2iv,
        glslot::glProgramUniform2f,
        glslot::glProgramUniform2fv,
        glslot::glProgramUniform2d,
        glslot::glProgramUniform2dv,
        glslot::glProgramUniform2ui,
        glslot::glProgramUniform2uiv,
        glslot::glProgramUniform3i,
        glslot::glProgramUniform3iv,
        glslot::glProgramUniform3f,
        glslot::glProgramUniform3fv,
        glslot::glProgramUniform3d,
        glslot::glProgramUniform3dv,
        glslot::glProgramUniform3ui,
        glslot::glProgramUniform3uiv,
        glslot::glProgramUniform4i,
        glslot::glProgramUniform4iv,
        glslot::glProgramUniform4f,
        glslot::glProgramUniform4fv,
        glslot::glProgramUniform4d,
        glslot::glProgramUniform4dv,
        glslot::glProgramUniform4ui,
        glslot::glProgramUniform4uiv,
        glslot::glProgramUniformMatrix2fv,
        glslot::glProgramUniformMatrix3fv,
        glslot::glProgramUniformMatrix4fv,
        glslot::glProgramUniformMatrix2dv,
        glslot::glProgramUniformMatrix3dv,
        glslot::glProgramUniformMatrix4dv,
        glslot::glProgramUniformMatrix2x3fv,
        glslot::glProgramUniformMatrix3x2fv,
        glslot::glProgramUniformMatrix2x4fv,
        glslot::glProgramUniformMatrix4x2fv,
        glslot::glProgramUniformMatrix3x4fv,
        glslot::glProgramUniformMatrix4x3fv,
        glslot::glProgramUniformMatrix2x3dv,
        glslot::glProgramUniformMatrix3x2dv,
        glslot::glProgramUniformMatrix2x4dv,
        glslot::glProgramUniformMatrix4x2dv,
        glslot::glProgramUniformMatrix3x4dv,
        glslot::glProgramUniformMatrix4x3dv,
        glslot::glVertexAttribL1d,
        glslot::glVertexAttribL2d,
        glslot::glVertexAttribL3d,
        glslot::glVertexAttribL4d,
        glslot::glVertexAttribL1dv,
        glslot::glVertexAttribL2dv,
        glslot::glVertexAttribL3dv,
        glslot::glVertexAttribL4dv,
        glslot::glViewportArrayv,
        glslot::glViewportIndexedf,
        glslot::glViewportIndexedfv,
        glslot::glScissorArrayv,
        glslot::glScissorIndexed,
        glslot::glScissorIndexedv,
        glslot::glDepthRangeArrayv,
        glslot::glDepthRangeIndexed,
        glslot::glBindImageTexture,
        glslot::glClearBufferData,
        glslot::glClearBufferSubData,
        glslot::glDispatchCompute,
        glslot::glDispatchComputeIndirect,
        glslot::glCopyImageSubData,
        glslot::glFramebufferParameteri,
        glslot::glInvalidateTexSubImage,
        glslot::glInvalidateTexImage,
        glslot::glInvalidateBufferSubData,
        glslot::glInvalidateBufferData,
        glslot::glInvalidateFramebuffer,
        glslot::glInvalidateSubFramebuffer,
        glslot::glShaderStorageBlockBinding,
        glslot::glTextureView,
        glslot::glBindVertexBuffer,
        glslot::glVertexAttribFormat,
        glslot::glVertexAttribIFormat,
        glslot::glVertexAttribLFormat,
        glslot::glVertexAttribBinding,
        glslot::glVertexBindingDivisor,
        glslot::glPushDebugGroup,
        glslot::glPopDebugGroup,
        glslot::glObjectLabel,
        glslot::glBufferStorage,
        glslot::glClearTexImage,
        glslot::glClearTexSubImage,
        glslot::glClipControl,
        glslot::glCreateTransformFeedbacks,
        glslot::glTransformFeedbackBufferBase,
        glslot::glTransformFeedbackBufferRange,
        glslot::glCreateBuffers,
        glslot::glNamedBufferStorage,
        glslot::glCopyNamedBufferSubData,
        glslot::glClearNamedBufferData,
        glslot::glClearNamedBufferSubData,
        glslot::glCreateFramebuffers,
        glslot::glNamedFramebufferParameteri,
        glslot::glNamedFramebufferDrawBuffer,
        glslot::glNamedFramebufferDrawBuffers,
        glslot::glNamedFramebufferReadBuffer,
        glslot::glInvalidateNamedFramebufferData,
        glslot::glInvalidateNamedFramebufferSubData,
        glslot::glClearNamedFramebufferiv,
        glslot::glClearNamedFramebufferuiv,
        glslot::glClearNamedFramebufferfv,
        glslot::glClearNamedFramebufferfi,
        glslot::glCreateRenderbuffers,
        glslot::glCreateTextures,
        glslot::glCopyTextureSubImage1D,
        glslot::glCopyTextureSubImage2D,
        glslot::glCopyTextureSubImage3D,
        glslot::glTextureParameterf,
        glslot::glTextureParameterfv,
        glslot::glTextureParameteri,
        glslot::glTextureParameterIiv,
        glslot::glTextureParameterIuiv,
        glslot::glTextureParameteriv,
        glslot::glBindTextureUnit,
        glslot::glCreateVertexArrays,
        glslot::glVertexArrayElementBuffer,
        glslot::glVertexArrayVertexBuffer,
        glslot::glVertexArrayVertexBuffers,
        glslot::glVertexArrayAttribBinding,
        glslot::glVertexArrayAttribFormat,
        glslot::glVertexArrayAttribIFormat,
        glslot::glVertexArrayAttribLFormat,
        glslot::glVertexArrayBindingDivisor,
        glslot::glCreateSamplers,
        glslot::glCreateProgramPipelines,
        glslot::glCreateQueries,
        glslot::glTextureBarrier,
        glslot::glDepthBoundsEXT,
        glslot::glActiveStencilFaceEXT,
        glslot::glBindMultiTexture,
        glslot::glCompressedTextureSubImage1D,
        glslot::glCompressedTextureSubImage3D,
    };
    for (int slot : recorded) {
        EXPECT_EQ(kinds[slot], kSlotOwnEntry) << names.at(slot) << " is recorded by its own save function";
        EXPECT_FALSE(execute.count(slot)) << names.at(slot);
    }
    const int executed[] = {
        glslot::glGenQueries,
        glslot::glDeleteQueries,
        glslot::glIsQuery,
        glslot::glGetQueryiv,
        glslot::glGetQueryObjectiv,
        glslot::glGetQueryObjectuiv,
        glslot::glGetQueryObjecti64v,
        glslot::glGetQueryObjectui64v,
        glslot::glGetQueryIndexediv,
        glslot::glCreateShader,
        glslot::glShaderSource,
        glslot::glCompileShader,
        glslot::glCreateProgram,
        glslot::glAttachShader,
        glslot::glDetachShader,
        glslot::glBindAttribLocation,
        glslot::glLinkProgram,
        glslot::glValidateProgram,
        glslot::glDeleteProgram,
        glslot::glDeleteShader,
        glslot::glIsProgram,
        glslot::glIsShader,
        glslot::glGetProgramiv,
        glslot::glGetProgramInfoLog,
        glslot::glGetShaderiv,
        glslot::glGetShaderInfoLog,
        glslot::glGetShaderSource,
        glslot::glGetAttachedShaders,
        glslot::glGetActiveAttrib,
        glslot::glGetAttribLocation,
        glslot::glBindFragDataLocationEXT,
        glslot::glGetFragDataLocationEXT,
        glslot::glGetFragDataIndex,
        glslot::glGetShaderPrecisionFormat,
        glslot::glGetProgramBinary,
        glslot::glCreateShaderProgramv,
        glslot::glBindProgramPipeline,
        glslot::glGenProgramPipelines,
        glslot::glDeleteProgramPipelines,
        glslot::glIsProgramPipeline,
        glslot::glGetProgramPipelineiv,
        glslot::glTransformFeedbackVaryings,
        glslot::glGetTransformFeedbackVarying,
        glslot::glBindBufferRange,
        glslot::glBindBufferBase,
        glslot::glGenTransformFeedbacks,
        glslot::glDeleteTransformFeedbacks,
        glslot::glIsTransformFeedback,
        glslot::glIsEnabledi,
        glslot::glGetMultisamplefv,
        glslot::glGetTexParameterIivEXT,
        glslot::glGetTexParameterIuivEXT,
        glslot::glTexBufferARB,
        glslot::glGenSamplers,
        glslot::glDeleteSamplers,
        glslot::glIsSampler,
        glslot::glGetSamplerParameteriv,
        glslot::glGetSamplerParameterIiv,
        glslot::glGetSamplerParameterfv,
        glslot::glGetSamplerParameterIuiv,
        glslot::glFenceSync,
        glslot::glIsSync,
        glslot::glClientWaitSync,
        glslot::glGetSynciv,
        glslot::glBindBuffer,
        glslot::glBufferData,
        glslot::glBufferSubData,
        glslot::glMapBuffer,
        glslot::glMapBufferRange,
        glslot::glUnmapBuffer,
        glslot::glFlushMappedBufferRange,
        glslot::glCopyBufferSubData,
    };
    for (int slot : executed) {
        EXPECT_TRUE(execute.count(slot)) << names.at(slot) << " executes at once";
        EXPECT_EQ(dispatchTemplateCompile.slots[slot], dispatchTemplateCompat.slots[slot]) << names.at(slot);
    }
    const int ignored[] = {
        glslot::glObjectPtrLabel,
        glslot::glFramebufferTextureFace,
        glslot::glMultiDrawArraysIndirectCountARB,
        glslot::glMultiDrawElementsIndirectCountARB,
        glslot::glProgramStringARB,
        glslot::reserved1081,
    };
    for (int slot : ignored) {
        EXPECT_EQ(kinds[slot], kSlotNoEffect) << slot << " records nothing";
        EXPECT_FALSE(execute.count(slot)) << slot;
    }
}

// The own slots still waiting for their entry functions, per template. The
// modules that write an entry add it to gl/dispatch/entry_functions.table,
// and these numbers shrink.
TEST(DispatchTemplates, StandInsStillInPlace) {
    const int expected[kTemplateCount] = {0, 0, 0, 0, 0};
    const std::map<int, std::string> names = slotNames();
    for (int t = 0; t < kTemplateCount; ++t) {
        std::vector<std::string> standIns;
        for (int slot = 0; slot < kDispatchSlotCount; ++slot)
            if (dispatchTemplateSlotKinds[t][slot] & kSlotStandIn) standIns.push_back(names.at(slot));
        EXPECT_EQ(int(standIns.size()), expected[t]) << kTemplateNames[t] << ": " << ::testing::PrintToString(standIns);
    }
}

}  // namespace

// The string, error and typed state query entries the dispatch templates carry,
// per API set. The indexed integer and boolean queries are plain functions
// (gl/dispatch/unsupported_targets.h).
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glGetString, glGetString_core);
GL_ENTRY_FUNCTION(glGetString, glGetString_compat);
GL_ENTRY_FUNCTION(glGetStringi, glGetStringi_core);
GL_HOT_ENTRY_FUNCTION(glGetError, glGetError_core);
GL_HOT_ENTRY_FUNCTION(glGetIntegerv, glGetIntegerv_core);
GL_ENTRY_FUNCTION(glGetBooleanv, glGetBooleanv_core);
GL_ENTRY_FUNCTION(glGetInteger64v, glGetInteger64v_core);
GL_ENTRY_FUNCTION(glGetFloatv, glGetFloatv_core);
GL_ENTRY_FUNCTION(glGetDoublev, glGetDoublev_core);
// The GL ES and compatibility sets' typed queries, which refuse no pname
// before the state query switch.
GL_ENTRY_FUNCTION(glGetBooleanv, glGetBooleanv_all);
GL_ENTRY_FUNCTION(glGetIntegerv, glGetIntegerv_all);
GL_ENTRY_FUNCTION(glGetInteger64v, glGetInteger64v_all);
GL_ENTRY_FUNCTION(glGetFloatv, glGetFloatv_all);
GL_ENTRY_FUNCTION(glGetDoublev, glGetDoublev_all);
GL_ENTRY_FUNCTION(glGetFixedv, glGetFixedv_es1);
// Clip planes and the polygon stipple read back.
GL_ENTRY_FUNCTION(glGetClipPlane, glGetClipPlane_core);
GL_ENTRY_FUNCTION(glGetnPolygonStippleARB, glGetnPolygonStipple_core);
GL_ENTRY_FUNCTION(glGetClipPlane, glGetClipPlane_compat);
GL_ENTRY_FUNCTION(glGetPolygonStipple, glGetPolygonStipple_compat);
GL_ENTRY_FUNCTION(glGetnPolygonStippleARB, glGetnPolygonStipple_compat);
GL_ENTRY_FUNCTION(glGetPointerv, glGetPointerv_compat);
GL_ENTRY_FUNCTION(glGetClipPlanef, glGetClipPlanef_es1);
GL_ENTRY_FUNCTION(glGetClipPlanex, glGetClipPlanex_es1);
GL_ENTRY_FUNCTION(glQueryMatrixx, glQueryMatrixx_es1);
GL_ENTRY_FUNCTION(glGetString, glGetString_es1);
GL_ENTRY_FUNCTION(glGetString, glGetString_es2);
GL_ENTRY_FUNCTION(glGetInteger64i_v, glGetInteger64i_v_core);
GL_ENTRY_FUNCTION(glGetMultisamplefv, glGetMultisamplefv_core);
GL_ENTRY_FUNCTION(glGetInternalformativ, glGetInternalformativ_core);
GL_ENTRY_FUNCTION(glGetInternalformati64v, glGetInternalformati64v_core);
// The bounded evaluator-map queries.
GL_ENTRY_FUNCTION(glGetnMapdvARB, glGetnMapdv_core);
GL_ENTRY_FUNCTION(glGetnMapfvARB, glGetnMapfv_core);
GL_ENTRY_FUNCTION(glGetnMapivARB, glGetnMapiv_core);
GL_ENTRY_FUNCTION(glGetMapdv, glGetMapdv_unbounded);
GL_ENTRY_FUNCTION(glGetMapfv, glGetMapfv_unbounded);
GL_ENTRY_FUNCTION(glGetMapiv, glGetMapiv_unbounded);
// The bounded imaging reads.
GL_ENTRY_FUNCTION(glGetnColorTableARB, glGetnColorTable_core);
GL_ENTRY_FUNCTION(glGetnConvolutionFilterARB, glGetnConvolutionFilter_core);
GL_ENTRY_FUNCTION(glGetnSeparableFilterARB, glGetnSeparableFilter_core);
GL_ENTRY_FUNCTION(glGetnHistogramARB, glGetnHistogram_core);
GL_ENTRY_FUNCTION(glGetnMinmaxARB, glGetnMinmax_core);
GL_ENTRY_FUNCTION(glGetFloati_v, glGetFloati_v_core);
GL_ENTRY_FUNCTION(glGetDoublei_v, glGetDoublei_v_core);

// The context's GL_EXTENSIONS string as glGetString answers it: cut in place
// to 160 characters and "..." while the driver option bit 0x20 is set
// (empty when the context has none).
const char* answerExtensionString(GLContext* context);

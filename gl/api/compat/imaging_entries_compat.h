// The compatibility set's imaging commands: convolution filters and their
// parameters, histogram and minmax, colour tables and their parameters.
// The bounded reads (glGetn*ARB) are the core set's entries, framed.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glConvolutionFilter1D, glConvolutionFilter1D_compat);
GL_ENTRY_FUNCTION(glConvolutionFilter2D, glConvolutionFilter2D_compat);
GL_ENTRY_FUNCTION(glSeparableFilter2D, glSeparableFilter2D_compat);
GL_ENTRY_FUNCTION(glCopyConvolutionFilter1D, glCopyConvolutionFilter1D_compat);
GL_ENTRY_FUNCTION(glCopyConvolutionFilter2D, glCopyConvolutionFilter2D_compat);
GL_ENTRY_FUNCTION(glGetConvolutionFilter, glGetConvolutionFilter_compat);
GL_ENTRY_FUNCTION(glGetSeparableFilter, glGetSeparableFilter_compat);
GL_ENTRY_FUNCTION(glConvolutionParameterf, glConvolutionParameterf_compat);
GL_ENTRY_FUNCTION(glConvolutionParameterfv, glConvolutionParameterfv_compat);
GL_ENTRY_FUNCTION(glConvolutionParameteri, glConvolutionParameteri_compat);
GL_ENTRY_FUNCTION(glConvolutionParameteriv, glConvolutionParameteriv_compat);
GL_ENTRY_FUNCTION(glGetConvolutionParameterfv, glGetConvolutionParameterfv_compat);
GL_ENTRY_FUNCTION(glGetConvolutionParameteriv, glGetConvolutionParameteriv_compat);
GL_ENTRY_FUNCTION(glHistogram, glHistogram_compat);
GL_ENTRY_FUNCTION(glMinmax, glMinmax_compat);
GL_ENTRY_FUNCTION(glResetHistogram, glResetHistogram_compat);
GL_ENTRY_FUNCTION(glResetMinmax, glResetMinmax_compat);
GL_ENTRY_FUNCTION(glGetHistogram, glGetHistogram_compat);
GL_ENTRY_FUNCTION(glGetMinmax, glGetMinmax_compat);
GL_ENTRY_FUNCTION(glGetHistogramParameterfv, glGetHistogramParameterfv_compat);
GL_ENTRY_FUNCTION(glGetHistogramParameteriv, glGetHistogramParameteriv_compat);
GL_ENTRY_FUNCTION(glGetMinmaxParameterfv, glGetMinmaxParameterfv_compat);
GL_ENTRY_FUNCTION(glGetMinmaxParameteriv, glGetMinmaxParameteriv_compat);
GL_ENTRY_FUNCTION(glColorTable, glColorTable_compat);
GL_ENTRY_FUNCTION(glCopyColorTable, glCopyColorTable_compat);
GL_ENTRY_FUNCTION(glColorSubTable, glColorSubTable_compat);
GL_ENTRY_FUNCTION(glCopyColorSubTable, glCopyColorSubTable_compat);
GL_ENTRY_FUNCTION(glGetColorTable, glGetColorTable_compat);
GL_ENTRY_FUNCTION(glColorTableParameterfv, glColorTableParameterfv_compat);
GL_ENTRY_FUNCTION(glColorTableParameteriv, glColorTableParameteriv_compat);
GL_ENTRY_FUNCTION(glGetColorTableParameterfv, glGetColorTableParameterfv_compat);
GL_ENTRY_FUNCTION(glGetColorTableParameteriv, glGetColorTableParameteriv_compat);

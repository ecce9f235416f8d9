// The descriptor a hardware shader hands the stage emitters: what its
// current instance says about the stage (register words, code, constants,
// outputs), gathered in the HwShader so the per-draw writers read one
// record whichever instance serves.
#pragma once

struct HwShader;

// Points the shader's descriptor at its own record and fills that from the
// current instance; called whenever the current instance changes, and after
// an upload gives a rebuilt instance its code. A descriptor set from
// elsewhere (a shader without instances) is kept as it is.
void hwBuildShaderDescriptor(HwShader* shader);

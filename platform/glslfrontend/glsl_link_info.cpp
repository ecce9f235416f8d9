#include "platform/glslfrontend/glsl_link_info.h"

namespace glslfe {

void LinkInfoStorage::build(const LinkedProgram& program) { program_ = &program; }

void LinkInfoStorage::clear() { program_ = nullptr; }

void LinkInfoStorage::fill(void*) const {}

void clearLinkInfo(void*) {}

}  // namespace glslfe

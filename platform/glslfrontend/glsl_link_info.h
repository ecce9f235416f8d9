// The link information a linked program fills into the driver's
// ProgramLinkInfo: the tables of its uniforms, samplers, attributes,
// varyings and fragment outputs. The program owns the tables and the names
// they point to; the driver's record points into them until the next link.
#pragma once

#include "platform/glslfrontend/glsl_program.h"

namespace glslfe {

class LinkInfoStorage {
public:
    void build(const LinkedProgram& program);
    void clear();
    void fill(void* linkInfo) const;

private:
    const LinkedProgram* program_ = nullptr;
};

// Clears the library-filled header of a link information record.
void clearLinkInfo(void* linkInfo);

}  // namespace glslfe

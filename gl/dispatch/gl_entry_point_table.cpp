#include "gl/dispatch/gl_entry_point_table.h"

void* (*glapiGetContext)(void) = nullptr;

namespace {
// Filled from the command description as the entry points come in.
const GLEntryPointTable kTable = {0, {}};
}  // namespace

const GLEntryPointTable& glEntryPointTable() { return kTable; }

#include "gl/dispatch/gl_entry_point_table.h"

void* (*glapiGetContext)(void) = nullptr;

// The object records' operations on the records of gl/context/named_object.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/named_object.h"

// Frees the label text of an object and the object (the least free callback
// of every kind whose module is not built).
void namedObjectFree(NamedObject* object);

#include "gl/context/named_object.h"
#include "gl/objects/named_object.h"

#include <cstdlib>

void namedObjectFree(NamedObject* object) {
    if (!object) return;
    free(object->label.text);
    free(object);
}

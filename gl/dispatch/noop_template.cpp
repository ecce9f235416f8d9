#include "gl/dispatch/dispatch_templates.h"

// Slots 0-1110 of the no-op template return zero; the later slots hold
// nothing. No context ever selects it.
constexpr int kNoopTemplateFilledSlots = 1111;

uint32_t noopEntry() { return 0; }

DispatchTable makeNoopTemplate() {
    DispatchTable table{};
    table.header = kDesktopTemplateHeader;
    for (int slot = 0; slot < kNoopTemplateFilledSlots; ++slot)
        table.slots[slot] = reinterpret_cast<DispatchEntry>(&noopEntry);
    return table;
}

const DispatchTable dispatchTemplateNoop = makeNoopTemplate();

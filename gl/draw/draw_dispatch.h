// The one way a validated GL draw reaches the chip: the dispatcher picks
// the passes the draw needs (capture passes, the tile-based pass, none when
// nothing would be rasterised) and runs each as emit step, draw packet and
// submit step from the hook table.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

// DriverHookTable::Draw. Reports no error; answers 0.
intptr_t hwDrawDispatch(GLContext* context);
// The passes of the draw about to run, in order; their count (0-4).
// Updates the cached viewport and position facts it reads.
int hwChooseDrawPasses(GLContext* context, HwContext* hw, uint32_t passes[4]);
// Switch the chip state between a capture pass and a rasterising pass.
void hwStreamOutPassBegin(GLContext* context, HwContext* hw);
void hwStreamOutPassEnd(GLContext* context, HwContext* hw);

// GL_OES_draw_texture: a screen-aligned rectangle in window coordinates,
// textured on every unit with GL_TEXTURE_2D (or GL_TEXTURE_EXTERNAL_OES)
// enabled through that texture's crop rectangle. Drawn as an ordinary array
// draw with identity matrices; the state it touches, the arrays, the buffer
// bindings and the pending error are as before when it returns.
#pragma once

#include <cstdint>

struct GLContext;

struct DrawTexRect {
    float x, y, z, width, height;
};

void drawTexImpl(GLContext* context, const DrawTexRect& rect);

// The entry forms: a width or height <= 0 (after the fixed-point scaling)
// is GL_INVALID_VALUE and draws nothing.
void drawTexs(GLContext* context, int16_t x, int16_t y, int16_t z, int16_t width, int16_t height);
void drawTexi(GLContext* context, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height);
void drawTexx(GLContext* context, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height);
void drawTexf(GLContext* context, float x, float y, float z, float width, float height);

// The renderer's state for the list being drawn.
#include "render/render_state.h"

RenderState render_state;
int render_ok = 1;
uint64_t render_pass = 0;

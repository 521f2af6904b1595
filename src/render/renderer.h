// The rendering pipeline: renderer memory, loading a View, and rendering an
// object list (culling, representation choice, per-polygon processing,
// sorting and drawing). Each step has a file of its own; this is the
// renderer's face and the driver of its passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/culling.h"
#include "render/poly_record.h"
#include "render/render_state.h"
#include "render/sort_arrays.h"

struct View;
struct Object;
struct ObjList;

// The designed capacity (TALUMEN_RENDER_LIMIT=40,800 reproduces it), the
// largest work buffer of a limited renderer, and the sizes that ask for a
// renderer whose memory grows to fit every scene.
constexpr int RENDERER_KB = 40;
constexpr int RENDERER_MAX_POLYS = 800;
constexpr int RENDERER_MAX_KB = 63;
constexpr int RENDERER_GROW = 0;

// With both sizes RENDERER_GROW: work memory and sort arrays that start
// small, grow when a frame needs more and are kept across frames.
// Otherwise the designed fixed capacity: a work buffer of kb x 1024 bytes
// as the PC counted them and two sort arrays of max_polys entries. Then
// builds the math tables. kb above 63 or failed allocation aborts the
// program.
void init_renderer(int kb, int max_polys);
// Frees the renderer's memory (at exit).
void free_renderer();
// Copies the View's values into render_state and sets outline_mode; must
// follow every change of the View and precede render_objlist.
void load_view(const View* v);
// Renders the list completely: cull, transform, clip, project, shade, sort
// and draw. A null or empty list does nothing.
void render_objlist(ObjList* list);

// Chooses the Object's representation for centre depth z4, brings it up to
// date and processes its polygons.
void render_object(Object* o, int32_t z4);
// The renderer's memory, in real bytes.
size_t renderer_memory_bytes();

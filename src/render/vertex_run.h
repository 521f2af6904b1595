// The view transform of a Rep's whole vertex array into a run of projected
// vertices, one per vertex, in one pass: the growing renderer's first step
// for each Rep it draws.
#pragma once

#include "geometry/object.h"
#include "render/clipping.h"

// Fills run[i] from verts[i] for the n vertices: x4, y4, z4 and zclip
// against the loaded View. A vertex at or beyond hither may also be
// projected already (projected set, sx, sy and outcode as project_point
// makes them); any other is left unprojected, for a caller to project
// when a polygon first uses it.
void transform_vertex_run(const Vertex* verts, int n, ProjVertex* run);

// Whether transform_vertex_run works on four vertices at a time with AVX2
// (and projects them all at once): set when the processor has it. Tests
// clear it to check the one-at-a-time pass against it.
extern bool vertex_run_vectors;

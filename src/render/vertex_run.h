// The view transform of a Rep's whole vertex array into a run of projected
// vertices, one per vertex, in one pass: the growing renderer's first step
// for each Rep it draws.
#pragma once

#include "geometry/object.h"
#include "render/proj_vertex.h"

// Fills run[i] from verts[i] for the n vertices: x4, y4, z4 and zclip
// against the loaded View. A vertex at or beyond hither may also be
// projected already (projected set, sx, sy and outcode as project_point
// makes them); any other is left unprojected, for a caller to project
// when a polygon first uses it.
void transform_vertex_run(const Vertex* verts, int n, ProjVertex* run);

// Whether transform_vertex_run works on several vertices at a time (four
// with AVX2, projecting each four together when all of them can be): set
// when the processor has it. Tests clear it to check the one-at-a-time
// pass against it.
extern bool vertex_run_vectors;

// Whether the vector pass works on eight vertices at a time with AVX-512
// (projecting each vertex at or beyond hither whose numerators fit 32
// bits) rather than four with AVX2: set when the processor has it. Tests
// clear it to check the two against each other and the one-at-a-time pass.
extern bool vertex_run_wide;

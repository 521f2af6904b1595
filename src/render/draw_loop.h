// The drawing loop: a sorted list's records handed to the video driver, far
// to near, between begin_draw and end_draw.
#pragma once

struct SortEntry;

// Draws the n records of `drawn` in order: plain fills straight into the
// driver's batch, everything else (picking, mirrored views, points, lines,
// outlines, highlights) through draw_poly_record.
void draw_sorted_list(const SortEntry* drawn, int ndrawn);

// Whether the plain fills of a list go into the batch four at a time with
// AVX2, made from the sorted entries alone: set when the processor has
// it. Tests clear it to check the two against each other.
extern bool draw_loop_vectors;

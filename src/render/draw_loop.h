// The drawing loop: a sorted list's records handed to the video driver, far
// to near, between begin_draw and end_draw.
#pragma once

struct SortEntry;

// Draws the n records of `drawn` in order: plain fills straight into the
// driver's batch, everything else (picking, mirrored views, points, lines,
// outlines, highlights) through draw_poly_record.
void draw_sorted_list(const SortEntry* drawn, int ndrawn);

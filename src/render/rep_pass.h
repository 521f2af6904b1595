// The vector passes over a whole Rep in a growing renderer: its vertices
// to view space in one run, then its polygons from that run, triangles
// and quadrilaterals unrolled and, with AVX2, triangles taken apart in
// vectors; the kept records shaded in a pass of their own.
#pragma once

struct Rep;

// The polygons of a Rep in a growing renderer. The whole Rep's vertices
// are first taken to view space in one pass over its vertex array, into a
// run of projected vertices, one for each vertex; a corner
// not projected by that pass is projected when a polygon facing the eye
// first uses it. A polygon that reaches nearer than hither, that has
// corners outside the Rep or more than MAX_POLY_POINTS of them, or is a
// point or a line, takes the general path. The results are the same as
// that path's, point for point. With `planes` the back-face test takes the
// polygons' planes (faces_away_by_plane), for a Rep and an eye within its
// range.
// The colours of the kept records may wait for the next Rep pass, whose
// records follow them, to be shaded in one run with those:
// shade_pending_records shades whatever waits. It must come before any
// use of the records' colours or any change to the order of the sort
// array (each list's sort and drawing), and before the View or the
// palette changes.
void process_rep(Rep* rep, bool planes);
void shade_pending_records();
// The Reps that the next two Objects in the list draw (or null), fetched
// while this one is drawn: the vertices of the one after next before this
// one's vertex pass, its polygons after it (a burst at each end of the
// pass rather than one burst that waits on itself), and the corner links
// of the next one's polygons, which that fetch brought one Object
// earlier. Set by render_objlist for each Object of its first pass and
// cleared after it.
extern const Rep* rep_pass_next;
extern const Rep* rep_pass_after;
// True when a Rep pass takes its triangles four values at a time with
// AVX2 (set at start-up from the processor; a test may turn it off).
extern bool rep_pass_vectors;
// True when that pass finds the back faces of a Rep with a plane table
// eight polygons a step with AVX-512 rather than four (set at start-up
// from the processor; a test may turn it off).
extern bool rep_pass_wide;

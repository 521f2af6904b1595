// Shading of many polygon records at once: the growing renderer's step
// after the polygons of a Rep are kept.
#pragma once

#include "render/depth_sort.h"
#include "render/shading.h"

// Sets the colour of the count records that entries point to, each from
// its source polygon, as shade_with gives it for 256 colours under a
// directional light whose scale is worked out (s.fixed), and the same
// colour in each entry. With AVX2, four Cosine-lit polygons are shaded at
// a time.
void shade_fixed_records(const ShadeParams& s, SortEntry* entries, int count);

// Whether shade_fixed_records works four at a time with AVX2: set when the
// processor has it. Tests clear it to check the two against each other.
extern bool shade_run_vectors;

// Whether the vector pass works on eight records at a time with AVX-512
// (shading the Cosine-lit ones of each eight, the others one at a time)
// rather than four with AVX2: set when the processor has it. Tests clear
// it to check the two against each other and the one-at-a-time pass.
extern bool shade_run_wide;

// Drawing the world through the split tree, back to front for a View, and
// picking the frontmost Object under a screen point across the area lists.
#pragma once

#include <cstdint>

struct Area;
struct Object;
struct Split;
struct View;

// Pick state: set between begin_pick and end_pick.
extern int pick_flag;
extern Object* picked_object;
extern int picked_polygon_index;

// Draws the world for the View: each list of the tree with render_objlist,
// in the tree's far-to-near order for the View's position.
void render_split_tree(Split* root, const View* view);
// Draws each Area of the visible-from list in list order, then the Area.
void render_area(Area* area);

// Pick mode on at screen point (x, y); a frame drawn afterwards records the
// frontmost polygon under it.
void begin_pick(int16_t x, int16_t y);
// The picked Object, or null. Only when one was picked are its polygon
// index and the second word (always 0) written to the outputs given.
// Switches pick mode off.
Object* end_pick(int* polygon_index, int* second);

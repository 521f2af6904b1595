// The object manipulation menu (Z): moving, turning, recolouring, saving,
// deleting and re-parenting the selected objects, and whole figures.
#pragma once

#include <cstdio>

struct Object;

void object_menu();

// Writes every selected Object of the split tree into the open file as
// the S key does, showing "%d object%s saved" after each; returns how many
// were written.
int save_selected_to(FILE* file);
// Frees an Object that is being deleted: out of its Segment and its list,
// its name entries emptied so that nothing can reach it any more.
void delete_object(Object* o);

// The world drawn list by list in the split tree's painter's order, with
// the pick result taken after every list.
#include "render/split_render.h"

#include "geometry/object.h"
#include "render/depth_sort.h"
#include "render/renderer.h"
#include "render/view.h"
#include "world_files/split_tree.h"

int pick_flag = 0;
Object* picked_object = nullptr;
int picked_polygon_index = 0;

// Draws one list and, in pick mode, takes the polygon found under the pick
// point so far as the pick result.
static void draw_list(ObjList* list, void*) {
  render_objlist(list);
  if (!pick_flag) return;
  Polygon* p = picked_polygon();
  if (p == nullptr || p->owner == nullptr) return;
  int index = polygon_index_in_owner(p);
  picked_object = p->owner;
  picked_polygon_index = index < 0 ? 0 : index;
}

void render_split_tree(Split* root, const View* view) {
  if (root == nullptr || view == nullptr) return;
  visit_far_to_near(root, view->position[0], view->position[1], view->position[2], draw_list, nullptr);
}

void render_area(Area* area) { visit_area_lists(area, draw_list, nullptr); }

void begin_pick(int16_t x, int16_t y) {
  pick_flag = 1;
  picked_object = nullptr;
  picked_polygon_index = 0;
  set_pick_point(x, y);
}

Object* end_pick(int* polygon_index, int* second) {
  Object* o = picked_object;
  if (o != nullptr) {
    if (polygon_index != nullptr) *polygon_index = picked_polygon_index;
    if (second != nullptr) *second = 0;
  }
  pick_flag = 0;
  clear_pick();
  return o;
}

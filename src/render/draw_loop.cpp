// The drawing loop of a list's sorted records.
#include "render/draw_loop.h"

#include "render/depth_sort.h"
#include "render/poly_record.h"
#include "render/render_state.h"
#include "render/screen.h"
#include "render/screen_polygon.h"
#include "render/view.h"

void draw_sorted_list(const SortEntry* drawn, int ndrawn) {
  begin_draw();
  begin_polygon_batch();
  // Records lie in the order they were made, which the sort scatters: on
  // long lists each record is fetched well ahead, with its screen points
  // (a triangle's or a quadrilateral's record spans two cache lines at
  // most). Only the shortest lists are drawn without this: from a few
  // hundred records on, the scattered reads leave the first-level cache
  // often enough to keep the loop waiting.
  constexpr int RECORD_AHEAD = 16;
  constexpr int PREFETCH_MIN = 256;
  // Without a pick or a mirror, a plain fill goes into the driver's batch
  // here with the record's own screen points, the batch's count kept in a
  // register but around the records drawn by draw_poly_record.
  uint16_t mirror = render_state.orientation & (MIRROR_LEFT_RIGHT | MIRROR_UP_DOWN);
  const bool straight = !pick_on && mirror != MIRROR_LEFT_RIGHT && mirror != MIRROR_UP_DOWN && plain_batch_open();
  PolygonBatch& batch = polygon_batch;
  int batched = batch.count;
  const int prefetch_end = ndrawn >= PREFETCH_MIN ? ndrawn : 0;
  for (int i = 0; i < ndrawn; i++) {
    if (i + RECORD_AHEAD < prefetch_end) {
      const unsigned char* ahead = static_cast<const unsigned char*>(drawn[i + RECORD_AHEAD].item);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 63);
    }
    const PolyRecord* r = static_cast<const PolyRecord*>(drawn[i].item);
    if (straight) {
      const int count = r->count;
      if (count > 2 && count <= MAX_SCREEN_POINTS && batch_polygon_ref(batched, count, r->colour, poly_xy(r)))
        continue;
      batch.count = batched;
      draw_poly_record(r, drawn[i].depth);
      batched = batch.count;
      continue;
    }
    draw_poly_record(r, drawn[i].depth);
  }
  if (straight) batch.count = batched;
  end_polygon_batch();
  end_draw();
}

// The View at the edges of its values: windows whose right edge lies before
// the left one or beyond the 16-bit screen, eye values at the ends of
// their range, the horizon of such windows, hither and yon at and past the
// depths the projection holds, and hither crossings of edges that span
// the whole 32-bit range. Each of these overflowed before (the sanitizer
// run stops at the first), or gave a window of 2^31 pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geometry/fixed_point.h"
#include "render/clipping.h"
#include "render/renderer.h"
#include "render/view.h"
#include "render_scene.h"

namespace {

struct ViewLimits : ::testing::Test {
  void SetUp() override { ensure_renderer(); }
};

TEST_F(ViewLimits, WindowsWithoutExtentOrBeyondTheScreen) {
  struct Case {
    int32_t left, top, right, bottom;
    int32_t half_width, half_height;
  };
  const Case cases[] = {
      {100, 150, 50, 20, 0, 0},                                        // right < left, bottom < top
      {0, 0, 0, 0, 0, 0},                                              // one pixel
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 32767, 32767},      // an eye window of any 32-bit values
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, 0},
      {-32768, -100, 32767, 100, 32767, 100},
  };
  for (const Case& c : cases) {
    ViewSetup s;
    s.left = c.left;
    s.top = c.top;
    s.right = c.right;
    s.bottom = c.bottom;
    s.zoom = ZOOM_MAX;
    View v = make_view(s);
    EXPECT_EQ(c.half_width, v.half_width) << c.left << ".." << c.right;
    EXPECT_EQ(c.half_height, v.half_height) << c.top << ".." << c.bottom;
    // The renderer takes such a View as it is.
    load_view(&v);
  }
}

TEST_F(ViewLimits, EyeShiftsSaturateAndAnyConvergenceAngleIsOneTurn) {
  StereoParams p;  // parallax d = 33 pixels
  set_eye(&p, LEFT_EYE, 0, 32767, 0, 0, 0, 319, 199);
  EXPECT_EQ(32767, eye_views[LEFT_EYE].shift);  // 32767 + 33, not -32736
  set_eye(&p, RIGHT_EYE, 0, -32768, 0, 0, 0, 319, 199);
  EXPECT_EQ(-32768, eye_views[RIGHT_EYE].shift);
  set_eye(&p, LEFT_EYE, 1, -32768, 0, 0, 0, 319, 199);
  EXPECT_EQ(-32768, eye_views[LEFT_EYE].shift);

  // INT32_MIN angle units are -32768 degrees, 8 degrees short of 91 turns
  // back: the eyes turn by the same as for -8 degrees.
  const int32_t equivalent = INT32_MIN + 91 * ANGLE_TURN;
  ASSERT_EQ(-8 * 65536, equivalent);
  for (int eye : {LEFT_EYE, RIGHT_EYE}) {
    set_eye(&p, eye, 0, 0, INT32_MIN, 0, 0, 319, 199);
    Matrix extreme = eye_views[eye].eye_matrix;
    set_eye(&p, eye, 0, 0, equivalent, 0, 0, 319, 199);
    EXPECT_EQ(0, std::memcmp(&extreme, &eye_views[eye].eye_matrix, sizeof extreme)) << "eye " << eye;
  }
}

TEST_F(ViewLimits, HorizonOfExtremeWindowsStaysOnTheScreen) {
  struct Case {
    int32_t left, right;
    int32_t zoom;
    double tilt, roll;
  };
  const Case cases[] = {
      {100, 100, ZOOM_MAX, 30, 45},           // one column: no horizontal scale
      {0, 319, ZOOM_MAX, 89, 1},
      {INT32_MIN, INT32_MAX, ZOOM_MAX, 10, 80},
      {319, 0, ZOOM_MIN, -45, -30},
  };
  for (const Case& c : cases) {
    ViewSetup s;
    s.left = c.left;
    s.right = c.right;
    s.zoom = c.zoom;
    s.tilt = c.tilt;
    s.roll = c.roll;
    View v = make_view(s);
    for (int32_t q : {INT32_MIN, -40000, 0, 199, 40000, INT32_MAX}) {
      int32_t y = horizon_y(q, &v), x = horizon_x(q, &v);
      EXPECT_GE(y, -32768);
      EXPECT_LE(y, 32767);
      EXPECT_GE(x, -32768);
      EXPECT_LE(x, 32767);
      sky_at(q, q, &v);
    }
  }
}

TEST_F(ViewLimits, HitherCrossingOfAnEdgeAcrossTheWholeRange) {
  // One corner far behind the eye and far to the left, the others far ahead
  // and to the right: the crossing's products span more than 64 bits.
  ViewSetup s;
  s.hither = 500000000;
  s.yon = VIEW_DEPTH_MAX;
  s.zoom = ZOOM_MAX;
  View v = make_view(s);
  Object* o = make_object({{-2000000000, 0, -530000000}, {2000000000, 0, 530000000}, {0, 2000000000, 530000000}},
                          {{0, 1, 2}}, {7});
  ObjList* l = make_list({o});
  load_view(&v);
  render_objlist(l);
  int n = 0;
  drawn_entries(&n);
  EXPECT_LE(n, 1);
  free_list(l);
}

}  // namespace

// Tests of the View: derived projection values, side planes, horizon
// queries and the stereo eye views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render_scene.h"

namespace {

struct RenderEnv : ::testing::Test {
  void SetUp() override { ensure_renderer(); }
};

using ViewTest = RenderEnv;

TEST_F(ViewTest, FullScreenWindowDerivedValues) {
  ViewSetup s;
  View v = make_view(s);
  EXPECT_EQ(v.half_width, 159);
  EXPECT_EQ(v.half_height, 99);
  EXPECT_EQ(v.centre_x, 159);
  EXPECT_EQ(v.centre_y, 99);
  EXPECT_EQ(v.x_scale_full, 159 * 65536);
  EXPECT_EQ(v.y_scale_full, 159 * 65536);
  EXPECT_EQ(v.x_scale, 0x9F00);
  EXPECT_EQ(v.x_shift, 10);
  EXPECT_EQ(v.y_scale, 0x9F00);
  EXPECT_EQ(v.y_shift, 10);
  // Zoom 1.0: slope 1 (index 16) sideways; the lower and upper planes use
  // k = 65536 * 159 / 99 = 105254, index 105254 >> 12 = 25.
  EXPECT_EQ(v.side_planes[SIDE_LEFT][0], slope_cos_table[16]);
  EXPECT_EQ(v.side_planes[SIDE_LEFT][1], slope_sin_table[16]);
  EXPECT_EQ(v.side_planes[SIDE_RIGHT][0], slope_cos_table[16]);
  EXPECT_EQ(v.side_planes[SIDE_LOWER][0], slope_cos_table[25]);
  EXPECT_EQ(v.side_planes[SIDE_UPPER][1], slope_sin_table[25]);
}

TEST_F(ViewTest, AspectScalesTheVerticalOnly) {
  ViewSetup s;
  s.aspect = 0x14000;  // 1.25
  View v = make_view(s);
  EXPECT_EQ(v.x_scale_full, 159 * 65536);
  EXPECT_EQ(v.y_scale_full, 0x14000 * 159);
  EXPECT_EQ(v.y_scale, (0x14000 * 159) >> 8);  // highest bit 23
  EXPECT_EQ(v.y_shift, 10);
}

// The slope indices of the four planes, found by their table entries.
static void plane_indices(const View& v, int idx[4]) {
  for (int j = 0; j < 4; j++) {
    idx[j] = -1;
    for (int i = 0; i < SLOPE_TABLE_SIZE; i++)
      if (slope_cos_table[i] == v.side_planes[j][0] && slope_sin_table[i] == v.side_planes[j][1]) {
        idx[j] = i;
        break;
      }
  }
}

TEST_F(ViewTest, SlopeIndicesAndTheirLimits) {
  struct Case {
    int32_t zoom, x_offset;
    uint16_t orientation;
    int left, right;
    int32_t centre_x;
  } cases[] = {
      {0x10000, 0, 0, 16, 16, 159},
      // A positive offset moves the centre right and narrows the right
      // plane: 10420224 / 139 >> 12 = 18, / 179 >> 12 = 14.
      {0x10000, 20, 0, 14, 18, 179},
      // Mirrored left-right, the offset works on the other plane.
      {0x10000, 20, MIRROR_LEFT_RIGHT, 18, 14, 179},
      // Zoom clamps: 0x4000 works as 0x8000, 0x200000 as 0x100000.
      {0x4000, 0, 0, 8, 8, 159},
      {0x200000, 0, 0, 256, 256, 159},
      // A slope past the table uses entry 799 (divisor 1).
      {0x100000, -158, 0, 799, 128, 1},
      // A window edge at the centre (divisor 0) culls nothing beside the eye.
      {0x10000, -159, 0, 0, 8, 0},
  };
  for (const Case& c : cases) {
    ViewSetup s;
    s.zoom = c.zoom;
    s.x_offset = c.x_offset;
    s.orientation = c.orientation;
    View v = make_view(s);
    int idx[4];
    plane_indices(v, idx);
    EXPECT_EQ(idx[SIDE_LEFT], c.left) << "zoom " << c.zoom << " offset " << c.x_offset;
    EXPECT_EQ(idx[SIDE_RIGHT], c.right) << "zoom " << c.zoom << " offset " << c.x_offset;
    EXPECT_EQ(v.centre_x, c.centre_x);
  }
  ViewSetup a, b;
  a.zoom = 0x4000;
  b.zoom = 0x8000;
  View va = make_view(a), vb = make_view(b);
  EXPECT_EQ(va.x_scale_full, vb.x_scale_full);
  EXPECT_EQ(va.y_scale_full, vb.y_scale_full);
}

TEST_F(ViewTest, OffsetsUseTheirLow16Bits) {
  ViewSetup s;
  s.x_offset = 0x10000 + 5;
  s.y_offset = -3;
  View v = make_view(s);
  EXPECT_EQ(v.centre_x, 164);
  EXPECT_EQ(v.centre_y, 96);
}

TEST_F(ViewTest, ViewMatrixIsTheTransposedCameraMatrix) {
  ViewSetup s;
  s.x = 100;
  s.y = -20;
  s.z = 7;
  s.pan = 30;
  s.tilt = -12;
  s.roll = 5;
  View v = make_view(s);
  Matrix cam, back;
  standard_matrix(&cam, deg(-12), deg(30), deg(5), 100, -20, 7);
  get_view_matrix(&v, &back);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      EXPECT_EQ(v.view_matrix.r[i][j], cam.r[j][i]);
      EXPECT_EQ(back.r[i][j], cam.r[i][j]);
    }
    EXPECT_EQ(back.t[i], cam.t[i]);
  }
  View w = v;
  set_view_matrix(&w, &cam);
  EXPECT_EQ(0, std::memcmp(&w.view_matrix, &v.view_matrix, sizeof(Matrix)));
}

TEST_F(ViewTest, SkyAtTheCentre) {
  struct Case {
    double tilt;
    int32_t y;
    int sky;
  } cases[] = {
      {0, 99, 1},     // the axis is horizontal: at the horizon counts as sky
      {10, 99, 0},    // looking down
      {-10, 99, 1},   // looking up
      {0, 100, 0},    // one row below the centre of a level view
      {0, 0, 1},
      {10, 0, 1},     // the top row still sees sky 10 degrees down
  };
  for (const Case& c : cases) {
    ViewSetup s;
    s.tilt = c.tilt;
    View v = make_view(s);
    EXPECT_EQ(sky_at(159, c.y, &v), c.sky) << "tilt " << c.tilt << " row " << c.y;
  }
}

TEST_F(ViewTest, HorizonRowFollowsTiltAndRoll) {
  struct Case {
    double tilt, roll;
  } cases[] = {{0, 0}, {10, 0}, {-15, 0}, {5, 10}, {-5, -20}};
  for (const Case& c : cases) {
    ViewSetup s;
    s.tilt = c.tilt;
    s.roll = c.roll;
    View v = make_view(s);
    for (int32_t x : {0, 80, 159, 319}) {
      // The horizon is where the world-up component of the ray is zero:
      // ray (dx/f, dy/f, 1) in view space, f = 159 pixels.
      double t = c.tilt * M_PI / 180, r = c.roll * M_PI / 180;
      double dx = (x - 159) / 159.0;
      // world up of view axes: x axis -> -sin(roll)*cos(tilt)... from R^T.
      double ux = v.view_matrix.r[0][1] / 536870912.0;
      double uy = v.view_matrix.r[1][1] / 536870912.0;
      double uz = v.view_matrix.r[2][1] / 536870912.0;
      (void)t;
      (void)r;
      double dy = -(dx * ux + uz) / uy;  // in units of f
      double expect = 99 - dy * 159;
      EXPECT_NEAR(horizon_y(x, &v), expect, 1.0) << "tilt " << c.tilt << " roll " << c.roll << " x " << x;
      // sky just above the horizon row, ground just below it
      int32_t hy = horizon_y(x, &v);
      EXPECT_EQ(sky_at(x, hy - 2, &v), 1);
      EXPECT_EQ(sky_at(x, hy + 2, &v), 0);
    }
  }
  ViewSetup level;
  View v = make_view(level);
  EXPECT_EQ(horizon_y(0, &v), 99);
  EXPECT_EQ(horizon_y(319, &v), 99);
}

TEST_F(ViewTest, HorizonParallelToTheQueriedLine) {
  // Level view without roll: the horizon is a row, so no column crossing.
  ViewSetup s;
  View v = make_view(s);
  ASSERT_EQ(v.view_matrix.r[0][1], 0);
  EXPECT_EQ(horizon_x(99, &v), 159);  // the row of the horizon itself
  int32_t above = horizon_x(50, &v);  // sky row
  int32_t below = horizon_x(150, &v);
  EXPECT_EQ(above, 159 - 32767 < -32768 ? -32768 : 159 - 32767);
  EXPECT_EQ(below, 32767);
  // Looking straight down: no horizon row in any column, and no crash.
  s.tilt = 90;
  View d = make_view(s);
  ASSERT_EQ(d.view_matrix.r[1][1], 0);
  int32_t hy = horizon_y(159, &d);
  EXPECT_EQ(hy, 99 - 32767);
}

TEST_F(ViewTest, StereoDefaults) {
  StereoParams p;
  EXPECT_EQ(p.screen_distance, 600);
  EXPECT_EQ(p.screen_width, 240);
  EXPECT_EQ(p.pixel_width, 320);
  EXPECT_EQ(p.eye_spacing, 50);
  EXPECT_EQ(p.convergence_distance, 600);
  EXPECT_EQ(p.world_scale, 0x10000);
  struct Case {
    int eye, mirror;
    int16_t shift;
    int16_t expect_shift;
    int32_t expect_tx;
  } cases[] = {
      {LEFT_EYE, 0, 0, 33, -25},
      {RIGHT_EYE, 0, 0, -33, 25},
      {LEFT_EYE, 1, 0, -33, -25},
      {RIGHT_EYE, 1, 4, 37, 25},
  };
  for (const Case& c : cases) {
    set_eye(&p, c.eye, c.mirror, c.shift, 0, 1, 2, 300, 190);
    const EyeView& e = eye_views[c.eye];
    EXPECT_EQ(e.zoom, 0x50000);
    EXPECT_EQ(e.shift, c.expect_shift);
    EXPECT_EQ(e.eye_matrix.t[0], c.expect_tx);
    EXPECT_EQ(e.eye_matrix.t[1], 0);
    EXPECT_EQ(e.eye_matrix.r[0][0], FRACT_ONE);
    EXPECT_EQ(e.mirror, c.mirror);
    EXPECT_EQ(e.window[0], 1);
    EXPECT_EQ(e.window[3], 190);
  }
  // The convergence angle turns the eyes about Y by -c and +c.
  set_eye(&p, LEFT_EYE, 0, 0, deg(2), 0, 0, 319, 199);
  set_eye(&p, RIGHT_EYE, 0, 0, deg(2), 0, 0, 319, 199);
  EXPECT_EQ(eye_views[LEFT_EYE].eye_matrix.r[0][2], fixed_sin(-deg(2)));
  EXPECT_EQ(eye_views[RIGHT_EYE].eye_matrix.r[0][2], fixed_sin(deg(2)));
  // Eye numbers other than 0 and 1 change nothing.
  EyeView before[2] = {eye_views[0], eye_views[1]};
  set_eye(&p, 2, 1, 9, 0, 5, 5, 6, 6);
  EXPECT_EQ(0, std::memcmp(before, eye_views, sizeof before));
  // A zero screen width or convergence distance does not divide by zero.
  StereoParams z;
  z.screen_width = 0;
  z.convergence_distance = 0;
  set_eye(&z, LEFT_EYE, 0, 0, 0, 0, 0, 319, 199);
  EXPECT_EQ(eye_views[LEFT_EYE].zoom, 0x10000);
  EXPECT_EQ(eye_views[LEFT_EYE].shift, 0);
}

TEST_F(ViewTest, EyeViewOffsetsTheCameraInItsOwnFrame) {
  StereoParams p;
  set_eye(&p, LEFT_EYE, 0, 0, 0, 0, 0, 159, 199);
  set_eye(&p, RIGHT_EYE, 1, 0, 0, 160, 0, 319, 199);
  struct Case {
    double pan;
    int eye;
    int32_t x, z;
  } cases[] = {
      {0, LEFT_EYE, 975, 0},
      {0, RIGHT_EYE, 1025, 0},
      {90, LEFT_EYE, 1000, 25},   // the camera's right points to -Z after a 90 degree pan
      {90, RIGHT_EYE, 1000, -25},
  };
  for (const Case& c : cases) {
    ViewSetup s;
    s.x = 1000;
    s.pan = c.pan;
    View main = make_view(s);
    View d;
    eye_view(&main, &d, c.eye);
    EXPECT_NEAR(d.view_matrix.t[0], c.x, 1);
    EXPECT_NEAR(d.view_matrix.t[2], c.z, 1);
    EXPECT_EQ(d.zoom, 0x50000);
    EXPECT_EQ(d.x_scale_full, 0x50000 * d.half_width);
    if (c.eye == LEFT_EYE) {
      EXPECT_EQ(d.right, 159);
      EXPECT_EQ(d.x_offset, -33);
      EXPECT_EQ(d.centre_x, 79 - 33);
      EXPECT_EQ(d.orientation & MIRROR_LEFT_RIGHT, 0);
    } else {
      EXPECT_EQ(d.left, 160);
      EXPECT_EQ(d.x_offset, -33);  // mirrored right eye: shift +d
      EXPECT_EQ(d.centre_x, 239 - 33);
      EXPECT_EQ(d.orientation & MIRROR_LEFT_RIGHT, MIRROR_LEFT_RIGHT);
    }
    // The main View's rotation is kept (no convergence angle).
    EXPECT_EQ(0, std::memcmp(d.view_matrix.r, main.view_matrix.r, sizeof main.view_matrix.r));
  }
}

}  // namespace

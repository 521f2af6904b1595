// The View (the camera record), its derived projection values, the horizon
// queries and the stereo eye views derived from it.
#pragma once

#include <cstdint>

#include "geometry/matrix.h"

// Indices into View::side_planes.
constexpr int SIDE_LEFT = 0;
constexpr int SIDE_RIGHT = 1;
constexpr int SIDE_LOWER = 2;
constexpr int SIDE_UPPER = 3;

// Bits of View::render_flags.
constexpr uint16_t RENDER_WIREFRAME = 0x0001;
constexpr uint16_t RENDER_HIDE_SELECTED = 0x0002;
constexpr uint16_t RENDER_HIDE_UNSELECTED = 0x0004;

// Bits of View::orientation.
constexpr uint16_t MIRROR_LEFT_RIGHT = 0x0001;
constexpr uint16_t MIRROR_UP_DOWN = 0x0002;

// The farthest hither and yon distance: depths are kept in quarter units,
// and 4 x 536,870,911 is the largest that 32 bits hold.
constexpr int32_t VIEW_DEPTH_MAX = 0x1FFFFFFF;

// Limits of the zoom when it is used (16.16).
constexpr int32_t ZOOM_MIN = 0x8000;
constexpr int32_t ZOOM_MAX = 0x100000;

// The camera. Primary fields first; compute_view and set_view_angles derive
// the rest. The record is copied as a whole when an eye view is derived.
struct View {
  int32_t position[3];     // eye position x, y, z, world units
  int32_t pan;             // rotation about Y, angle units
  int32_t tilt;            // rotation about X (positive looks down)
  int32_t roll;            // rotation about Z
  int32_t zoom;            // 16.16 focal length in half-window widths
  int32_t light_pos[3];    // point light position, or direction it shines from
  int16_t light_type;      // 0: point light; nonzero: directional
  int16_t ambient;         // 0 (none) to 128 (full)
  int32_t left, right, top, bottom;  // window on the screen, inclusive pixels
  int32_t hither;          // near clipping distance along the axis
  int32_t yon;             // far clipping distance
  int32_t aspect;          // 16.16 ratio of vertical to horizontal scale
  uint16_t render_flags;   // RENDER_* bits
  int32_t x_offset, y_offset;  // image shift in pixels (low 16 bits used)
  uint16_t orientation;    // MIRROR_* bits
  Matrix view_matrix;      // rotation world->view (camera transpose), t = eye

  // Derived by compute_view.
  int32_t half_width, half_height;
  int32_t centre_x, centre_y;
  int32_t x_scale_full, y_scale_full;  // pixels per unit of x/z, x 65536
  int32_t x_scale, y_scale;            // the full scales cut to 16 bits
  int16_t x_shift, y_shift;            // shifts that undo the cut
  int32_t side_planes[4][2];           // (cos, sin) 2.29: left, right, lower, upper
};

// Stereo parameters: the first five in one physical unit, the world scale
// (16.16) converts that unit into world units.
struct StereoParams {
  int32_t screen_distance = 600;
  int32_t screen_width = 240;        // physical width of the screen
  int32_t pixel_width = 320;         // width of the screen in pixels
  int32_t eye_spacing = 50;
  int32_t convergence_distance = 600;
  int32_t world_scale = 0x10000;
};

// One eye's view parameters, computed by set_eye.
struct EyeView {
  Matrix eye_matrix;   // the eye's offset from the camera, camera coordinates
  int32_t zoom;        // 16.16
  int16_t shift;       // horizontal image shift, pixels
  int32_t window[4];   // left, top, right, bottom
  int16_t mirror;      // 1 when the eye's image is mirrored left-right
};

constexpr int LEFT_EYE = 0;
constexpr int RIGHT_EYE = 1;

// The stereo parameters set by the configuration, and both eyes' records.
extern StereoParams stereo_params;
extern EyeView eye_views[2];

// Derives half_width ... side_planes from the primary fields.
void compute_view(View* v);
// out <- v with its derived values computed and, for k > 1, the window and
// the projection made for a page k times as wide and high as the screen
// (a sharp mode): the same picture in k times as many pixels each way.
void scale_view(const View* v, int k, View* out);
// view_matrix <- camera matrix from position, pan, tilt and roll
// (rotation Ry(pan)*Rx(tilt)*Rz(roll), transposed to map world to view).
void set_view_angles(View* v);
// view_matrix rotation <- transpose of m's rotation, translation <- m's
// translation; m maps camera coordinates to world coordinates.
void set_view_matrix(View* v, const Matrix* m);
// m <- camera-to-world matrix of the View: the transposed view rotation and
// the eye position.
void get_view_matrix(const View* v, Matrix* m);

// 1 if the ray through screen point (x, y) points at or above the
// horizontal plane, else 0.
int sky_at(int32_t x, int32_t y, const View* v);
// Row where the horizon crosses column x. When the horizon runs parallel to
// the column (no crossing) the result lies 32767 rows off the centre on the
// side the horizon moves to as it becomes parallel; every result is limited
// to -32768..32767.
int32_t horizon_y(int32_t x, const View* v);
// Column where the horizon crosses row y; the same rules as horizon_y.
int32_t horizon_x(int32_t y, const View* v);

// Computes eye_views[eye] from the stereo parameters p: the eye's zoom,
// shift (extra shift plus or minus the convergence parallax), offset matrix
// (half the eye spacing sideways, turned by -c or +c about Y), window and
// mirror flag. Eye numbers other than 0 and 1 change nothing.
void set_eye(const StereoParams* p, int eye, int mirror, int16_t shift, int32_t c,
             int32_t left, int32_t top, int32_t right, int32_t bottom);
// dest <- the View of the given eye, derived from the main View v.
void eye_view(const View* v, View* dest, int eye);

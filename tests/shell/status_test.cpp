// Status displays: the lines of the status box, the world counts of the
// split tree, and the overlay's area line and texts.
#include <gtest/gtest.h>

#include <string>

#include "../render/screen_test_display.h"
#include "geometry/object.h"
#include "render/screen.h"
#include "shell/hand_cursor.h"
#include "shell/shell_state.h"
#include "shell/status.h"
#include "shell/world_reader.h"
#include "world_test_support.h"

namespace {

TEST(StatusBox, LinesCentredOnTheWidestValueLine) {
  View v{};
  v.position[0] = 100;
  v.position[1] = -20;
  v.position[2] = 3000;
  // The fraction is dropped toward zero, so -98304 / 65536 = -1.5 does not become -2.
  v.pan = -98304;  // -1.5 degrees shows as -1
  // One unit short of 11 degrees, which must still show as 10 because nothing is rounded up.
  v.tilt = 10 * 65536 + 65535;
  v.roll = 0;
  // 30000 / 65536 is about 0.4577, so the two decimals shown are 45, not 46.
  v.zoom = 3 * 65536 + 30000;
  v.hither = 10;
  v.yon = 100000;
  // There is room for seven lines although six are filled here; the return value says how many are
  // valid.
  char lines[7][80];
  ASSERT_EQ(status_lines(&v, lines), 6) << "no joystick line";
  // The angle line is the widest at 33 characters, counting its two trailing spaces, and sets the
  // width for the rest. Each other line is indented by half the difference, rounded down: STATUS
  // has 6 characters, (33 - 6) / 2 = 13 spaces; the position line has 26, giving 3; the zoom line
  // has 11, giving 11.
  const char* want[6] = {"             STATUS",
                         "",
                         "   X = 100  Y = -20  Z = 3000",
                         "Pan = -1   Tilt = 10   Roll = 0  ",
                         "           Zoom = 3.45",
                         "    Hither = 10  Yon = 100000"};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(lines[i], want[i]) << i;
}

TEST(StatusBox, ZoomShowsTwoDecimalsTruncated) {
  struct Case {
    int32_t zoom;
    const char* text;
  };
  // The case just below one half is 32767 / 65536 = 0.49998 and must show 0.49. The negative case
  // must show its sign once, before the whole part, with the decimals positive.
  for (Case c : {Case{65536, "Zoom = 1.00"}, Case{65536 + 32768, "Zoom = 1.50"}, Case{0x10000 * 16, "Zoom = 16.00"},
                 Case{0x8000 - 1, "Zoom = 0.49"}, Case{-65536 - 32768, "Zoom = -1.50"}}) {
    View v{};
    v.zoom = c.zoom;
    char lines[7][80];
    status_lines(&v, lines);
    // The indent depends on the widths of the other lines, so only the text itself is looked for.
    EXPECT_NE(std::string(lines[4]).find(c.text), std::string::npos) << lines[4];
  }
}

TEST(StatusBox, NegativeAnglesRoundTowardZero) {
  struct Case {
    int32_t pan;
    const char* text;
  };
  // A plain right shift would turn -65535 into -1, while division gives 0, shown without a sign.
  // The space that ends each expected text keeps "-1" from matching a longer number such as "-10".
  for (Case c : {Case{-65535, "Pan = 0 "}, Case{-65536, "Pan = -1 "}, Case{-3 * 65536 - 1, "Pan = -3 "},
                 Case{65536 * 359 + 65535, "Pan = 359 "}}) {
    View v{};
    v.pan = c.pan;
    char lines[7][80];
    status_lines(&v, lines);
    EXPECT_NE(std::string(lines[3]).find(c.text), std::string::npos) << lines[3];
  }
}

// An Object of nv vertices on a line and np polygons of three corners,
// filed into the world.
Object* filed_object(int nv, int np, int32_t x) {
  Object* o = new_object(nv, np);
  // y switches between 0 and 10 while z grows every second vertex, so three neighbouring vertices
  // do not lie on one straight line and the triangles have an area.
  for (int i = 0; i < nv; i++) add_vertex(o, x + 10 * i, (i % 2) * 10, (i / 2) * 10);
  for (int i = 0; i < np; i++) {
    Polygon* p = add_polygon(o, 0x1F0F, 3);
    // The remainder keeps corner numbers within the vertices when there are more polygons than
    // vertices. With nv = 4 and np = 2 the corners are 0, 1, 2 and 1, 2, 3. A call with polygons
    // needs nv above 0.
    for (int k = 0; k < 3; k++) add_point(o, p, (i + k) % nv);
  }
  // The geometry is computed after the last vertex and polygon is added, so that it covers them
  // all, and before the object goes into the tree.
  compute_object_geometry(o);
  file_object(world_split_root, o);
  return o;
}

TEST(WorldCounts, SingularAndPluralWords) {
  REQUIRE_TEST_DISPLAY();  // also the renderer's math tables
  fresh_split_tree();
  char text[80];
  world_counts_text(text);
  EXPECT_STREQ(text, "0 objects, 0 vertices, 0 polygons");
  filed_object(8, 1, 0);
  world_counts_text(text);
  EXPECT_STREQ(text, "1 object, 8 vertices, 1 polygon");
  filed_object(4, 2, 1000);
  world_counts_text(text);
  // The counts are sums over the tree: 8 + 4 vertices and 1 + 2 polygons.
  EXPECT_STREQ(text, "2 objects, 12 vertices, 3 polygons");
  fresh_split_tree();
  filed_object(1, 0, 0);
  world_counts_text(text);
  // The singular is the plural without its last letter, which makes the word for one vertex
  // "vertice".
  EXPECT_STREQ(text, "1 object, 1 vertice, 0 polygons");
  fresh_split_tree();
  // Totals beyond 16 bits: 3 objects of 20000 vertices and 12000 polygons.
  for (int i = 0; i < 3; i++) filed_object(20000, 12000, 1000 * i);
  world_counts_text(text);
  // Both totals are above 32767, so a sum kept in a signed 16-bit number would come out wrong.
  EXPECT_STREQ(text, "3 objects, 60000 vertices, 36000 polygons");
  fresh_split_tree();
}

TEST(Overlay, AreaLineNamesTheAreaOfThePosition) {
  REQUIRE_TEST_DISPLAY();
  fresh_split_tree();
  View v{};
  char text[80];
  overlay_area_text(&v, text);
  EXPECT_STREQ(text, "Not in any area") << "the world's Area has no name yet";
  char line[] = "area 0,0,0 courtyard";
  execute_world_statement(line);
  overlay_area_text(&v, text);
  EXPECT_STREQ(text, "Area: courtyard");
  // A position exactly on the split coordinate already counts as the far side.
  v.position[0] = WORLD_SPLIT_X;  // the empty Area beyond the initial split
  overlay_area_text(&v, text);
  EXPECT_STREQ(text, "Not in any area");
  fresh_split_tree();
}

TEST(Overlay, TextsOverShiftedShadowsOnlyWhilePositionDisplayIsOn) {
  REQUIRE_TEST_DISPLAY();
  View v{};
  View* saved = shell_world.current_view;
  // draw_info_overlay takes no View, so the test's own is installed as the current one. It is a
  // local, so the saved pointer must go back before the test ends.
  shell_world.current_view = &v;
  for (int on : {1, 0}) {
    position_display = on;
    // The background is 100, which differs from the text's 15 and the shadow's 0, so any pixel of
    // a fourth colour shows up in other.
    clear_page(current_page, 100);
    set_draw_page(current_page);
    draw_info_overlay();
    std::vector<uint8_t> p = page_pixels_of(current_page);
    int white = 0, black = 0, other = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 200; x++) {
        uint8_t c = pixel_at(p, x, y);
        white += c == 15;
        black += c == 0;
        other += c != 15 && c != 0 && c != 100;
      }
    EXPECT_EQ(white > 0, on == 1);
    EXPECT_EQ(black > 0, on == 1) << "colour 15 has a black copy one pixel up and left";
    EXPECT_EQ(other, 0);
    if (on) {
      // The top-left pixel of a glyph column is black where the white copy
      // one pixel lower and right does not cover it.
      bool found = false;
      // The search stops one short of the counted area in both directions because it also reads
      // the pixel at x + 1, y + 1.
      for (int y = 0; y < 29 && !found; y++)
        for (int x = 0; x < 199 && !found; x++)
          found = pixel_at(p, x, y) == 0 && pixel_at(p, x + 1, y + 1) == 15;
      EXPECT_TRUE(found);
    }
  }
  position_display = 1;
  shell_world.current_view = saved;
}

TEST(Overlay, TheGloveGestureLineEndsAtColumn300WithTheLastReadingsGesture) {
  REQUIRE_TEST_DISPLAY();
  View v{};
  View* saved = shell_world.current_view;
  shell_world.current_view = &v;
  PointerDriver device{};
  PointerCaps caps{};
  device.caps = &caps;
  glove_device = &device;
  device_settings.glove_enabled = 1;
  for (int g : {0, 5, 6, 8, 11}) {
    // The reading is reset for each gesture, so only the gesture number differs between rounds.
    reset_reading(&device.last);
    device.last.gesture = static_cast<int16_t>(g);
    clear_page(current_page, 100);
    set_draw_page(current_page);
    draw_info_overlay();
    std::vector<uint8_t> shown = page_pixels_of(current_page);
    // The same text drawn by hand: a black copy, then white one pixel down
    // and right, ending at x = 300.
    std::string text = std::string("Glove: ") + gesture_name(g);
    // Characters are 8 pixels wide, so the start depends on the text: "Glove: FLAT" has 11
    // characters and begins at 300 - 88 = 212.
    int x = 300 - 8 * static_cast<int>(text.size());
    clear_page(current_page, 100);
    draw_text(static_cast<int16_t>(x), 3, 0, text.c_str(), 0);
    draw_text(static_cast<int16_t>(x + 1), 4, 15, text.c_str(), 0);
    std::vector<uint8_t> want = page_pixels_of(current_page);
    int differ = 0, drawn = 0;
    // The page drawn by hand holds nothing but the glove line, so only the top right part of the
    // two pages is compared.
    for (int y = 0; y < 14; y++)
      for (int px = 150; px < 320; px++) {
        differ += pixel_at(shown, px, y) != pixel_at(want, px, y);
        drawn += pixel_at(want, px, y) != 100;
      }
    EXPECT_EQ(differ, 0) << text;
    // Two blank areas would also be equal; requiring more than 20 drawn pixels rules that out.
    EXPECT_GT(drawn, 20) << text;
  }
  device_settings.glove_enabled = 0;
  // The device is a local of this test, so the global pointer must not keep its address.
  glove_device = nullptr;
  clear_page(current_page, 100);
  set_draw_page(current_page);
  draw_info_overlay();
  std::vector<uint8_t> none = page_pixels_of(current_page);
  int drawn = 0;
  for (int y = 0; y < 14; y++)
    for (int px = 200; px < 320; px++) drawn += pixel_at(none, px, y) != 100;
  EXPECT_EQ(drawn, 0) << "no glove line without the glove";
  shell_world.current_view = saved;
}

TEST(Overlay, GestureNames) {
  EXPECT_STREQ(gesture_name(0), "FLAT");
  EXPECT_STREQ(gesture_name(5), "PINCH");
  EXPECT_STREQ(gesture_name(8), "POINT");
  EXPECT_STREQ(gesture_name(11), "??????");
  // A number far outside the named gestures gets the same placeholder text, so a caller can print
  // the result for any of the values tried here.
  EXPECT_STREQ(gesture_name(42), "??????");
}

}  // namespace

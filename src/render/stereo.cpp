// SWITCH stereo: page flips from the timer tick, the glasses told which eye
// may see.
#include "render/stereo.h"

#include <cstdint>

#include "devices/shutter_glasses.h"
#include "render/screen.h"
#include "render/video_driver.h"

// The status bit the eye switch sets once the glasses follow: 1 for the
// right page, 2 for the left.
static int16_t pending_status = 0;

void eye_switch(int r) {
  if (r == 1) {
    bool to_right = glasses_select_other_eye();
    pending_status = to_right ? 1 : 2;
    int16_t page = to_right ? right_page : left_page;
    if (glasses_page_now(to_right)) show_page(page);
  } else if (r == 0) {
    glasses_follow_eye();
    stereo_status = static_cast<int16_t>(stereo_status | pending_status);
    pending_status = 0;
  }
}

// SWITCH stereo: the eye switch that the timer calls on every tick, locked
// to the video frame, showing the pages of the two eyes in turn while the
// shutter glasses (devices/shutter_glasses.h) follow.
#pragma once

// The timer's frame callback in SWITCH stereo: at r = 1 the other eye's page
// is shown, at r = 0 the glasses follow and the status is updated.
void eye_switch(int remaining);

// One frame: the page cycle and the composition of a View's picture in each
// stereo type (mono, split screen, shutter glasses, separate outputs), with
// the text overlay the caller hands in, and the frame rate.
#pragma once

#include <cstdint>

struct View;

// The frame rate to show in real time, from the end times of the frames
// drawn so far on the precise clock (ends[0] the frame just finished,
// older ones after it; count of them): frames drawn one after another count
// over the time they took; a frame after a pause (a still world) shows
// after_pause, the rate its own timer ticks allow.
int real_frame_rate(const uint64_t* ends, int count, int after_pause);

// Draws the text overlay over the page being drawn.
typedef void (*FrameOverlay)();

// Composes and shows one frame of the View v in screen_settings' stereo
// type: background, the world through the split tree, reflection, the
// overlay (none when null), compass, page flip and the frame rate text.
void draw_frame(View* v, FrameOverlay overlay);

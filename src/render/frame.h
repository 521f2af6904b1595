// One frame: the page cycle and the composition of a View's picture in each
// stereo type (mono, split screen, shutter glasses, separate outputs), with
// the text overlay the caller hands in, and the frame rate.
#pragma once

struct View;

// Draws the text overlay over the page being drawn.
typedef void (*FrameOverlay)();

// Composes and shows one frame of the View v in screen_settings' stereo
// type: background, the world through the split tree, reflection, the
// overlay (none when null), compass, page flip and the frame rate text.
void draw_frame(View* v, FrameOverlay overlay);

// Pop-up boxes drawn over the picture in the middle of the screen: boxes of
// lines, one-line messages and prompts with a text field (8 x 8 cells).
#pragma once

// Paints the background of a box whose text area is w x h pixels, centred
// on the screen, and stores the text area's top-left corner in *x, *y.
void place_box(int w, int h, int* x, int* y);
// A box with one line per text; texts ends with a null entry. No wait.
void show_lines(const char* const* texts);
// A one-line box. No wait. A text wider than the screen, or one holding
// newlines, is shown on several lines, broken at blanks.
void message_box(const char* text);
// Confirms that a file was written: "Saved NAME" in a box that stays over
// the picture until the next frame is drawn (no key is taken, so key
// scripts go on as before), and the same line in the diagnostic log.
void confirm_saved(const char* name);
// Characters of a text line that fit in a centred box on the screen, with
// `frame` pixels of the box's text area beside the text.
int box_columns(int frame);
// Shows the message and reads up to n characters into buffer (which holds
// n + 1 bytes) until Enter or Esc; returns 13 or 27. The buffer keeps what
// was typed, also after Esc. The field is as wide as n cells or as the
// screen allows; a longer text shows its end.
int prompt_text(const char* message, char* buffer, int n);
// prompt_text for commands that act on the answer: Esc cancels, leaving
// the buffer empty, so that a file is never written or the view moved after
// the user backed out.
int prompt_answer(const char* message, char* buffer, int n);

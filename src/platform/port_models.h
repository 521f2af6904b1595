// Software models of devices on the printer and serial ports: the Power
// Glove and the shutter glasses. Times are bus times in thousandths of a
// timer count (1 microsecond = 1190).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t BUS_UNITS_PER_COUNT = 1000;
constexpr uint64_t BUS_UNITS_PER_MICROSECOND = 1190;

// ---- The Power Glove ----------------------------------------------------

// One key position of the scripted hand.
struct HandKey {
  double time;        // seconds since the program started
  double x, y, z;     // -128..127
  double rotation;    // 0..11 (wrist roll in twelfths of a turn)
  int fingers[4];     // thumb, index, middle, ring: 0 straight .. 3 bent
  int keys;           // keys byte, 0xFF when no key is held
};

// A change applied to reports in a time range.
struct HandEvent {
  int kind;           // HAND_GLITCH, HAND_NOISE, HAND_DROP
  double from, to;    // seconds; a glitch uses `from` only
  int axis;           // 0 x, 1 y, 2 z (glitch)
  int amount;
  bool used;          // a glitch happens once
};
constexpr int HAND_GLITCH = 1;
constexpr int HAND_NOISE = 2;
constexpr int HAND_DROP = 3;

struct HandScript {
  double rate = 50.0;  // reports a second
  uint8_t clock_mask = 0x01, latch_mask = 0x02, data_mask = 0x10;
  std::vector<HandKey> keys;
  std::vector<HandEvent> events;
};

// Parses a hand script from its text. Returns false with "NAME line N: ..."
// in *error for a line it cannot read.
bool parse_hand_script(const std::string& text, const std::string& name, HandScript* out, std::string* error);

struct GloveModel;
// Longest line of a hand file.
constexpr size_t HAND_LINE_MAX = 1024;
// Opens the model on the hand script FILE, read as a stream; null with a
// message in *error (also for a line longer than HAND_LINE_MAX).
GloveModel* glove_model_open(const std::string& file, std::string* error);
// The model on a hand script already read.
GloveModel* glove_model_from_script(const HandScript& script);
void glove_model_close(GloveModel* glove);
// The printer port's data lines were written at bus time t.
void glove_model_write(GloveModel* glove, uint8_t data, uint64_t t);
// The status lines the glove drives at bus time t (its data line only).
uint8_t glove_model_status(GloveModel* glove, uint64_t t);
uint8_t glove_model_data_mask(const GloveModel* glove);
// Counters and misuse messages.
void glove_model_counts(const GloveModel* glove, uint32_t* mode_commands, uint32_t* reports,
                        uint32_t* misuse_count, std::vector<std::string>* misuse);

// ---- The shutter glasses -------------------------------------------------

struct GlassesModel;
// Opens the model; `record` names the file that receives the eye of each
// video frame at close (empty: kept in memory only).
GlassesModel* glasses_model_open(const std::string& record);
void glasses_model_close(GlassesModel* glasses, uint64_t t);
void glasses_model_write(GlassesModel* glasses, uint8_t value, uint64_t t);
// 'L', 'R' or '-' for each video frame from the first write to time t.
std::vector<char> glasses_model_frames(const GlassesModel* glasses, uint64_t t);

// I/O ports: the PC's printer ports, serial ports' modem registers and the
// interval timer's data port, as the glove and the shutter glasses drive
// them. Every access goes through here; what answers at a port is chosen by
// settings (environment variables, read at the first access):
//
//   TALUMEN_LPT1, TALUMEN_LPT2, TALUMEN_LPT3   printer ports 0x378, 0x278, 0x3BC
//   TALUMEN_COM1, TALUMEN_COM2                 serial ports 0x3F8, 0x2F8
//
// with the value
//   none (or unset)      nothing connected
//   /dev/NAME            the real port: a printer port through ppdev, a
//                        serial port's modem lines through its ioctls
//   glove:FILE           (printer ports) the software Power Glove, its hand
//                        scripted by FILE
//   glasses[:FILE]       the software shutter glasses; FILE receives the
//                        eye open on each video frame
// Models can share a port: glove:hand.txt+glasses:eyes.txt.
//
// A backend that cannot be opened says so once on the error stream and the
// port reads as nothing connected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// n reads of the timer's data port 0x40 (a delay of n bus reads); returns
// the last byte read. One read is one bus access of about 1 microsecond.
uint8_t port_read_timer(uint32_t n);

// Bus time: the time of the last port access in timer counts. Accesses take
// real time on a real port and advance the bus time without waiting
// otherwise.
uint64_t port_bus_time();

// Registers the port layer's exit handler (which closes the real ports and
// writes the models' records) if it is not yet registered. Devices that
// restore a port at exit call this before registering their own handler,
// so that their last writes still reach the port.
void ports_start();

// Forgets every backend (closing real ports) so that the next access reads
// the settings again. For tests.
void ports_reset();

// What the software models saw, for tests and for users trying a feature
// without the hardware.
struct GloveModelReport {
  int attached;                        // a glove model is on a port
  uint32_t mode_commands;              // valid mode commands received
  uint32_t reports_sent;               // complete reports handed over
  uint32_t misuse_count;               // protocol misuse seen
  std::vector<std::string> misuse;     // the first message of each kind
};
GloveModelReport glove_model_report();

// Eye open on each video frame since the glasses model saw its first
// write: 'L', 'R' or '-' (both shut).
std::vector<char> glasses_model_frames();

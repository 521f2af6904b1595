// The port layer: maps the PC's printer ports, serial ports and the interval
// timer's data port onto real Linux devices, software models or nothing.
#include "platform/ports.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/port_models.h"

// The modem lines beyond DTR and RTS, as the Linux serial drivers number them.
#ifndef TIOCM_OUT1
#define TIOCM_OUT1 0x2000
#endif
#ifndef TIOCM_OUT2
#define TIOCM_OUT2 0x4000
#endif
#ifndef TIOCM_LOOP
#define TIOCM_LOOP 0x8000
#endif

namespace {

// 1190 units are 1.19 timer counts. Keeping thousandths stops the fraction from being lost on each
// access: 100 accesses come to exactly 119 counts.
constexpr uint64_t ACCESS_UNITS = BUS_UNITS_PER_MICROSECOND;  // one bus access: 1 microsecond

enum UnitKind { PRINTER, SERIAL };
enum Backend { NOTHING, REAL, MODEL };

// One port and what answers at it. The unit owns its descriptor and its models until close_unit.
// Glove and glasses can both be set, since models may share a port, so code that serves them tests
// each pointer rather than backend alone.
struct PortUnit {
  const char* name;     // LPT1 ...
  const char* setting;  // its environment variable
  UnitKind kind;
  uint16_t base;
  bool opened = false;  // the setting has been read
  Backend backend = NOTHING;
  int fd = -1;
  GloveModel* glove = nullptr;
  GlassesModel* glasses = nullptr;
  uint8_t data = 0;     // printer data latch, or the serial modem control register
  uint8_t control = 0;  // printer control register
};

PortUnit units[] = {
    {"LPT1", "TALUMEN_LPT1", PRINTER, 0x378},
    {"LPT2", "TALUMEN_LPT2", PRINTER, 0x278},
    {"LPT3", "TALUMEN_LPT3", PRINTER, 0x3BC},
    {"COM1", "TALUMEN_COM1", SERIAL, 0x3F8},
    {"COM2", "TALUMEN_COM2", SERIAL, 0x2F8},
};

// Recursive because functions that hold it call others that take it again: port_read_timer calls
// port_in, and close_at_exit calls close_all_units.
std::recursive_mutex port_lock;
// It is counted in thousandths of a timer count, so it is divided by BUS_UNITS_PER_COUNT before it
// goes to pit_count_at or to a caller.
uint64_t bus_units = 0;     // time of the last access
bool bus_is_real = false;   // a real port is open: accesses take real time
bool exit_registered = false;
bool ports_closed = false;  // the program is ending: nothing is opened again
// The timer's latch: a latched count read low byte first, then high.
uint16_t latched_count = 0;
// 2: the low byte is read next; 1: the high byte is next; 0: the next read latches a fresh count.
int latch_bytes_left = 0;
// False while the next write to port 0x40 is the low byte of a new count, true once that byte is
// held in timer_write_low.
bool timer_write_high = false;
uint8_t timer_write_low = 0;

using Steady = std::chrono::steady_clock;
Steady::time_point last_real_access = Steady::now();

// One bus access: the bus time moves on by one access, and on a real bus the
// access takes its microsecond.
uint64_t bus_step(uint64_t accesses) {
  uint64_t now = clock_now() * BUS_UNITS_PER_COUNT;
  // Bus time catches up with the clock after idle time but does not fall back when a burst of
  // accesses has run ahead of it. With the clock at 10 counts (10000 units) and bus time at 12380,
  // one access gives 13570.
  if (now > bus_units) bus_units = now;
  bus_units += accesses * ACCESS_UNITS;
  if (bus_is_real) {
    // The wait is measured from the end of the previous access, so time the program has already
    // spent since then counts toward it and a slow caller is not delayed further.
    Steady::time_point until = last_real_access + std::chrono::microseconds(accesses);
    Steady::time_point t;
    while ((t = Steady::now()) < until) {
    }
    last_real_access = t;
  }
  return bus_units;
}

// Releases whatever the unit holds and returns it to the unopened state. It goes by the pointers
// and the descriptor, so it also cleans up after open_models failed halfway with one model already
// open. The data and control latches keep their values.
void close_unit(PortUnit* u) {
  if (u->backend == REAL && u->fd >= 0) {
    if (u->kind == PRINTER) ioctl(u->fd, PPRELEASE);
    close(u->fd);
  }
  if (u->glove) {
    uint32_t commands = 0, reports = 0, misuse = 0;
    std::vector<std::string> messages;
    // The counters have to be fetched before the model is closed below.
    glove_model_counts(u->glove, &commands, &reports, &misuse, &messages);
    std::fprintf(stderr, "glove model on %s: %u mode commands, %u reports, %u protocol faults\n", u->name, commands,
                 reports, misuse);
    glove_model_close(u->glove);
  }
  if (u->glasses) {
    uint64_t now = clock_now() * BUS_UNITS_PER_COUNT;
    // The later of clock and bus time is used, so the closing time is not before the last write
    // the glasses were given.
    glasses_model_close(u->glasses, now > bus_units ? now : bus_units);
  }
  u->fd = -1;
  u->glove = nullptr;
  u->glasses = nullptr;
  u->backend = NOTHING;
  u->opened = false;
}

void close_all_units() {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  for (PortUnit& u : units) close_unit(&u);
  bus_is_real = false;
}

void close_at_exit() {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  // Closing and setting ports_closed happen under one hold of the lock; otherwise an access from
  // another thread could come between them and open a unit again.
  close_all_units();
  ports_closed = true;
}

void say_nothing_connected(const PortUnit* u, const std::string& value, const std::string& why) {
  std::fprintf(stderr, "%s (port 0x%X): %s=%s: %s; nothing connected there\n", u->name, u->base, u->setting,
               value.c_str(), why.c_str());
}

bool open_real(PortUnit* u, const std::string& path) {
  // O_NOCTTY keeps a serial line from becoming the controlling terminal, and O_NONBLOCK keeps the
  // open from waiting for carrier on a serial port.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | (u->kind == SERIAL ? O_NONBLOCK : 0));
  if (fd < 0) {
    say_nothing_connected(u, path, std::string("cannot open ") + path + ": " + std::strerror(errno));
    return false;
  }
  if (u->kind == PRINTER) {
    // ppdev wants the port claimed before its registers are accessed; close_unit gives the claim
    // back. A failure here also shows that the path is some other kind of device.
    if (ioctl(fd, PPCLAIM) != 0) {
      say_nothing_connected(u, path, std::string("not a parallel port (ppdev): ") + std::strerror(errno));
      close(fd);
      return false;
    }
  } else {
    int lines = 0;
    // Only a probe: the value is dropped, but a device without modem lines fails here and not at
    // the first access.
    if (ioctl(fd, TIOCMGET, &lines) != 0) {
      say_nothing_connected(u, path, std::string("not a serial port with modem lines: ") + std::strerror(errno));
      close(fd);
      return false;
    }
  }
  u->fd = fd;
  u->backend = REAL;
  bus_is_real = true;
  return true;
}

// Splits the value at '+' and each part at its first ':'. For glove:hand.txt+glasses:eyes.txt the
// first part ends at 14 and the second starts at 15, giving the kinds glove and glasses with the
// files hand.txt and eyes.txt. A file name can therefore hold a ':' but not a '+'. On false,
// models opened by earlier parts are still attached, and the caller must close the unit.
bool open_models(PortUnit* u, const std::string& value) {
  size_t start = 0;
  // The test is <= so that a trailing '+' yields one more, empty part, which is then refused as an
  // unknown device.
  while (start <= value.size()) {
    size_t plus = value.find('+', start);
    std::string part = value.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    std::string kind = part.substr(0, part.find(':'));
    std::string file = part.find(':') == std::string::npos ? "" : part.substr(part.find(':') + 1);
    if (kind == "glove") {
      std::string error;
      if (u->kind != PRINTER) {
        say_nothing_connected(u, value, "the glove goes on a printer port");
        return false;
      }
      if (file.empty() || u->glove != nullptr) {
        say_nothing_connected(u, value, "glove needs one hand file: glove:FILE");
        return false;
      }
      u->glove = glove_model_open(file, &error);
      if (u->glove == nullptr) {
        say_nothing_connected(u, value, error);
        return false;
      }
    } else if (kind == "glasses") {
      if (u->glasses != nullptr) {
        say_nothing_connected(u, value, "one pair of glasses to a port");
        return false;
      }
      u->glasses = glasses_model_open(file);
    } else {
      say_nothing_connected(u, value, "unknown device '" + kind + "' (none, /dev/NAME, glove:FILE, glasses[:FILE])");
      return false;
    }
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  u->backend = MODEL;
  return true;
}

void register_exit() {
  // The flag is not cleared by ports_reset, so the handler is registered once however often the
  // units are reopened.
  if (exit_registered) return;
  exit_registered = true;
  std::atexit(close_at_exit);
}

void open_unit(PortUnit* u) {
  // Once the program is ending, a unit stays without a backend: reads of its inputs give 0xFF and
  // writes reach only its latches.
  if (u->opened || ports_closed) return;
  u->opened = true;
  register_exit();
  const char* env = std::getenv(u->setting);
  std::string value = env ? env : "";
  if (value.empty() || value == "none") return;
  bool ok = value[0] == '/' ? open_real(u, value) : open_models(u, value);
  // close_unit drops a half-opened set of models but also clears opened. Setting it again keeps
  // the next access from retrying and repeating the message.
  if (!ok) close_unit(u), u->opened = true;
}

// The unit and register offset a port address falls on.
PortUnit* unit_of(uint16_t port, int* offset) {
  // A printer port covers three addresses (data, status, control) and a serial port eight. So
  // 0x379 is LPT1 at offset 1, and 0x3FC is COM1 at offset 4, its modem control register. Finding
  // a unit also opens it on the first access.
  for (PortUnit& u : units) {
    int span = u.kind == PRINTER ? 3 : 8;
    if (port >= u.base && port < u.base + span) {
      *offset = port - u.base;
      open_unit(&u);
      return &u;
    }
  }
  return nullptr;
}

// Modem control register bits and the Linux modem lines they drive.
constexpr struct {
  uint8_t bit;
  int line;
} MODEM_CONTROL[] = {{0x01, TIOCM_DTR}, {0x02, TIOCM_RTS}, {0x04, TIOCM_OUT1}, {0x08, TIOCM_OUT2}, {0x10, TIOCM_LOOP}};
// The input lines appear in the upper four bits of the modem status register. No entry sets the
// lower four, so they read 0 on a real port.
constexpr struct {
  uint8_t bit;
  int line;
} MODEM_STATUS[] = {{0x10, TIOCM_CTS}, {0x20, TIOCM_DSR}, {0x40, TIOCM_RI}, {0x80, TIOCM_CD}};

uint8_t timer_port_in() {
  // Both bytes come from one latched count, so a count that moves on between the two reads cannot
  // mix old and new halves. A count of 0x1234 reads as 0x34, then 0x12.
  if (latch_bytes_left == 0) {
    latched_count = pit_count_at(bus_units / BUS_UNITS_PER_COUNT);
    latch_bytes_left = 2;
  }
  uint8_t b = latch_bytes_left == 2 ? static_cast<uint8_t>(latched_count) : static_cast<uint8_t>(latched_count >> 8);
  latch_bytes_left -= 1;
  return b;
}

}  // namespace

uint8_t port_in(uint16_t port) {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  // Time moves on before the port is decoded, so an access to an address that nothing answers
  // costs the same as any other.
  uint64_t t = bus_step(1);
  if (port == 0x40) return timer_port_in();
  int offset = 0;
  PortUnit* u = unit_of(port, &offset);
  if (u == nullptr) return 0xFF;
  // The port's own output registers read back what was written, whatever
  // is connected.
  if (u->kind == PRINTER && offset == 0) return u->data;
  if (u->kind == PRINTER && offset == 2) return u->control;
  if (u->kind == SERIAL && offset == 4) return u->data;
  if (u->backend == NOTHING) return 0xFF;
  if (u->kind == PRINTER) {
    if (u->backend == REAL) {
      // Preset to the value of an unconnected port, which is what the caller gets if the ioctl
      // fails.
      unsigned char status = 0xFF;
      ioctl(u->fd, PPRSTATUS, &status);
      return status;
    }
    if (u->glove) {
      // The other status inputs read as a printer port with nothing on them.
      uint8_t mask = glove_model_data_mask(u->glove);
      // With a data mask of 0x10 the other lines give 0xEF, so the result is 0xFF or 0xEF
      // depending on the glove's line.
      return static_cast<uint8_t>((0xFF & ~mask) | glove_model_status(u->glove, t));
    }
    return 0xFF;
  }
  if (offset == 6 && u->backend == REAL) {
    int lines = 0;
    ioctl(u->fd, TIOCMGET, &lines);
    uint8_t v = 0;
    for (const auto& m : MODEM_STATUS)
      if (lines & m.line) v |= m.bit;
    return v;
  }
  return 0xFF;
}

void port_out(uint16_t port, uint8_t value) {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  uint64_t t = bus_step(1);
  if (port == 0x43) {
    // 0x00 latches channel 0; 0x34 or 0x36 sets it up for a new count.
    if ((value & 0xC0) == 0) {
      if ((value & 0x30) == 0) {
        latched_count = pit_count_at(t / BUS_UNITS_PER_COUNT);
        latch_bytes_left = 2;
      } else {
        // A new setup starts again at the low byte, dropping a half-written count.
        timer_write_high = false;
      }
    }
    return;
  }
  if (port == 0x40) {
    if (!timer_write_high) {
      timer_write_low = value;
      timer_write_high = true;
    } else {
      timer_write_high = false;
      // Writing 0x34 and then 0x12 sets the count 0x1234. The timer is reprogrammed only when the
      // high byte arrives.
      pit_reprogram(static_cast<uint16_t>(timer_write_low | (value << 8)));
    }
    return;
  }
  int offset = 0;
  PortUnit* u = unit_of(port, &offset);
  if (u == nullptr) return;
  if (u->kind == PRINTER) {
    if (offset == 0) {
      // The latch is kept even with nothing connected, because port_in reads it back.
      u->data = value;
      if (u->backend == REAL) {
        unsigned char v = value;
        ioctl(u->fd, PPWDATA, &v);
      }
      // Models sharing the port both see the same byte at the same bus time.
      if (u->glove) glove_model_write(u->glove, value, t);
      if (u->glasses) glasses_model_write(u->glasses, value, t);
    } else if (offset == 2) {
      u->control = value;
      if (u->backend == REAL) {
        unsigned char v = value;
        ioctl(u->fd, PPWCONTROL, &v);
      }
    }
    return;
  }
  // Of the serial registers only modem control has an effect; writes to the others just take bus
  // time.
  if (offset != 4) return;
  u->data = value;
  if (u->backend == REAL) {
    int lines = 0;
    ioctl(u->fd, TIOCMGET, &lines);
    // Starts from the lines as they are, so that only the five in the table change. A value of
    // 0x03 raises DTR and RTS and drops OUT1, OUT2 and the loop line.
    for (const auto& m : MODEM_CONTROL) lines = (value & m.bit) ? (lines | m.line) : (lines & ~m.line);
    ioctl(u->fd, TIOCMSET, &lines);
  }
  if (u->glasses) glasses_model_write(u->glasses, value, t);
}

uint8_t port_read_timer(uint32_t n) {
  // Without this, n - 1 would wrap round to 4294967295 accesses.
  if (n == 0) return 0;
  std::lock_guard<std::recursive_mutex> g(port_lock);
  // n reads of the free-running count: the bus time of the last one decides
  // what it reads.
  bus_step(n - 1);
  return port_in(0x40);
}

uint64_t port_bus_time() {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  return bus_units / BUS_UNITS_PER_COUNT;
}

void ports_start() {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  register_exit();
}

void ports_reset() {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  close_all_units();
  // Lets units open again even after the exit handler's function has run.
  ports_closed = false;
}

GloveModelReport glove_model_report() {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  GloveModelReport r{};
  // Only units already opened are seen. A glove that is set but whose port has not been accessed
  // yet counts as not attached.
  for (PortUnit& u : units) {
    if (u.glove == nullptr) continue;
    r.attached = 1;
    glove_model_counts(u.glove, &r.mode_commands, &r.reports_sent, &r.misuse_count, &r.misuse);
  }
  return r;
}

std::vector<char> glasses_model_frames() {
  std::lock_guard<std::recursive_mutex> g(port_lock);
  uint64_t now = clock_now() * BUS_UNITS_PER_COUNT;
  if (now < bus_units) now = bus_units;
  // The first unit in table order that has glasses answers, so printer ports come before serial
  // ones. With none the result is empty.
  for (PortUnit& u : units)
    if (u.glasses) return glasses_model_frames(u.glasses, now);
  return {};
}

// The talumen program: usage and version, then the start-up and main loop.
#include <cstdio>
#include <cstring>

#include "render/png_picture.h"
#include "shell/screen_commands.h"
#include "shell/startup.h"
#include "world_files/mesh_module.h"

// Answers the two informational options itself and hands any other command line to startup, which
// reads the files, opens the display and runs the main loop until it stops. The mesh reader and
// PNG writer are put in place first, because startup loads the file arguments and does not return
// before the loop has ended. The usage text is kept by hand apart from the code that acts on it:
// apply_switch handles most switches, while /K and a leading /C are picked out in startup's own
// passes over the arguments.
static const char USAGE[] =
    "usage: talumen [/C config] [switches] [files...]\n"
    "\n"
    "Files: PLG object files (.plg), mesh files of modelling programs (.obj,\n"
    ".stl, .ply, .gltf, .glb, .3ds, .dae, .off and the other formats of the\n"
    "Assimp library), figure files (.fig) and world files.\n"
    "The configuration file is talumen.cfg unless /C names another first.\n"
    "\n"
    "Switches (written with / or -, letter case ignored):\n"
    "  /1 /2      shutter glasses on the first or second serial port\n"
    "  /A         set bit 0x002 of new objects' flags\n"
    "  /B         palette option for the video driver\n"
    "  /C n       stereo screen distance (after the first argument)\n"
    "  /E n       stereo eye spacing\n"
    "  /G         use the glove or 6D pointer\n"
    "  /H         use the head tracker\n"
    "  /J         set bit 0x100 of new objects' flags\n"
    "  /K         let world scripts run commands and write outside this directory\n"
    "  /M         stereo side by side (split screen)\n"
    "  /P         clear bits 0x001, 0x002 and 0x100 of new objects' flags\n"
    "  /R         swap the eyes\n"
    "  /S x       stereo world scale\n"
    "  /W         stereo on separate outputs\n"
    "  /X         stereo with shutter glasses\n"
    "\n"
    "\n"
    "Environment:\n"
    "  TALUMEN=DIR                 load path put in front of bare file names\n"
    "  TALUMEN_KEYS=FILE           key script: keys and pointer events read ahead of\n"
    "                              the keyboard; the program ends when it is used up\n"
    "  TALUMEN_LOG=FILE            the diagnostic log (script errors); - for stderr\n"
    "  TALUMEN_CLOCK=real          real time with the headless driver vdmem.tvd\n"
    "                              (default: virtual time, byte-identical runs)\n"
    "  TALUMEN_STEREO_VIEW=anaglyph  /W's two eye outputs as one red/cyan picture\n"
    "  TALUMEN_SCREEN_DUMP=PREFIX  write the screen as PREFIX0001.ppm, ... at each key read\n"
    "  TALUMEN_POSE_FILE=FILE      poses for the posefile.tvd pointer driver, one a line\n"
    "  TALUMEN_RENDER_LIMIT=KB,N   a fixed renderer capacity (40,800 as designed)\n"
    "                              instead of memory that grows to fit the scene\n"
    "  TALUMEN_LPT1=WHAT           what is on a printer port (also TALUMEN_LPT2, _LPT3):\n"
    "                              nothing, a real port or a glove model (docs/devices.md)\n"
    "  TALUMEN_COM1=WHAT           what is on a serial port's modem lines (also\n"
    "                              TALUMEN_COM2): nothing, a real port or a glasses model\n"
    "  TALUMEN_OPENTRACK_PORT=N    UDP port of the OpenTrack receiver (4242)\n"
    "  TALUMEN_OPENTRACK_ADDRESS=A address it listens on (127.0.0.1)\n"
    "  TALUMEN_SHUTTER_PORT=0xNNN  port of the shutter.tvd glasses (0x378)\n"
    "\n"
    "The manual: docs/README.md in the source tree (share/doc/talumen when installed).\n";

int main(int argc, char** argv) {
  // The whole command line is searched before anything is loaded, so "talumen room.wld --help"
  // prints the usage and never opens room.wld. The first match wins, and the match is exact:
  // "--HELP" goes on to startup, where apply_switch sees '-' as its letter and ignores it.
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(USAGE, stdout);
      // exit_cleanup is registered only inside startup, so returning here prints no credits and
      // leaves the status at 0.
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("talumen %s\n", TALUMEN_VERSION);
      return 0;
    }
  }
  // The program reads mesh files through the mesh reader module, loaded
  // on the first one, and writes PNG pictures through the library it
  // links; the script runner, built without them, does neither.
  use_mesh_reader_module();
  set_png_writer(png_save);
  startup(argc, argv);
  // Returning runs exit_cleanup through atexit, and that ends the process with
  // program_state.exit_status, so this 0 does not decide the status the caller sees.
  return 0;
}

// The user manual (docs/*.md) against the real program, so that the manual
// cannot drift from what the program does:
// - a block marked <!-- file: PATH --> is exactly the file PATH;
// - a block marked <!-- excerpt: PATH --> holds lines of PATH, in order;
// - a block marked <!-- output: PATH ARGS --> is what the program prints on
//   its standard output when it runs PATH (a KEX script through
//   talumen-kex with the arguments, or a world file headless), and one
//   marked <!-- errors: PATH --> what talumen-kex prints on its error stream;
// - every picture of docs/pictures/pictures.txt is what the program draws
//   now, headless, for that world and key script, and the palette pictures
//   are made by the palette tool from the chart the program draws;
// - every example file is shown in the manual, every script example is run
//   and every world example is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "../../tools/pictures/png_write.h"
#include "run_program.h"
#include "scene_files.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) { return read_whole_file(path.string()); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

// One marked block of the manual.
struct Block {
  std::string manual;  // file name of the manual page
  int line = 0;        // line of the marker
  std::string kind;    // file, excerpt, output, errors
  std::vector<std::string> args;  // the path, then any arguments
  std::string text;    // the block's lines, each ended by a newline
};

// Every marked block of every page of docs/.
std::vector<Block> manual_blocks() {
  std::vector<Block> blocks;
  std::vector<fs::path> pages;
  for (const auto& e : fs::directory_iterator(fs::path(source_dir()) / "docs")) {
    if (e.path().extension() == ".md") pages.push_back(e.path());
  }
  std::sort(pages.begin(), pages.end());
  for (const fs::path& page : pages) {
    std::vector<std::string> lines = split_lines(read_file(page));
    for (size_t i = 0; i < lines.size(); i++) {
      const std::string& l = lines[i];
      if (l.rfind("<!-- ", 0) != 0 || l.size() < 9 || l.compare(l.size() - 4, 4, " -->") != 0) continue;
      std::string inside = l.substr(5, l.size() - 9);
      size_t colon = inside.find(": ");
      if (colon == std::string::npos) continue;
      Block b;
      b.manual = page.filename().string();
      b.line = static_cast<int>(i) + 1;
      b.kind = inside.substr(0, colon);
      b.args = words(inside.substr(colon + 2));
      size_t j = i + 1;
      while (j < lines.size() && lines[j].empty()) j++;
      if (j >= lines.size() || lines[j].rfind("```", 0) != 0) {
        ADD_FAILURE() << b.manual << ":" << b.line << ": a marker not followed by a code block";
        continue;
      }
      for (j++; j < lines.size() && lines[j].rfind("```", 0) != 0; j++) b.text += lines[j] + "\n";
      blocks.push_back(b);
      i = j;
    }
  }
  return blocks;
}

// The example files: everything below docs/examples and worlds/tutorial.
std::vector<std::string> example_files() {
  std::vector<std::string> files;
  for (const char* dir : {"docs/examples", "worlds/tutorial"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(source_dir()) / dir)) {
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), source_dir()).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A scratch copy of the folder that holds the directory of an example
// (docs/examples or worlds: examples may use their neighbours' files), so
// that what the example writes stays out of the source tree. Returns the
// example's directory in the copy.
std::string copy_directory(const std::string& relative_dir, const ScratchDir& scratch) {
  fs::path dir(relative_dir);
  fs::copy(fs::path(source_dir()) / dir.parent_path(), scratch.path, fs::copy_options::recursive);
  return scratch.file(dir.filename().string());
}

std::string headless_config() { return source_dir() + "/docs/examples/world/headless.cfg"; }

// Runs an example: a .kex file through talumen-kex with the arguments, a
// world file through talumen headless with the arguments as its key script
// (by default one that quits at once).
ProgramRun run_example(const std::vector<std::string>& args, const ScratchDir& scratch) {
  fs::path path(args[0]);
  const std::string dir = copy_directory(path.parent_path().string(), scratch);
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (path.extension() == ".kex") {
    rest.insert(rest.begin(), path.filename().string());
    return run_program("talumen-kex", rest, dir);
  }
  std::string keys;
  for (const std::string& k : rest) keys += k + " ";
  scratch.write(".keys", (rest.empty() ? std::string("q") : keys) + "\n");
  return run_program("talumen", {"/C", headless_config(), path.filename().string()}, dir,
                     {{"TALUMEN_KEYS", scratch.file(".keys")}});
}

TEST(Manual, EveryMarkedBlockMatchesTheFileOrTheProgram) {
  std::vector<Block> blocks = manual_blocks();
  ASSERT_GT(blocks.size(), 20u);
  for (const Block& b : blocks) {
    SCOPED_TRACE(b.manual + ":" + std::to_string(b.line) + " " + b.kind + " " + b.args[0]);
    ASSERT_FALSE(b.args.empty());
    const fs::path path = fs::path(source_dir()) / b.args[0];
    ASSERT_TRUE(fs::exists(path)) << "no such file";
    if (b.kind == "file") {
      EXPECT_EQ(b.text, read_file(path)) << "python3 tools/update_manual.py brings the block up to date";
    } else if (b.kind == "excerpt") {
      std::vector<std::string> file = split_lines(read_file(path));
      size_t at = 0;
      for (const std::string& line : split_lines(b.text)) {
        if (line == "...") continue;
        while (at < file.size() && file[at] != line) at++;
        EXPECT_LT(at, file.size()) << "line not in the file (in this order): " << line;
        if (at < file.size()) at++;
      }
    } else if (b.kind == "output" || b.kind == "errors") {
      ScratchDir scratch;
      ProgramRun run = run_example(b.args, scratch);
      EXPECT_EQ(b.text, b.kind == "output" ? run.out : run.err)
          << "python3 tools/update_manual.py brings the block up to date; the error stream:\n" << run.err;
    } else {
      ADD_FAILURE() << "unknown marker kind";
    }
  }
}

// Every example file is shown (whole or in part) in the manual, and every
// script example has its output shown.
TEST(Manual, EveryExampleFileIsShownAndEveryScriptRun) {
  std::set<std::string> shown, run;
  for (const Block& b : manual_blocks()) {
    if (b.kind == "file" || b.kind == "excerpt") shown.insert(b.args[0]);
    if (b.kind == "output" || b.kind == "errors") run.insert(b.args[0]);
  }
  std::string all;
  for (const auto& e : fs::directory_iterator(fs::path(source_dir()) / "docs")) {
    if (e.path().extension() == ".md") all += read_file(e.path());
  }
  for (const std::string& f : example_files()) {
    const std::string ext = fs::path(f).extension().string();
    if (ext == ".pal" || ext == ".pcx" || read_file(fs::path(source_dir()) / f).find('\0') != std::string::npos) {
      // Binary files cannot be shown; the manual names them.
      EXPECT_NE(all.find(fs::path(f).filename().string()), std::string::npos) << f << " is not named in the manual";
      continue;
    }
    EXPECT_TRUE(shown.count(f)) << f << " is not shown in the manual";
    if (fs::path(f).extension() == ".kex" && f.rfind("docs/examples/kex/", 0) == 0) {
      EXPECT_TRUE(run.count(f)) << f << " has no output shown in the manual";
    }
  }
}

// The palette file of the examples is the one its script writes.
TEST(Manual, ThePaletteFileIsWhatItsScriptWrites) {
  ScratchDir scratch;
  const std::string dir = copy_directory("docs/examples/world", scratch);
  fs::remove(dir + "/sunset.pal");
  ProgramRun run = run_program("talumen-kex", {"make_palette.kex"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir + "/sunset.pal"), read_file(fs::path(source_dir()) / "docs/examples/world/sunset.pal"));
  EXPECT_EQ(read_file(dir + "/sunset.pal").size(), 768u);
}

// Every statement of the reference tables is used by an example file, so
// every statement has an example that the suite runs or reads.
TEST(Manual, EveryStatementOfTheReferenceHasAnExample) {
  std::set<std::string> used;
  for (const std::string& f : example_files()) {
    const std::string ext = fs::path(f).extension().string();
    if (ext != ".wld" && ext != ".cfg") continue;
    for (const std::string& line : split_lines(read_file(fs::path(source_dir()) / f))) {
      std::vector<std::string> w = words(line);
      if (!w.empty() && w[0][0] != '#') used.insert(w[0]);
    }
  }
  int keywords = 0;
  for (const std::string& line : split_lines(read_file(fs::path(source_dir()) / "docs/world-files.md"))) {
    if (line.rfind("| `", 0) != 0) continue;
    // Every statement named in the row's first cell: `keyword ...`.
    std::string cell = line.substr(2, line.find(" |", 2) - 2);
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1)) {
      std::string code = cell.substr(at + 1, cell.find('`', at + 1) - at - 1);
      std::string keyword = code.substr(0, code.find(' '));
      if (keyword.empty() || !std::islower(static_cast<unsigned char>(keyword[0]))) continue;
      if (keyword == "ticker" || keyword == "spinner" || keyword == "sculspin") keyword = "task";
      keywords++;
      EXPECT_TRUE(used.count(keyword)) << "no example uses the statement " << keyword;
    }
  }
  EXPECT_GT(keywords, 50);
}

// One line of docs/pictures/pictures.txt.
struct PictureRun {
  std::string picture, dir, world, at, keys;
};

std::vector<PictureRun> picture_list() {
  std::vector<PictureRun> list;
  for (const std::string& line : split_lines(read_file(fs::path(source_dir()) / "docs/pictures/pictures.txt"))) {
    std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '#') continue;
    PictureRun p{w[0], w[1], w[2], w[3], ""};
    for (size_t i = 4; i < w.size(); i++) p.keys += (i > 4 ? " " : "") + w[i];
    list.push_back(p);
  }
  return list;
}

// The screen of the line: the one shown at key read number N, or for
// "last" the one when the main loop read the script's last key (the dump
// before the one the quit question's unanswered read leaves).
Dump screen_at_last_key(const PictureRun& p, const ScratchDir& scratch, std::string* ppm_path) {
  const std::string dir = copy_directory(p.dir, scratch);
  scratch.write(".keys", p.keys + "\n");
  ProgramRun run = run_program("talumen", {"/C", headless_config(), p.world}, dir,
                               {{"TALUMEN_KEYS", scratch.file(".keys")},
                                {"TALUMEN_SCREEN_DUMP", scratch.file(".shot")}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Dump> dumps = read_dumps(scratch.file(".shot"));
  const size_t n = p.at == "last" ? dumps.size() - 1 : static_cast<size_t>(std::stoi(p.at));
  if (dumps.size() < 2 || n < 1 || n > dumps.size()) {
    ADD_FAILURE() << "the key script left " << dumps.size() << " screens";
    return {};
  }
  char name[32];
  std::snprintf(name, sizeof name, ".shot%04zu.ppm", n);
  *ppm_path = scratch.file(name);
  return dumps[n - 1];
}

std::vector<uint8_t> file_bytes(const fs::path& path) {
  std::string s = read_file(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The picture a PNG file holds, RGB, through libpng (empty when libpng
// cannot read it).
png_write::Picture decode_png(const std::vector<uint8_t>& png) {
  png_write::Picture p;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return p;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb = std::move(rgb);
  return p;
}

TEST(Manual, ThePicturesAreWhatTheProgramDraws) {
  std::vector<PictureRun> list = picture_list();
  ASSERT_GE(list.size(), 6u);
  const fs::path pictures = fs::path(source_dir()) / "docs/pictures";
  for (const PictureRun& p : list) {
    SCOPED_TRACE(p.picture + " of " + p.dir + "/" + p.world);
    ScratchDir scratch;
    std::string ppm;
    Dump screen = screen_at_last_key(p, scratch, &ppm);
    ASSERT_EQ(screen.size(), 320u * 200u * 3u);
    if (p.picture == "palette") {
      ScratchDir out;
      ProgramRun tool = run_program("talumen-palette-pictures", {ppm, out.path}, out.path);
      ASSERT_EQ(tool.status, 0) << tool.err;
      for (const char* name : {"palette.png", "palette-chart.png"}) {
        png_write::Picture made = decode_png(file_bytes(out.file(name)));
        png_write::Picture shown = decode_png(file_bytes(pictures / name));
        EXPECT_TRUE(made.width == shown.width && made.height == shown.height && made.rgb == shown.rgb)
            << name << " differs from what the program draws; run tools/manual_pictures.sh";
      }
    } else {
      png_write::Picture shown = decode_png(file_bytes(pictures / p.picture));
      EXPECT_TRUE(shown.width == 320 && shown.height == 200 && shown.rgb == screen)
          << "the program draws another picture; run tools/manual_pictures.sh";
    }
  }
}

// Every world file of the examples and the tutorial is drawn for a
// picture, and every picture is shown in the manual.
TEST(Manual, EveryWorldExampleHasAPictureInTheManual) {
  std::set<std::string> drawn, pictures;
  for (const PictureRun& p : picture_list()) {
    drawn.insert(p.dir + "/" + p.world);
    pictures.insert(p.picture == "palette" ? "palette.png" : p.picture);
    if (p.picture == "palette") pictures.insert("palette-chart.png");
  }
  for (const std::string& f : example_files()) {
    if (fs::path(f).extension() == ".wld" && f.find("shapes.wld") == std::string::npos) {
      EXPECT_TRUE(drawn.count(f)) << f << " is not drawn by docs/pictures/pictures.txt";
    }
  }
  std::string all;
  for (const auto& e : fs::directory_iterator(fs::path(source_dir()) / "docs")) {
    if (e.path().extension() == ".md") all += read_file(e.path());
  }
  for (const std::string& picture : pictures) {
    EXPECT_NE(all.find("pictures/" + picture), std::string::npos) << picture << " is not shown in the manual";
  }
}

// The picture tools refuse what is not a screen dump instead of writing
// a picture of garbage.
TEST(Manual, PictureToolsRefuseFilesThatAreNoPictures) {
  ScratchDir scratch;
  scratch.write("not.ppm", "P3 1 1 255 0 0 0\n");
  ProgramRun png = run_program("talumen-png", {"not.ppm", "out.png"}, scratch.path);
  EXPECT_EQ(png.status, 1);
  EXPECT_FALSE(fs::exists(scratch.file("out.png")));
  ProgramRun palette = run_program("talumen-palette-pictures", {"not.ppm", scratch.path}, scratch.path);
  EXPECT_EQ(palette.status, 1);
  EXPECT_FALSE(fs::exists(scratch.file("palette.png")));
}

// Every picture of the manual decodes to the screen the program draws, and
// pictures of many colours (true colour) and of long runs and repeated rows
// decode to their pixels.
TEST(Manual, PngWriterPicturesDecodeToTheirPixels) {
  png_write::Picture many{300, 3, {}};
  for (int i = 0; i < 900; i++) {
    many.rgb.insert(many.rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 3), static_cast<uint8_t>(i % 7)});
  }
  png_write::Picture flat{320, 200, std::vector<uint8_t>(320 * 200 * 3, 0)};
  for (size_t i = 0; i < flat.rgb.size(); i += 997) flat.rgb[i] = 200;
  for (const png_write::Picture& p : {many, flat}) {
    png_write::Picture back = decode_png(png_write::encode(p));
    EXPECT_EQ(back.width, p.width);
    EXPECT_EQ(back.height, p.height);
    EXPECT_TRUE(back.rgb == p.rgb);
  }
  ScratchDir scratch;
  std::string ppm;
  Dump screen = screen_at_last_key(picture_list().at(1), scratch, &ppm);
  png_write::Picture shown = decode_png(file_bytes(fs::path(source_dir()) / "docs/pictures" / picture_list().at(1).picture));
  EXPECT_EQ(shown.width, 320);
  EXPECT_TRUE(shown.rgb == screen);
}

// A picture of few colours is written as a palette PNG of just those
// colours, and one of more than 256 in true colour.
TEST(Manual, PngWriterWritesPalettePicturesWhereTheyFit) {
  png_write::Picture few{3, 2, {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255}};
  png_write::Picture many{300, 1, {}};
  for (int i = 0; i < 300; i++) many.rgb.insert(many.rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7});
  const struct {
    const png_write::Picture* picture;
    bool palette;
    unsigned colours;
  } cases[] = {{&few, true, 3}, {&many, false, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> png = png_write::encode(*c.picture);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    EXPECT_EQ((image.format & PNG_FORMAT_FLAG_COLORMAP) != 0, c.palette);
    if (c.palette) {
      EXPECT_EQ(image.colormap_entries, c.colours);
    }
    png_image_free(&image);
    EXPECT_TRUE(decode_png(png).rgb == c.picture->rgb);
  }
}

}  // namespace

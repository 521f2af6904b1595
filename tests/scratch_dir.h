// A scratch directory for tests: made fresh under the system's temporary
// directory, files written and read below it, removed with all it holds
// when the object goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ScratchDir {
  std::string path;

  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talumen-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    path = buffer.data();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The full path of a name below the directory.
  std::string file(const std::string& name) const { return path + "/" + name; }
  // Writes a file below the directory (making the folders on its way) and
  // returns its full path.
  std::string write(const std::string& name, const std::string& text) const {
    std::string full = file(name);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    return full;
  }
  // Reads a file below the directory ("" when missing).
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// A scratch directory that is the working directory while the object
// lives; the one before is restored when it goes.
struct ScratchWorkingDir {
  ScratchDir scratch;
  std::filesystem::path dir{scratch.path};
  std::filesystem::path old_cwd = std::filesystem::current_path();

  ScratchWorkingDir() { std::filesystem::current_path(dir); }
  ~ScratchWorkingDir() { std::filesystem::current_path(old_cwd); }
  ScratchWorkingDir(const ScratchWorkingDir&) = delete;
  ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;
};

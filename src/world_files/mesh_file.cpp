// Mesh files through the Assimp library: the file's scene is walked node by
// node, each mesh under a node becomes one Object (or several, when one Rep
// cannot hold it), and with segments the nodes become a Segment tree.
#include "world_files/mesh_file.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <png.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "builtin_palette.h"
#include "geometry/fixed_point.h"
#include "geometry/matrix.h"
#include "geometry/object.h"
#include "geometry/segment.h"
#include "platform/host_files.h"
#include "platform/log.h"
#include "world_files/object_file.h"

namespace {

// ---------------------------------------------------------------- files

// A file the library reads, through the system's names. Some of the
// library's readers read on and on at the end of a damaged file; a stream
// read that often past its end stops the read with an error, which the
// library turns into its reason.
class MeshStream : public Assimp::IOStream {
 public:
  explicit MeshStream(FILE* file) : file_(file) {}
  ~MeshStream() override { std::fclose(file_); }
  size_t Read(void* buffer, size_t size, size_t count) override {
    size_t n = std::fread(buffer, size, count, file_);
    if (n == 0 && ++reads_at_end_ > MAX_READS_AT_END) throw std::runtime_error("the file ends inside its data");
    return n;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
    if (offset > static_cast<size_t>(LONG_MAX)) return aiReturn_FAILURE;
    return std::fseek(file_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
  }
  size_t Tell() const override {
    long at = std::ftell(file_);
    return at < 0 ? 0 : static_cast<size_t>(at);
  }
  size_t FileSize() const override {
    long at = std::ftell(file_);
    if (at < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(file_);
    std::fseek(file_, at, SEEK_SET);
    return end < 0 ? 0 : static_cast<size_t>(end);
  }
  void Flush() override {}

 private:
  static constexpr int MAX_READS_AT_END = 1000;
  FILE* file_;
  int reads_at_end_ = 0;
};

// The files of a mesh (the file itself and the material, buffer and
// texture files it names) are opened as the system opens names: the name
// as given, with '\' read as '/', or matched ignoring letter case.
class MeshFiles : public Assimp::IOSystem {
 public:
  bool Exists(const char* name) const override {
    char found[PATH_TEXT_SIZE];
    return resolve_read_name(name, found, sizeof found);
  }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* name, const char* mode) override {
    if (std::strchr(mode, 'w') || std::strchr(mode, 'a')) return nullptr;
    FILE* f = open_for_reading(name, "rb");
    return f ? new (std::nothrow) MeshStream(f) : nullptr;
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }
};

// ---------------------------------------------------------------- colours

// A 6-bit palette component on the 0-255 scale.
inline int component_8bit(uint8_t v) { return ((v & 0x3F) << 2) | ((v & 0x3F) >> 4); }

// The brightness whose fully lit shade is s (1-14): the largest d with
// (128 * (d >> 1)) / 1088 = s, so the face is as bright as its shade allows.
uint8_t brightness_for_shade(int s) {
  int half = (1088 * (s + 1) - 1) / 128;
  int d = 2 * half + 1;
  return static_cast<uint8_t>(d > 255 ? 255 : d);
}

// Per-load cache of the colour word of each RGB colour met.
struct ColourMatcher {
  const uint8_t* palette;
  std::unordered_map<uint32_t, uint16_t> known;

  uint16_t word(uint8_t r, uint8_t g, uint8_t b) {
    uint32_t key = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    auto found = known.find(key);
    if (found != known.end()) return found->second;
    uint16_t w = nearest_colour_word(r, g, b, palette);
    known.emplace(key, w);
    return w;
  }
};

uint8_t unit_to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// ---------------------------------------------------------------- textures

// A decoded texture, RGB, row 0 at the top.
struct Texture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Reads the picture whose header png_image_begin_read_ took; frees the
// library's state on failure.
bool finish_png(png_image* image, Texture* t) {
  image->format = PNG_FORMAT_RGB;
  if (image->width == 0 || image->height == 0 || image->width > 16384 || image->height > 16384) {
    png_image_free(image);
    return false;
  }
  t->width = static_cast<int>(image->width);
  t->height = static_cast<int>(image->height);
  t->rgb.resize(PNG_IMAGE_SIZE(*image));
  if (!png_image_finish_read(image, nullptr, t->rgb.data(), 0, nullptr)) {
    png_image_free(image);
    t->rgb.clear();
    return false;
  }
  return true;
}

// The diffuse texture of a material, when it is a PNG picture (embedded in
// the file or a file beside it) or an uncompressed embedded picture.
bool load_texture(const aiScene* scene, const aiMaterial* material, const char* model_path, Texture* t) {
  aiString name;
  if (material->GetTexture(aiTextureType_DIFFUSE, 0, &name) != AI_SUCCESS &&
      material->GetTexture(aiTextureType_BASE_COLOR, 0, &name) != AI_SUCCESS)
    return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (const aiTexture* embedded = scene->GetEmbeddedTexture(name.C_Str())) {
    if (embedded->mHeight == 0) {
      if (!png_image_begin_read_from_memory(&image, embedded->pcData, embedded->mWidth)) return false;
      return finish_png(&image, t);
    }
    t->width = static_cast<int>(embedded->mWidth);
    t->height = static_cast<int>(embedded->mHeight);
    size_t n = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
    t->rgb.resize(3 * n);
    for (size_t i = 0; i < n; i++) {
      t->rgb[3 * i] = embedded->pcData[i].r;
      t->rgb[3 * i + 1] = embedded->pcData[i].g;
      t->rgb[3 * i + 2] = embedded->pcData[i].b;
    }
    return n > 0;
  }
  char beside[PATH_TEXT_SIZE];
  char found[PATH_TEXT_SIZE];
  if (!name_beside(model_path, name.C_Str(), beside, sizeof beside)) copy_field(beside, PATH_TEXT_SIZE, name.C_Str());
  if (!resolve_read_name(beside, found, sizeof found)) return false;
  FILE* f = open_for_reading(found, "rb");
  if (!f) return false;
  bool ok = png_image_begin_read_from_stdio(&image, f) && finish_png(&image, t);
  std::fclose(f);
  return ok;
}

// The texel under a texture coordinate, repeating the picture; v = 0 is the
// bottom row, as the library gives coordinates.
const uint8_t* texel(const Texture& t, double u, double v) {
  u -= std::floor(u);
  v -= std::floor(v);
  int x = static_cast<int>(u * t.width);
  int y = static_cast<int>((1.0 - v) * t.height);
  if (x >= t.width) x = t.width - 1;
  if (y >= t.height) y = t.height - 1;
  if (y < 0) y = 0;
  return &t.rgb[3 * (static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x))];
}

// The mean colour of the texture under a face: points spread evenly over
// each triangle of the face's fan in texture space.
void mean_texture_colour(const Texture& t, const aiVector3D* uv, const unsigned* corners, unsigned n, uint8_t out[3]) {
  constexpr int STEPS = 6;
  double sum[3] = {0, 0, 0};
  double count = 0;
  for (unsigned k = 1; k + 1 < n; k++) {
    const aiVector3D& a = uv[corners[0]];
    const aiVector3D& b = uv[corners[k]];
    const aiVector3D& c = uv[corners[k + 1]];
    for (int i = 0; i <= STEPS; i++)
      for (int j = 0; i + j <= STEPS; j++) {
        double wb = (i + 1.0 / 3) / (STEPS + 1), wc = (j + 1.0 / 3) / (STEPS + 1), wa = 1.0 - wb - wc;
        const uint8_t* p = texel(t, wa * a.x + wb * b.x + wc * c.x, wa * a.y + wb * b.y + wc * c.y);
        for (int q = 0; q < 3; q++) sum[q] += p[q];
        count++;
      }
  }
  for (int q = 0; q < 3; q++) out[q] = count > 0 ? static_cast<uint8_t>(std::lround(sum[q] / count)) : 0;
}

// ---------------------------------------------------------------- transforms

// An affine transform in floating point: x' = m x + t.
struct Affine {
  double m[3][3];
  double t[3];
};

Affine from_ai(const aiMatrix4x4& a) {
  return Affine{{{a.a1, a.a2, a.a3}, {a.b1, a.b2, a.b3}, {a.c1, a.c2, a.c3}}, {a.a4, a.b4, a.c4}};
}

Affine product(const Affine& a, const Affine& b) {
  Affine c;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    c.t[i] = a.m[i][0] * b.t[0] + a.m[i][1] * b.t[1] + a.m[i][2] * b.t[2] + a.t[i];
  }
  return c;
}

double determinant(const double m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The world-frame transform of a node: the load scale and shift after the
// file's transform, with z negated on both sides (x_world = S F G F x, where
// F negates z), applied to points whose z is already negated.
Affine world_frame(const Affine& g, const MeshLoadOptions& o) {
  const double s[3] = {o.scale_x, o.scale_y, o.scale_z};
  const double f[3] = {1, 1, -1};
  const double shift[3] = {static_cast<double>(o.shift_x), static_cast<double>(o.shift_y),
                           static_cast<double>(o.shift_z)};
  Affine w;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) w.m[i][j] = s[i] * f[i] * g.m[i][j] * f[j];
    w.t[i] = s[i] * f[i] * g.t[i] + shift[i];
  }
  return w;
}

// The rotation of a linear map (its columns made orthonormal in order, the
// third the cross product of the first two, so it never mirrors); identity
// when the map flattens space.
void rotation_of(const double m[3][3], double r[3][3]) {
  double c0[3] = {m[0][0], m[1][0], m[2][0]};
  double c1[3] = {m[0][1], m[1][1], m[2][1]};
  double n0 = std::sqrt(c0[0] * c0[0] + c0[1] * c0[1] + c0[2] * c0[2]);
  double d = 0;
  if (n0 > 1e-12) {
    for (double& v : c0) v /= n0;
    d = c0[0] * c1[0] + c0[1] * c1[1] + c0[2] * c1[2];
  }
  for (int i = 0; i < 3; i++) c1[i] -= d * c0[i];
  double n1 = std::sqrt(c1[0] * c1[0] + c1[1] * c1[1] + c1[2] * c1[2]);
  if (n0 <= 1e-12 || n1 <= 1e-12) {
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) r[i][j] = i == j ? 1.0 : 0.0;
    return;
  }
  for (double& v : c1) v /= n1;
  double c2[3] = {c0[1] * c1[2] - c0[2] * c1[1], c0[2] * c1[0] - c0[0] * c1[2], c0[0] * c1[1] - c0[1] * c1[0]};
  for (int i = 0; i < 3; i++) {
    r[i][0] = c0[i];
    r[i][1] = c1[i];
    r[i][2] = c2[i];
  }
}

// A rotation and translation as a Matrix (2.29 entries, translation cut
// toward zero).
Matrix to_matrix(const double r[3][3], const double t[3]) {
  Matrix m;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) m.r[i][j] = static_cast<int32_t>(std::lround(r[i][j] * FRACT_ONE));
    m.t[i] = trunc_to_int32(t[i]);
  }
  return m;
}

// ---------------------------------------------------------------- faces

struct Point3 {
  int32_t x, y, z;
  bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct Point3Hash {
  // The three coordinates folded together, then mixed so that every bit
  // of them reaches the low bits a table index takes.
  size_t operator()(const Point3& p) const {
    uint64_t h = (uint64_t{static_cast<uint32_t>(p.x)} << 32 | static_cast<uint32_t>(p.y)) ^
                 (uint64_t{static_cast<uint32_t>(p.z)} * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }
};

// The faces of one mesh under one node, on welded whole-unit vertices.
struct FaceSet {
  std::vector<Point3> verts;
  std::vector<uint32_t> corners;   // every face's vertex indices, one after another
  std::vector<uint32_t> starts;    // where each face begins in corners; one more entry at the end
  std::vector<uint16_t> colours;   // colour word of each face

  void add_face(const uint32_t* c, size_t n, uint16_t colour) {
    corners.insert(corners.end(), c, c + n);
    starts.push_back(static_cast<uint32_t>(corners.size()));
    colours.push_back(colour);
  }
  size_t face_count() const { return colours.size(); }
};

// Twice the area vector of a polygon (Newell's method), in floating point.
void area_vector(const std::vector<Point3>& v, const uint32_t* c, size_t n, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (size_t i = 0; i < n; i++) {
    const Point3& a = v[c[i]];
    const Point3& b = v[c[(i + 1) % n]];
    out[0] += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
    out[1] += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
    out[2] += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
  }
}

bool has_area(const std::vector<Point3>& v, const uint32_t* c, size_t n) {
  double a[3];
  area_vector(v, c, n, a);
  return a[0] != 0 || a[1] != 0 || a[2] != 0;
}

// Cuts a polygon into triangles by ear clipping in the plane it faces most,
// keeping the corner order of each triangle; triangles without area are
// left out.
void triangulate(FaceSet* set, const uint32_t* c, size_t n, uint16_t colour) {
  double normal[3];
  area_vector(set->verts, c, n, normal);
  int axis = 0;
  for (int k = 1; k < 3; k++)
    if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
  const int u = (axis + 1) % 3, w = (axis + 2) % 3;
  const double sign = normal[axis] >= 0 ? 1.0 : -1.0;
  auto coord = [&](uint32_t i, int k) {
    const Point3& p = set->verts[i];
    return static_cast<double>(k == 0 ? p.x : k == 1 ? p.y : p.z);
  };
  auto cross = [&](uint32_t a, uint32_t b, uint32_t d) {
    return sign * ((coord(b, u) - coord(a, u)) * (coord(d, w) - coord(a, w)) -
                   (coord(b, w) - coord(a, w)) * (coord(d, u) - coord(a, u)));
  };
  std::vector<uint32_t> ring(c, c + n);
  while (ring.size() > 3) {
    size_t m = ring.size();
    size_t ear = m;
    for (size_t i = 0; i < m && ear == m; i++) {
      uint32_t a = ring[(i + m - 1) % m], b = ring[i], d = ring[(i + 1) % m];
      if (cross(a, b, d) <= 0) continue;
      bool empty = true;
      for (size_t k = 0; k < m && empty; k++) {
        uint32_t p = ring[k];
        if (p == a || p == b || p == d) continue;
        if (cross(a, b, p) >= 0 && cross(b, d, p) >= 0 && cross(d, a, p) >= 0) empty = false;
      }
      if (empty) ear = i;
    }
    if (ear == m) ear = 0;  // no ear: a polygon that crosses itself is cut as a fan
    uint32_t tri[3] = {ring[(ear + m - 1) % m], ring[ear], ring[(ear + 1) % m]};
    if (has_area(set->verts, tri, 3)) set->add_face(tri, 3, colour);
    ring.erase(ring.begin() + static_cast<long>(ear));
  }
  if (has_area(set->verts, ring.data(), 3)) set->add_face(ring.data(), 3, colour);
}

// ---------------------------------------------------------------- the reader

struct Reader {
  const aiScene* scene;
  const char* path;
  const MeshLoadOptions& options;
  MeshLoad* out;
  ColourMatcher colours;
  std::vector<int> texture_of;  // per material: index into textures, -1 none, -2 not tried
  std::vector<Texture> textures;
  bool failed = false;

  const Texture* texture(unsigned material_index) {
    if (material_index >= scene->mNumMaterials) return nullptr;
    if (texture_of.empty()) texture_of.assign(scene->mNumMaterials, -2);
    int& k = texture_of[material_index];
    if (k == -2) {
      Texture t;
      if (load_texture(scene, scene->mMaterials[material_index], path, &t)) {
        textures.push_back(std::move(t));
        k = static_cast<int>(textures.size()) - 1;
      } else {
        k = -1;
      }
    }
    return k >= 0 ? &textures[static_cast<size_t>(k)] : nullptr;
  }

  // The colour word of a face of the mesh: the mean of its texture under it,
  // or of its vertex colours, or its material's diffuse colour; the default
  // surface when it has none of them.
  uint16_t face_colour(const aiMesh* mesh, const aiFace& face) {
    if (mesh->HasTextureCoords(0)) {
      if (const Texture* t = texture(mesh->mMaterialIndex)) {
        uint8_t c[3];
        mean_texture_colour(*t, mesh->mTextureCoords[0], face.mIndices, face.mNumIndices, c);
        return colours.word(c[0], c[1], c[2]);
      }
    }
    if (mesh->HasVertexColors(0)) {
      float sum[3] = {0, 0, 0};
      for (unsigned k = 0; k < face.mNumIndices; k++) {
        const aiColor4D& c = mesh->mColors[0][face.mIndices[k]];
        sum[0] += c.r;
        sum[1] += c.g;
        sum[2] += c.b;
      }
      float n = static_cast<float>(face.mNumIndices);
      return colours.word(unit_to_byte(sum[0] / n), unit_to_byte(sum[1] / n), unit_to_byte(sum[2] / n));
    }
    return material_colour(mesh->mMaterialIndex);
  }

  uint16_t material_colour(unsigned index) {
    if (index >= scene->mNumMaterials) return MESH_DEFAULT_COLOUR;
    const aiMaterial* m = scene->mMaterials[index];
    aiString name;
    aiColor4D c;
    if (m->Get(AI_MATKEY_BASE_COLOR, c) != AI_SUCCESS) {
      // A file without materials gets a stand-in from the library: one
      // under the library's default name, or one without a name and with
      // a diffuse colour only (OFF, PLY).
      if (m->Get(AI_MATKEY_NAME, name) != AI_SUCCESS || std::string_view(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME)
        return MESH_DEFAULT_COLOUR;
      if (m->Get(AI_MATKEY_COLOR_DIFFUSE, c) != AI_SUCCESS) return MESH_DEFAULT_COLOUR;
    }
    return colours.word(unit_to_byte(c.r), unit_to_byte(c.g), unit_to_byte(c.b));
  }

  // The faces of a mesh with every vertex through the transform (file
  // coordinates, z negated first), welded where they meet at the same whole
  // unit.
  void build_faces(const aiMesh* mesh, const Affine& v, bool reverse, FaceSet* set) {
    // Welding through an open-addressed table of vertex numbers, at most
    // half full.
    size_t slots = 16;
    while (slots < 2 * static_cast<size_t>(mesh->mNumVertices)) slots *= 2;
    std::vector<uint32_t> table(slots, UINT32_MAX);
    std::vector<uint32_t> index_of(mesh->mNumVertices);
    set->verts.reserve(mesh->mNumVertices);
    for (unsigned i = 0; i < mesh->mNumVertices; i++) {
      const aiVector3D& p = mesh->mVertices[i];
      const double q[3] = {p.x, p.y, -static_cast<double>(p.z)};
      int32_t c[3];
      for (int k = 0; k < 3; k++) c[k] = trunc_to_int32(v.m[k][0] * q[0] + v.m[k][1] * q[1] + v.m[k][2] * q[2] + v.t[k]);
      Point3 key{c[0], c[1], c[2]};
      size_t at = Point3Hash{}(key) & (slots - 1);
      while (table[at] != UINT32_MAX && !(set->verts[table[at]] == key)) at = (at + 1) & (slots - 1);
      if (table[at] == UINT32_MAX) {
        table[at] = static_cast<uint32_t>(set->verts.size());
        set->verts.push_back(key);
      }
      index_of[i] = table[at];
    }
    set->corners.reserve(3 * static_cast<size_t>(mesh->mNumFaces));
    set->starts.reserve(mesh->mNumFaces);
    set->colours.reserve(mesh->mNumFaces);
    // A mesh coloured by its material alone has one colour for every face.
    const bool per_face = mesh->HasVertexColors(0) || (mesh->HasTextureCoords(0) && texture(mesh->mMaterialIndex));
    const uint16_t mesh_colour = per_face ? 0 : material_colour(mesh->mMaterialIndex);
    std::vector<uint32_t> ring;
    for (unsigned f = 0; f < mesh->mNumFaces; f++) {
      const aiFace& face = mesh->mFaces[f];
      ring.clear();
      for (unsigned k = 0; k < face.mNumIndices; k++) {
        unsigned i = face.mIndices[reverse ? face.mNumIndices - 1 - k : k];
        if (i >= mesh->mNumVertices) {
          ring.clear();
          break;
        }
        uint32_t w = index_of[i];
        if (ring.empty() || ring.back() != w) ring.push_back(w);
      }
      while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
      if (ring.size() < 3 || !has_area(set->verts, ring.data(), ring.size())) {
        out->degenerate++;
        continue;
      }
      uint16_t colour = per_face ? face_colour(mesh, face) : mesh_colour;
      if (ring.size() > static_cast<size_t>(MESH_MAX_CORNERS)) {
        out->triangulated++;
        triangulate(set, ring.data(), ring.size(), colour);
      } else {
        set->add_face(ring.data(), ring.size(), colour);
      }
    }
  }

  // One Object of the faces [first, last) of the set, with the vertices they
  // use; null without memory.
  Object* make_object(const FaceSet& set, size_t first, size_t last, std::vector<int32_t>& local) {
    std::vector<uint32_t> used;
    for (size_t f = first; f < last; f++)
      for (uint32_t k = f == 0 ? 0 : set.starts[f - 1]; k < set.starts[f]; k++) {
        uint32_t g = set.corners[k];
        if (local[g] < 0) {
          local[g] = static_cast<int32_t>(used.size());
          used.push_back(g);
        }
      }
    Object* o = new_object(static_cast<int>(used.size()), static_cast<int>(last - first));
    if (o) {
      for (uint32_t g : used) add_vertex(o, set.verts[g].x, set.verts[g].y, set.verts[g].z);
      for (size_t f = first; f < last && o; f++) {
        uint32_t begin = f == 0 ? 0 : set.starts[f - 1];
        Polygon* p = add_polygon(o, set.colours[f], static_cast<int>(set.starts[f] - begin));
        if (!p) {
          free_object(o);
          o = nullptr;
          break;
        }
        for (uint32_t k = begin; k < set.starts[f]; k++) add_point(o, p, local[set.corners[k]]);
      }
    }
    for (uint32_t g : used) local[g] = -1;
    if (o) {
      compute_object_geometry(o);
      set_sort_type(o, options.sort);
    }
    return o;
  }

  // The set as Objects, as many as it takes for each Rep to hold its
  // vertices and polygons.
  bool make_objects(const FaceSet& set, std::vector<Object*>* objects) {
    std::vector<int32_t> local(set.verts.size(), -1);
    std::vector<uint8_t> seen(set.verts.size(), 0);
    size_t first = 0;
    while (first < set.face_count()) {
      // Faces are taken while the vertices they bring fit one Rep.
      size_t last = first, nverts = 0;
      std::vector<uint32_t> marked;
      while (last < set.face_count() && last - first < static_cast<size_t>(MAX_REP_COUNT)) {
        uint32_t begin = last == 0 ? 0 : set.starts[last - 1];
        size_t extra = 0;
        for (uint32_t k = begin; k < set.starts[last]; k++)
          if (!seen[set.corners[k]]) extra++;
        if (nverts + extra > static_cast<size_t>(MAX_REP_COUNT)) break;
        for (uint32_t k = begin; k < set.starts[last]; k++) {
          uint32_t g = set.corners[k];
          if (!seen[g]) {
            seen[g] = 1;
            marked.push_back(g);
            nverts++;
          }
        }
        last++;
      }
      for (uint32_t g : marked) seen[g] = 0;
      Object* o = make_object(set, first, last, local);
      if (!o) return false;
      objects->push_back(o);
      first = last;
    }
    return true;
  }

  // Reads a node and its children. parent_file is the parent's transform in
  // the file; parent_r and parent_t are the world rotation and place of the
  // parent's Segment (segments only).
  void read_node(const aiNode* node, const Affine& parent_file, Segment* parent_segment, const double parent_r[3][3],
                 const double parent_t[3]) {
    if (failed) return;
    Affine file = product(parent_file, from_ai(node->mTransformation));
    Affine world = world_frame(file, options);
    const bool reverse = determinant(file.m) < 0;
    Affine vertex = world;  // baked: the whole transform goes into the vertices
    Segment* segment = nullptr;
    double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, t[3] = {world.t[0], world.t[1], world.t[2]};
    if (options.segments) {
      // The Segment carries the rotation and place; the vertices keep the
      // rest (scale, shear, a mirror).
      rotation_of(world.m, r);
      for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) vertex.m[i][j] = r[0][i] * world.m[0][j] + r[1][i] * world.m[1][j] + r[2][i] * world.m[2][j];
        vertex.t[i] = 0;
      }
      double jr[3][3], jt[3], d[3];
      for (int i = 0; i < 3; i++) d[i] = t[i] - parent_t[i];
      for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) jr[i][j] = parent_r[0][i] * r[0][j] + parent_r[1][i] * r[1][j] + parent_r[2][i] * r[2][j];
        jt[i] = parent_r[0][i] * d[0] + parent_r[1][i] * d[1] + parent_r[2][i] * d[2];
      }
      segment = new_segment(parent_segment);
      if (!segment) {
        failed = true;
        return;
      }
      Matrix joint = to_matrix(jr, jt);
      set_joint_matrix(segment, &joint);
      if (node->mName.length > 0) set_segment_name(segment, node->mName.C_Str());
    }
    bool named = false;
    for (unsigned k = 0; k < node->mNumMeshes && !failed; k++) {
      if (node->mMeshes[k] >= scene->mNumMeshes) continue;
      FaceSet set;
      build_faces(scene->mMeshes[node->mMeshes[k]], vertex, reverse, &set);
      std::vector<Object*> objects;
      if (!make_objects(set, &objects)) failed = true;
      for (Object* o : objects) {
        MeshPart part;
        part.object = o;
        if (!named) part.name = node->mName.C_Str();
        if (segment) {
          // The node's Segment carries its first Object; each further one
          // rides on a child Segment that does not move against it.
          Segment* carrier = segment;
          if (named || segment->object) carrier = new_segment(segment);
          if (!carrier) {
            free_object(o);
            failed = true;
            continue;
          }
          attach_object(carrier, o);
          set_object_owner(o, carrier);
          part.segment = carrier;
        }
        named = true;
        out->faces += get_polygon_count(o);
        out->parts.push_back(std::move(part));
      }
    }
    for (unsigned c = 0; c < node->mNumChildren; c++) read_node(node->mChildren[c], file, segment, r, t);
  }

  static int get_polygon_count(const Object* o) {
    int16_t n = 0;
    get_rep_counts(o, nullptr, &n);
    return n;
  }
};

}  // namespace

uint16_t nearest_colour_word(uint8_t r, uint8_t g, uint8_t b, const uint8_t* palette) {
  uint8_t builtin[768];
  if (!palette) {
    builtin_palette_256(builtin);
    palette = builtin;
  }
  int best_hue = 0, best_shade = 14;
  long best = -1;
  for (int h = 0; h < 16; h++)
    for (int s = 1; s <= 14; s++) {
      const uint8_t* p = palette + 3 * (16 * h + s);
      long dr = component_8bit(p[0]) - r, dg = component_8bit(p[1]) - g, db = component_8bit(p[2]) - b;
      long d = dr * dr + dg * dg + db * db;
      if (best < 0 || d < best) {
        best = d;
        best_hue = h;
        best_shade = s;
      }
    }
  return static_cast<uint16_t>(SURFACE_COSINE | (best_hue << 8) | brightness_for_shade(best_shade));
}

void free_mesh_load(MeshLoad* load) {
  if (load->root) delete_segment(load->root, nullptr);
  for (MeshPart& p : load->parts) free_object(p.object);
  *load = MeshLoad{};
}

// The library's PLY reader runs off the end of a header that has no
// end_header line, reading for ever or past its memory: such a file is
// refused before the library sees it. The header is the text up to that
// line, within the first 64 KB.
static bool ply_header_ends(const char* path) {
  FILE* f = open_for_reading(path, "rb");
  if (!f) return false;
  static char head[65536];
  size_t n = std::fread(head, 1, sizeof head - 1, f);
  std::fclose(f);
  head[n] = '\0';
  if (std::strncmp(head, "ply", 3) != 0) return true;  // not PLY: the library says what it is
  for (const char* p = head; (p = std::strstr(p, "end_header")) != nullptr; p++) {
    bool line_start = p == head || p[-1] == '\n' || p[-1] == '\r';
    char after = p[10];
    if (line_start && (after == '\n' || after == '\r' || after == ' ')) return true;
  }
  return false;
}

bool load_mesh_file(const char* path, const MeshLoadOptions& options, MeshLoad* out) {
  char found[PATH_TEXT_SIZE];
  if (!resolve_read_name(path, found, sizeof found)) {
    out->error = "cannot open the file";
    return false;
  }
  if (!ply_header_ends(found)) {
    out->error = "the PLY header has no end_header line";
    return false;
  }
  try {
    Assimp::Importer importer;
    importer.SetIOHandler(new MeshFiles);
    const aiScene* scene = importer.ReadFile(found, aiProcess_ValidateDataStructure);
    if (!scene || !scene->mRootNode) {
      const char* reason = importer.GetErrorString();
      out->error = reason && *reason ? reason : "the library could not read the file";
      return false;
    }
    Reader reader{scene, found, options, out, ColourMatcher{options.palette, {}}, {}, {}};
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double origin[3] = {0, 0, 0};
    if (options.segments) {
      out->root = new_segment(options.parent);
      if (!out->root) reader.failed = true;
    }
    const Affine unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
    if (!reader.failed) reader.read_node(scene->mRootNode, unit, out->root, identity, origin);
    if (reader.failed) {
      free_mesh_load(out);
      out->error = "no memory for the objects";
      return false;
    }
  } catch (const std::bad_alloc&) {
    free_mesh_load(out);
    out->error = "no memory for the objects";
    return false;
  }
  if (out->parts.empty() && out->root) {
    delete_segment(out->root, nullptr);
    out->root = nullptr;
  }
  const int objects = static_cast<int>(out->parts.size());
  log_printf("%s: %d faces in %d object%s; %d cut into triangles, %d without area dropped\n", path, out->faces,
             objects, objects == 1 ? "" : "s", out->triangulated, out->degenerate);
  return true;
}

// The mesh reader behind the object file reader. The library opens the file
// itself, and the files beside it (materials, buffers, textures), by name:
// it is given the path of the open file, so it reads the very file the
// caller opened. Every mode reads the whole file; only the hierarchy option
// changes what is built.
void read_mesh_objects(FILE* file, const char* name, const ObjectLoadOptions& options, ObjectFileResult* result) {
  char path[PATH_TEXT_SIZE];
  if (!open_file_path(file, path, sizeof path)) copy_field(path, PATH_TEXT_SIZE, name);
  MeshLoadOptions mesh;
  mesh.scale_x = options.scale_x;
  mesh.scale_y = options.scale_y;
  mesh.scale_z = options.scale_z;
  mesh.shift_x = options.shift_x;
  mesh.shift_y = options.shift_y;
  mesh.shift_z = options.shift_z;
  mesh.sort = options.sort;
  mesh.palette = options.palette;
  mesh.segments = options.hierarchy;
  mesh.parent = options.parent;
  MeshLoad load;
  if (!load_mesh_file(path, mesh, &load)) {
    // The reason outlives the read: the error text is read after it.
    static char reason[512];
    std::snprintf(reason, sizeof reason, "the mesh library cannot read the file: %s", load.error.c_str());
    result->error.code = OBJECT_FILE_UNREADABLE;
    result->error.text = reason;
    return;
  }
  for (MeshPart& part : load.parts) {
    result->objects.push_back(part.object);
    result->names.push_back(std::move(part.name));
  }
  result->root = load.root;
}

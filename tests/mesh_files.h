// Mesh files written by the tests themselves, one writer per format: a
// mesh of vertices and faces (corners counter-clockwise seen from the front,
// in the right-handed, +Y up frame of the formats) with one diffuse colour,
// as OBJ with its MTL, STL (text and binary), PLY, glTF (.gltf and .glb),
// 3DS, Collada and OFF, and as the PLG text of the same shape in the world's
// frame (z negated).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct TestMesh {
  std::vector<std::array<float, 3>> verts;
  std::vector<std::vector<int>> faces;
  float rgb[3] = {1.0f, 0.0f, 0.0f};  // diffuse colour, 0-1
  std::string name = "shape";
};

// A square pyramid standing on the ground: base side 2h, apex at height
// 2h, centred on (x, y, z), five vertices and six triangles (the base in two).
inline TestMesh pyramid_mesh(float x, float y, float z, float h) {
  TestMesh m;
  m.verts = {{x - h, y, z - h}, {x + h, y, z - h}, {x + h, y, z + h}, {x - h, y, z + h}, {x, y + 2 * h, z}};
  // Seen from outside: the sides counter-clockwise, the base seen from below.
  m.faces = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 3, 2}, {0, 2, 1}};
  return m;
}

namespace mesh_files {

inline std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", static_cast<double>(v));
  return b;
}

// Fan triangles of every face.
inline std::vector<std::array<int, 3>> triangles(const TestMesh& m) {
  std::vector<std::array<int, 3>> t;
  for (const auto& f : m.faces)
    for (size_t k = 1; k + 1 < f.size(); k++) t.push_back({f[0], f[k], f[k + 1]});
  return t;
}

inline void put_u16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
inline void put_u32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; k++) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
inline void put_f32(std::string& s, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  put_u32(s, u);
}

inline std::string base64(const std::string& data) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t v = (uint32_t{static_cast<uint8_t>(data[i])} << 16) | (uint32_t{static_cast<uint8_t>(data[i + 1])} << 8) |
                 static_cast<uint8_t>(data[i + 2]);
    for (int k = 3; k >= 0; k--) out.push_back(A[(v >> (6 * k)) & 63]);
  }
  if (i < data.size()) {
    uint32_t v = uint32_t{static_cast<uint8_t>(data[i])} << 16;
    if (i + 1 < data.size()) v |= uint32_t{static_cast<uint8_t>(data[i + 1])} << 8;
    out.push_back(A[(v >> 18) & 63]);
    out.push_back(A[(v >> 12) & 63]);
    out.push_back(i + 1 < data.size() ? A[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace mesh_files

// OBJ text naming the material file mtl_name (written by mtl_text).
inline std::string obj_text(const TestMesh& m, const std::string& mtl_name) {
  std::string s = "# written by a test\nmtllib " + mtl_name + "\no " + m.name + "\n";
  for (const auto& v : m.verts)
    s += "v " + mesh_files::num(v[0]) + " " + mesh_files::num(v[1]) + " " + mesh_files::num(v[2]) + "\n";
  s += "usemtl paint\n";
  for (const auto& f : m.faces) {
    s += "f";
    for (int i : f) s += " " + std::to_string(i + 1);
    s += "\n";
  }
  return s;
}

inline std::string mtl_text(const TestMesh& m) {
  return "newmtl paint\nKd " + mesh_files::num(m.rgb[0]) + " " + mesh_files::num(m.rgb[1]) + " " +
         mesh_files::num(m.rgb[2]) + "\n";
}

inline std::string stl_text(const TestMesh& m) {
  std::string s = "solid " + m.name + "\n";
  for (const auto& t : mesh_files::triangles(m)) {
    s += " facet normal 0 0 0\n  outer loop\n";
    for (int i : t)
      s += "   vertex " + mesh_files::num(m.verts[static_cast<size_t>(i)][0]) + " " +
           mesh_files::num(m.verts[static_cast<size_t>(i)][1]) + " " + mesh_files::num(m.verts[static_cast<size_t>(i)][2]) + "\n";
    s += "  endloop\n endfacet\n";
  }
  return s + "endsolid " + m.name + "\n";
}

inline std::string stl_binary(const TestMesh& m) {
  std::string s(80, ' ');
  s.replace(0, 13, "binary mesh  ");
  auto tris = mesh_files::triangles(m);
  mesh_files::put_u32(s, static_cast<uint32_t>(tris.size()));
  for (const auto& t : tris) {
    for (int k = 0; k < 3; k++) mesh_files::put_f32(s, 0.0f);
    for (int i : t)
      for (int k = 0; k < 3; k++) mesh_files::put_f32(s, m.verts[static_cast<size_t>(i)][static_cast<size_t>(k)]);
    mesh_files::put_u16(s, 0);
  }
  return s;
}

// PLY text with a colour on every vertex.
inline std::string ply_text(const TestMesh& m) {
  std::string s = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(m.verts.size()) +
                  "\nproperty float x\nproperty float y\nproperty float z\n"
                  "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                  "element face " + std::to_string(m.faces.size()) +
                  "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& v : m.verts) {
    s += mesh_files::num(v[0]) + " " + mesh_files::num(v[1]) + " " + mesh_files::num(v[2]);
    for (float c : m.rgb) s += " " + std::to_string(static_cast<int>(c * 255.0f + 0.5f));
    s += "\n";
  }
  for (const auto& f : m.faces) {
    s += std::to_string(f.size());
    for (int i : f) s += " " + std::to_string(i);
    s += "\n";
  }
  return s;
}

inline std::string off_text(const TestMesh& m) {
  std::string s = "OFF\n" + std::to_string(m.verts.size()) + " " + std::to_string(m.faces.size()) + " 0\n";
  for (const auto& v : m.verts) s += mesh_files::num(v[0]) + " " + mesh_files::num(v[1]) + " " + mesh_files::num(v[2]) + "\n";
  for (const auto& f : m.faces) {
    s += std::to_string(f.size());
    for (int i : f) s += " " + std::to_string(i);
    s += "\n";
  }
  return s;
}

// The binary buffer of a glTF file: positions, then 32-bit indices.
inline std::string gltf_buffer(const TestMesh& m) {
  std::string b;
  for (const auto& v : m.verts)
    for (float c : v) mesh_files::put_f32(b, c);
  for (const auto& t : mesh_files::triangles(m))
    for (int i : t) mesh_files::put_u32(b, static_cast<uint32_t>(i));
  return b;
}

// The glTF JSON; uri is the buffer's data URI, or "" for a .glb's own chunk.
inline std::string gltf_json(const TestMesh& m, const std::string& uri) {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const auto& v : m.verts)
    for (int k = 0; k < 3; k++) {
      lo[k] = v[static_cast<size_t>(k)] < lo[k] ? v[static_cast<size_t>(k)] : lo[k];
      hi[k] = v[static_cast<size_t>(k)] > hi[k] ? v[static_cast<size_t>(k)] : hi[k];
    }
  const size_t positions = m.verts.size() * 12, indices = mesh_files::triangles(m).size() * 12;
  using mesh_files::num;
  std::string s = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],";
  s += "\"nodes\":[{\"name\":\"" + m.name + "\",\"mesh\":0}],";
  s += "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"material\":0}]}],";
  s += "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[" + num(m.rgb[0]) + "," + num(m.rgb[1]) + "," +
       num(m.rgb[2]) + ",1]}}],";
  s += "\"buffers\":[{\"byteLength\":" + std::to_string(positions + indices);
  if (!uri.empty()) s += ",\"uri\":\"" + uri + "\"";
  s += "}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(positions) +
       "},{\"buffer\":0,\"byteOffset\":" + std::to_string(positions) + ",\"byteLength\":" + std::to_string(indices) + "}],";
  s += "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(m.verts.size()) +
       ",\"type\":\"VEC3\",\"min\":[" + num(lo[0]) + "," + num(lo[1]) + "," + num(lo[2]) + "],\"max\":[" + num(hi[0]) +
       "," + num(hi[1]) + "," + num(hi[2]) + "]},";
  s += "{\"bufferView\":1,\"componentType\":5125,\"count\":" + std::to_string(indices / 4) + ",\"type\":\"SCALAR\"}]}";
  return s;
}

inline std::string gltf_text(const TestMesh& m) {
  return gltf_json(m, "data:application/octet-stream;base64," + mesh_files::base64(gltf_buffer(m)));
}

inline std::string glb_binary(const TestMesh& m) {
  std::string json = gltf_json(m, "");
  while (json.size() % 4) json.push_back(' ');
  std::string bin = gltf_buffer(m);
  while (bin.size() % 4) bin.push_back('\0');
  std::string s;
  mesh_files::put_u32(s, 0x46546C67);  // "glTF"
  mesh_files::put_u32(s, 2);
  mesh_files::put_u32(s, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  mesh_files::put_u32(s, static_cast<uint32_t>(json.size()));
  mesh_files::put_u32(s, 0x4E4F534A);  // "JSON"
  s += json;
  mesh_files::put_u32(s, static_cast<uint32_t>(bin.size()));
  mesh_files::put_u32(s, 0x004E4942);  // "BIN\0"
  s += bin;
  return s;
}

// A 3DS chunk: id, length of the whole chunk, then its data.
inline std::string chunk_3ds(uint16_t id, const std::string& data) {
  std::string s;
  mesh_files::put_u16(s, id);
  mesh_files::put_u32(s, static_cast<uint32_t>(6 + data.size()));
  return s + data;
}

// A 3DS file: one material with the diffuse colour, one triangle mesh
// using it.
inline std::string three_ds_binary(const TestMesh& m) {
  auto tris = mesh_files::triangles(m);
  std::string colour;
  for (float c : m.rgb) colour.push_back(static_cast<char>(static_cast<int>(c * 255.0f + 0.5f)));
  std::string material = chunk_3ds(0xA000, std::string("paint") + '\0') + chunk_3ds(0xA020, chunk_3ds(0x0011, colour));
  std::string verts;
  mesh_files::put_u16(verts, static_cast<uint16_t>(m.verts.size()));
  // 3DS files are +Z up: the file's (x, y, z) is (x, -z, y) of the mesh.
  for (const auto& v : m.verts) {
    mesh_files::put_f32(verts, v[0]);
    mesh_files::put_f32(verts, -v[2]);
    mesh_files::put_f32(verts, v[1]);
  }
  std::string faces;
  mesh_files::put_u16(faces, static_cast<uint16_t>(tris.size()));
  for (const auto& t : tris) {
    for (int i : t) mesh_files::put_u16(faces, static_cast<uint16_t>(i));
    mesh_files::put_u16(faces, 7);
  }
  std::string uses = std::string("paint") + '\0';
  mesh_files::put_u16(uses, static_cast<uint16_t>(tris.size()));
  for (size_t k = 0; k < tris.size(); k++) mesh_files::put_u16(uses, static_cast<uint16_t>(k));
  faces += chunk_3ds(0x4130, uses);
  std::string trimesh = chunk_3ds(0x4110, verts) + chunk_3ds(0x4120, faces);
  std::string object = chunk_3ds(0x4000, m.name + '\0' + chunk_3ds(0x4100, trimesh));
  std::string version;
  mesh_files::put_u32(version, 3);
  return chunk_3ds(0x4D4D, chunk_3ds(0x0002, version) + chunk_3ds(0x3D3D, chunk_3ds(0xAFFF, material) + object));
}

inline std::string collada_text(const TestMesh& m) {
  using mesh_files::num;
  std::string positions, counts, indices;
  for (const auto& v : m.verts) positions += num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + " ";
  for (const auto& f : m.faces) {
    counts += std::to_string(f.size()) + " ";
    for (int i : f) indices += std::to_string(i) + " ";
  }
  const std::string nv = std::to_string(m.verts.size());
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                  "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n"
                  "<library_effects><effect id=\"paint-fx\"><profile_COMMON><technique sid=\"common\"><lambert>"
                  "<diffuse><color>" + num(m.rgb[0]) + " " + num(m.rgb[1]) + " " + num(m.rgb[2]) + " 1</color></diffuse>"
                  "</lambert></technique></profile_COMMON></effect></library_effects>\n"
                  "<library_materials><material id=\"paint\"><instance_effect url=\"#paint-fx\"/></material></library_materials>\n"
                  "<library_geometries><geometry id=\"g\"><mesh>\n"
                  "<source id=\"g-pos\"><float_array id=\"g-pos-a\" count=\"" + std::to_string(3 * m.verts.size()) + "\">" +
                  positions + "</float_array><technique_common><accessor source=\"#g-pos-a\" count=\"" + nv +
                  "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
                  "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
                  "<vertices id=\"g-v\"><input semantic=\"POSITION\" source=\"#g-pos\"/></vertices>\n"
                  "<polylist material=\"m\" count=\"" + std::to_string(m.faces.size()) +
                  "\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><vcount>" + counts + "</vcount><p>" + indices +
                  "</p></polylist>\n</mesh></geometry></library_geometries>\n"
                  "<library_visual_scenes><visual_scene id=\"s\"><node id=\"" + m.name + "\" name=\"" + m.name +
                  "\"><instance_geometry url=\"#g\"><bind_material><technique_common>"
                  "<instance_material symbol=\"m\" target=\"#paint\"/></technique_common></bind_material>"
                  "</instance_geometry></node></visual_scene></library_visual_scenes>\n"
                  "<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
  return s;
}

// The PLG text of the same shape in the world's frame: z negated, corners in
// the same order, every face in the colour word given as text.
inline std::string plg_of_mesh(const TestMesh& m, const std::string& colour) {
  std::string s = m.name + " " + std::to_string(m.verts.size()) + " " + std::to_string(m.faces.size()) + "\n";
  for (const auto& v : m.verts)
    s += std::to_string(static_cast<long>(v[0])) + " " + std::to_string(static_cast<long>(v[1])) + " " +
         std::to_string(static_cast<long>(-v[2])) + "\n";
  for (const auto& f : m.faces) {
    s += colour + " " + std::to_string(f.size());
    for (int i : f) s += " " + std::to_string(i);
    s += "\n";
  }
  return s;
}

// Every format's file of the mesh: (file name, bytes) pairs, the OBJ with
// its MTL beside it. The name stem is "shape".
struct MeshFormat {
  const char* name;        // file to load
  bool carries_colour;     // the file gives the faces the mesh's colour
  bool keeps_polygons;     // faces of more than three corners stay whole
};
inline const std::vector<MeshFormat>& mesh_formats() {
  static const std::vector<MeshFormat> formats = {
      {"shape.obj", true, true},   {"shape.stl", false, false}, {"binary.stl", false, false},
      {"shape.ply", true, true},   {"shape.gltf", true, false}, {"shape.glb", true, false},
      {"shape.3ds", true, false},  {"shape.dae", true, true},   {"shape.off", false, true},
  };
  return formats;
}
inline std::vector<std::pair<std::string, std::string>> mesh_format_files(const TestMesh& m) {
  return {{"shape.obj", obj_text(m, "shape.mtl")}, {"shape.mtl", mtl_text(m)},      {"shape.stl", stl_text(m)},
          {"binary.stl", stl_binary(m)},           {"shape.ply", ply_text(m)},      {"shape.gltf", gltf_text(m)},
          {"shape.glb", glb_binary(m)},            {"shape.3ds", three_ds_binary(m)}, {"shape.dae", collada_text(m)},
          {"shape.off", off_text(m)}};
}

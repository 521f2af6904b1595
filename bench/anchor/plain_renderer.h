// A plain painter's renderer in floating point, the anchor that Talumen's
// frames are measured against: shared vertices transformed once, back
// faces culled by their screen area, faces sorted far to near with
// std::sort and filled as memset spans into an 8-bit page. It lights each
// face as Talumen lights a Cosine-lit polygon on a 256-colour screen, so
// the two pictures can be compared pixel for pixel.
#pragma once

#include <cstdint>
#include <vector>

// Triangles that share vertices, counter-clockwise seen from the side they
// face (X right, Y up, Z forward), each with a Cosine-lit colour word.
struct PlainMesh {
  std::vector<float> xyz;         // 3 per vertex
  std::vector<int32_t> tris;      // 3 vertex indices per triangle
  std::vector<uint16_t> colours;  // hue in bits 8-11, brightness in 0-7
  std::vector<float> normals;     // 3 per triangle, unit, facing out; made by plain_prepare
};

// The camera: eye, the view's rows (right, up, forward), pixels per unit
// of x/z and y/z, the screen centre, the near plane, a directional light
// and the ambient level (0-128).
struct PlainCamera {
  float eye[3];
  float right[3], up[3], forward[3];
  float x_scale, y_scale;
  float centre_x, centre_y;
  float hither;
  float light[3];
  int ambient;
};

// Scratch kept from frame to frame, so that a frame allocates nothing once
// the first one has sized it.
struct PlainScratch {
  std::vector<float> sx, sy, z;
  struct Face {
    float depth;
    int32_t tri;
    uint8_t colour;
  };
  std::vector<Face> faces;
};

// Works out the face normals of a mesh whose triangles are in place.
void plain_prepare(PlainMesh* mesh);
// The palette index of a Cosine-lit colour word under light level g
// (128 x the cosine to the light) and the ambient level.
uint8_t plain_shade(uint16_t colour, int g, int ambient);
// Draws the mesh into the page (width x height bytes, one per pixel) over
// what is there; returns the number of faces drawn.
int plain_draw(const PlainMesh& mesh, const PlainCamera& cam, PlainScratch* scratch, uint8_t* page, int width,
               int height);

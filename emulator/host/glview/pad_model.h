// The controller and the sphere around it, as vertex tables and face lists (the vertex
// numbers of each face, each face ended by -1). Made by generate_pad_model.py.
#pragma once

#include <array>
#include <cstdint>

struct Mesh {
    const float (*vertices)[3];
    int vertexCount;
    const int* faces; // vertex numbers, each face ended by -1
    int faceListLength;
};

// Number of faces of a mesh (faces ended by -1).
int faceCount(const Mesh& mesh);

extern const Mesh bodyLeft;
extern const Mesh bodyRight;
extern const Mesh bodyCentre;
// The fourteen buttons in drawing order.
extern const std::array<Mesh, 14> buttonMeshes;
extern const Mesh sphereMesh;

struct PadButton {
    uint16_t bit;
    const char* name;
};
// Drawing order of the buttons and the keypad bit of each.
extern const std::array<PadButton, 14> padButtons;

// Where the key name of the button with this keypad bit floats; the origin for any other.
std::array<float, 3> labelPosition(uint16_t bit);

#!/usr/bin/env python3
"""Writes pad_model_data.cpp: the controller's meshes and the sphere around it.

The body is two hand grips and a bridge between them. Each grip is a lathe of 7 rings of
13 points between two poles (93 vertices, 182 triangles), its rings squarish ellipses in
x-z that narrow and move outwards towards the bottom of the grip. The bridge is 2 rings of
11 points between two poles (24 vertices, 44 triangles). Each button is a box (8 vertices,
12 triangles) on the front face, or on the back for the two triggers, placed on the spot
where its key name floats. The sphere is an icosahedron split twice (320 triangles) pushed
out to radius 20, each triangle with its own three vertices.

Every triangle is wound counter-clockwise seen from outside.

Usage: generate_pad_model.py > pad_model_data.cpp
"""
import math

def superellipse(c, n=3.0):
    return math.copysign(abs(c) ** (2.0 / n), c)

def lathe_faces(rings, segments):
    faces = []
    top, bottom = 0, 1 + rings * segments
    ring = lambda r, s: 1 + r * segments + (s % segments)
    for s in range(segments):
        faces.append([top, ring(0, s), ring(0, s + 1)])
    for r in range(rings - 1):
        for s in range(segments):
            faces.append([ring(r, s), ring(r + 1, s), ring(r + 1, s + 1)])
            faces.append([ring(r, s), ring(r + 1, s + 1), ring(r, s + 1)])
    for s in range(segments):
        faces.append([ring(rings - 1, s), bottom, ring(rings - 1, s + 1)])
    return faces

def orient(vertices, faces):
    """Winds every face counter-clockwise seen from outside (from the mesh's centre)."""
    n = len(vertices)
    centre = [sum(v[i] for v in vertices) / n for i in range(3)]
    out = []
    for f in faces:
        a, b, c = (vertices[i] for i in f)
        u = [b[i] - a[i] for i in range(3)]
        w = [c[i] - a[i] for i in range(3)]
        normal = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
        mid = [(a[i] + b[i] + c[i]) / 3 - centre[i] for i in range(3)]
        if sum(normal[i] * mid[i] for i in range(3)) < 0:
            f = [f[0], f[2], f[1]]
        out.append(f)
    return out

# Rings of the left grip from the top down: y, centre x, half width, front z, back z.
GRIP_RINGS = [
    (6.6, -7.0, 3.2, 1.2, -2.4),
    (5.2, -7.0, 4.3, 2.0, -3.4),
    (3.5, -7.0, 4.5, 2.3, -3.8),
    (1.5, -7.0, 4.4, 2.2, -3.6),
    (-1.5, -7.6, 3.4, 1.6, -3.0),
    (-5.0, -8.2, 2.6, 1.2, -2.6),
    (-8.5, -8.5, 2.0, 0.8, -2.0),
]
GRIP_SEGMENTS = 13

def grip(mirror):
    sx = -1.0 if mirror else 1.0
    vertices = [(sx * -7.0, 7.2, -0.6)]
    for y, cx, hw, zf, zb in GRIP_RINGS:
        for s in range(GRIP_SEGMENTS):
            t = 2 * math.pi * s / GRIP_SEGMENTS
            u, v = math.cos(t), math.sin(t)
            x = cx + hw * superellipse(u)
            z = (zf if v >= 0 else -zb) * superellipse(v)
            vertices.append((sx * x, y, z))
    vertices.append((sx * -8.5, -10.0, -0.8))
    return vertices, orient(vertices, lathe_faces(len(GRIP_RINGS), GRIP_SEGMENTS))

def bridge():
    segments = 11
    # Its ends lie inside the grips, so the body reads as one piece.
    vertices = [(-5.0, 3.2, -0.9)]
    for x in (-4.6, 4.6):
        for s in range(segments):
            t = 2 * math.pi * s / segments
            y = 3.2 + 2.8 * superellipse(math.cos(t))
            z = -0.9 + 2.2 * superellipse(math.sin(t))
            vertices.append((x, y, z))
    vertices.append((5.0, 3.2, -0.9))
    return vertices, orient(vertices, lathe_faces(2, segments))

def box(x0, x1, y0, y1, z0, z1):
    vertices = [(x, y, z) for z in (z0, z1) for y in (y0, y1) for x in (x0, x1)]
    quads = [(0, 1, 3, 2), (4, 5, 7, 6), (0, 1, 5, 4), (2, 3, 7, 6), (0, 2, 6, 4), (1, 3, 7, 5)]
    faces = []
    for a, b, c, d in quads:
        faces += [[a, b, c], [a, c, d]]
    return vertices, orient(vertices, faces)

FRONT = (1.7, 2.4)  # behind the floating name (z 2.5), standing out of the face
BACK = (-3.9, -3.0)

def pad_arms(cx, cy):
    """Up, left, down, right arms of a cross around (cx, cy); the names sit on them."""
    return {
        "up": box(cx - 0.4, cx + 0.4, cy + 0.4, cy + 1.4, *FRONT),
        "left": box(cx - 2.0, cx - 0.4, cy - 0.4, cy + 0.4, *FRONT),
        "down": box(cx - 0.4, cx + 0.4, cy - 1.4, cy - 0.4, *FRONT),
        "right": box(cx + 0.4, cx + 2.0, cy - 0.4, cy + 0.4, *FRONT),
    }

def small(x, y):
    return box(x - 0.5, x + 0.5, y - 0.35, y + 0.35, *FRONT)

left_pad = pad_arms(-8.0, 3.5)
right_pad = pad_arms(8.0, 3.5)
# Drawing order: Select, Start, L, R, B, A, left pad up, left, down, right, right pad up,
# left, down, right.
BUTTONS = [
    ("Select", small(-5.3, 2.0)),
    ("Start", small(-4.0, 1.5)),
    ("L", box(-10.8, -9.2, 2.5, 3.5, *BACK)),
    ("R", box(9.2, 10.8, 2.5, 3.5, *BACK)),
    ("B", small(4.0, 1.5)),
    ("A", small(5.3, 2.0)),
    ("LeftPadUp", left_pad["up"]),
    ("LeftPadLeft", left_pad["left"]),
    ("LeftPadDown", left_pad["down"]),
    ("LeftPadRight", left_pad["right"]),
    ("RightPadUp", right_pad["up"]),
    ("RightPadLeft", right_pad["left"]),
    ("RightPadDown", right_pad["down"]),
    ("RightPadRight", right_pad["right"]),
]

def sphere(radius=20.0, splits=2):
    t = (1 + math.sqrt(5)) / 2
    corners = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t),
               (0, -1, -t), (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
             (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
             (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    unit = lambda p: tuple(c / math.sqrt(sum(k * k for k in p)) for c in p)
    triangles = [tuple(unit(corners[i]) for i in f) for f in faces]
    for _ in range(splits):
        finer = []
        for a, b, c in triangles:
            ab = unit(tuple((a[i] + b[i]) / 2 for i in range(3)))
            bc = unit(tuple((b[i] + c[i]) / 2 for i in range(3)))
            ca = unit(tuple((c[i] + a[i]) / 2 for i in range(3)))
            finer += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        triangles = finer
    vertices = [tuple(radius * c for c in p) for tri in triangles for p in tri]
    return vertices, [[3 * i, 3 * i + 1, 3 * i + 2] for i in range(len(triangles))]

def emit(name, mesh):
    vertices, faces = mesh
    lines = [f"const float {name}Vertices[{len(vertices)}][3] = {{"]
    for v in vertices:
        lines.append("    {" + ", ".join(f"{c:.4f}f" for c in v) + "},")
    lines.append("};")
    lines.append(f"const int {name}Faces[{len(faces) * 4}] = {{")
    for f in faces:
        lines.append("    " + ", ".join(str(i) for i in f) + ", -1,")
    lines.append("};")
    return "\n".join(lines)

def main():
    meshes = [("left", grip(False)), ("right", grip(True)), ("centre", bridge())]
    meshes += [("button" + n, m) for n, m in BUTTONS]
    meshes.append(("sphere", sphere()))
    out = ["// Made by generate_pad_model.py; do not edit.", '#include "host/glview/pad_model.h"', "",
           "// clang-format off", "namespace {"]
    for name, mesh in meshes:
        out.append(emit(name, mesh))
    out.append("} // namespace")
    ref = lambda n, m: f"Mesh{{{n}Vertices, {len(m[0])}, {n}Faces, {len(m[1]) * 4}}}"
    out.append(f"const Mesh bodyLeft = {ref('left', meshes[0][1])};")
    out.append(f"const Mesh bodyRight = {ref('right', meshes[1][1])};")
    out.append(f"const Mesh bodyCentre = {ref('centre', meshes[2][1])};")
    out.append("const std::array<Mesh, 14> buttonMeshes = {{")
    for n, m in BUTTONS:
        out.append(f"    {ref('button' + n, m)},")
    out.append("}};")
    out.append(f"const Mesh sphereMesh = {ref('sphere', meshes[-1][1])};")
    out.append("// clang-format on")
    print("\n".join(out))

if __name__ == "__main__":
    main()

#pragma once
// Ground for a level: a height grid from a grayscale picture (or made from a seed), and areas of
// dirt, mud, snow and rock that set the wheels' grip and rolling resistance.
//
//   Heights    a binary PGM (P5, 8 or 16 bits) under assets/, or a generated grid for levels made
//              in code. Black is the object's height, white `heightScale` metres above it. The
//              grid covers `size` metres from the object's origin towards +x and +z, like the
//              HeightFieldCollider it fills (one on the same object; added when there is none).
//   Areas      `baseSurface` everywhere, then the area map (a second PGM: four bands of gray,
//              dirt, mud, snow, rock from dark to light), then `areas` in order (later ones win).
//   Wheels     a Terrain is the GroundSurface of its object: surfaceAt() answers with the grip
//              and rolling resistance of the surface under the point.
//   Drawing    buildMesh() hands out triangles with a colour per vertex for a renderer.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/physics/WheelCollider.h"

namespace tw {

class HeightFieldCollider;

enum class SurfaceKind : int32_t { Dirt = 0, Mud = 1, Snow = 2, Rock = 3 };

// How one kind of ground drives and looks. Soft ground (sinkDepth above 0) takes the tyres in
// and lets a spinning one dig deeper (WheelCollider says how).
using TerrainSurface = GroundSample;

// A painted patch, in the terrain's own metres (x, z from its origin): a circle when `radius` is
// above 0, else a rectangle of `size` centred on `centre`.
struct TerrainArea {
    SurfaceKind surface = SurfaceKind::Mud;
    Vec2 centre;
    Vec2 size{10, 10};
    float radius = 0;
    static void describe(Describe<TerrainArea>& d);
};

class Terrain : public GroundSurface {
public:
    // The most samples along a side of the height grid, generated or read from a picture: twice
    // the side of our largest level. The drawn grid grows with the square of it (at this size it
    // adds about as much memory as the rest of a level; at twice this, four times that).
    static constexpr int kMostSide = 513;

    // Height picture: a path under assets/ (or an absolute one); empty makes a grid from `seed`.
    std::string heightMap;
    uint32_t seed = 1;
    // Samples along each side of a generated grid (2 to kMostSide).
    int resolution = 129;
    // Metres covered along x and z, and the height of white.
    Vec2 size{200, 200};
    float heightScale = 20;

    SurfaceKind baseSurface = SurfaceKind::Dirt;
    // Area picture, stretched over the same `size`; empty for none.
    std::string areaMap;
    std::vector<TerrainArea> areas;

    // Starting values; tune them by driving.
    TerrainSurface dirt{.grip = 1.0f, .rollingResistance = 0.02f, .colour = {0.55f, 0.42f, 0.28f, 1}};
    TerrainSurface mud{.grip = 0.45f,
                       .rollingResistance = 0.12f,
                       .sinkDepth = 0.1f,
                       .digDepth = 0.08f,
                       .looseness = 0.03f,
                       .colour = {0.33f, 0.25f, 0.16f, 1}};
    TerrainSurface snow{.grip = 0.35f, .rollingResistance = 0.04f, .colour = {0.92f, 0.94f, 0.97f, 1}};
    TerrainSurface rock{.grip = 1.1f, .rollingResistance = 0.015f, .colour = {0.5f, 0.5f, 0.52f, 1}};

    // A grayscale picture as read from a PGM file: `maxValue` is white; pixels row by row from the
    // top row of the picture.
    struct GrayImage {
        int width = 0, height = 0;
        int maxValue = 255;
        std::vector<uint16_t> pixels;
    };
    // Reads a binary PGM (P5) of 8 or 16 bits (big-endian, as the format says). On failure returns
    // false and sets `error` to one line naming the file and the reason.
    static bool readPgm(const std::string& file, GrayImage& out, std::string& error);

    // A grid of `samples` x `samples` heights in 0..1, the same for the same seed: rolling hills
    // with a few sharper ridges.
    static std::vector<float> generateHeights(uint32_t seed, int samples);

    // (Re)builds heights and areas from the fields above. On a bad picture it logs the reason
    // (naming this object and the file), builds flat ground or no areas, and returns false.
    bool build();
    // Heights in metres (columns x rows, row r at z = r x cell) given in code; keeps the size.
    void setHeights(int columns, int rows, std::vector<float> metres);

    // The ground height under a world point (world y; off the grid, that of the nearest edge).
    float heightAt(Vec3 worldPoint) const;
    SurfaceKind surfaceKindAt(Vec3 worldPoint) const;
    const TerrainSurface& surface(SurfaceKind kind) const;
    void surfaceAt(Vec3 worldPoint, float& gripOut, float& rollingOut) const override;
    GroundSample sampleAt(Vec3 worldPoint) const override;

    struct Mesh {
        std::vector<Vec3> vertices;    // the object's local space
        std::vector<uint32_t> indices; // three per triangle (a, b, c), cross(b - a, c - a) up
        std::vector<Color> colours;    // one per vertex, its surface's colour
    };
    // The grid's triangles, split along the same diagonals as the collider's. With `flat` every
    // triangle has its own three vertices, coloured by the surface at its middle, for flat
    // shading; otherwise vertices are shared and coloured by the surface at each.
    Mesh buildMesh(bool flat = true) const;

    int columns() const { return gridColumns; }
    int rows() const { return gridRows; }
    HeightFieldCollider* collider() const { return field.get(); }

    void onCreate() override;
    static void describe(Describe<Terrain>& d);

private:
    HeightFieldCollider& ensureCollider();
    void applyHeights(int columns, int rows, std::vector<float> metres);
    bool loadAreaMap();
    SurfaceKind kindAtLocal(float x, float z) const;
    float localHeight(float x, float z) const;
    std::string where() const;

    Ref<HeightFieldCollider> field;
    int gridColumns = 0, gridRows = 0;
    std::vector<float> grid; // metres, row by row (kept here too: the collider's may be edited)
    int areaColumns = 0, areaRows = 0;
    std::vector<uint8_t> areaGrid; // SurfaceKind per cell, row 0 at z = 0
};

} // namespace tw

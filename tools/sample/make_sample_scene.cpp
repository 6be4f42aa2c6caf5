// make-sample-scene DIR: writes DIR/Sample Scene.iwf and its textures.
//
// A walled courtyard: a tiled floor, two brick walls, four stone pillars and a two-sided banner,
// built from surfaces of every primitive kind (lists, strips and fans, indexed and not), lit by
// two point lights and a spot light, under a generated sky box, with three placements of
// "US Ranger.x". The output is the same bytes on every run.
#include "iwf/iwf_data.h"
#include "iwf/iwf_writer.h"
#include "tools/sample/images.h"
#include "tools/sample/vec3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using sample::kPi;
using sample::Vec3;

// The courtyard is laid out for a ten-unit figure and written three times that, to match the
// thirty-unit ranger: positions, light ranges and the lights' fall-off with distance.
constexpr float kFileScale = 3.0f;
// The ranger's origin is its middle, half its height above its feet: the courtyard (and its
// lights) lie that much lower, so that the rangers placed at height 0 stand on the floor and
// the start-up camera's pivot is at the middle of the one in the centre.
constexpr float kRangerMiddle = 5.0f;

// A position of the courtyard's layout as written.
Vec3 Written(Vec3 position)
{
    return Vec3{position.x, position.y - kRangerMiddle, position.z} * kFileScale;
}

enum Material
{
    FloorMaterial,
    WallMaterial,
    StoneMaterial,
    BannerMaterial
};
enum Texture
{
    FloorTexture,
    WallTexture,
    StoneTexture,
    BannerTexture
};

iwf_writer::Vertex MakeVertex(Vec3 position, Vec3 normal, float u, float v)
{
    iwf_writer::Vertex vertex;
    position = Written(position);
    vertex.position[0] = position.x, vertex.position[1] = position.y,
    vertex.position[2] = position.z;
    vertex.normal[0] = normal.x, vertex.normal[1] = normal.y, vertex.normal[2] = normal.z;
    vertex.texCoords = {u, v};
    return vertex;
}

iwf_writer::Surface MakeSurface(Material material, Texture texture)
{
    iwf_writer::Surface surface;
    surface.components = IwfSurfaceComponent::TextureIndices | IwfSurfaceComponent::MaterialIndices;
    surface.layerCount = 1;
    surface.textureIndices = {int16_t(texture)};
    surface.materialIndices = {int16_t(material)};
    surface.vertexComponents = 0x45; // position, normal, one set of two texture coordinates
    return surface;
}

// True when triangle (a, b, c) is seen from the side its normal points to under Direct3D's
// counter-clockwise culling: its corners run clockwise, i.e. (b - a) x (c - a) points outward.
bool FacesOutward(Vec3 a, Vec3 b, Vec3 c, Vec3 normal)
{
    return Dot(Cross(b - a, c - a), normal) > 0;
}

// A rectangle of rows x columns cells spanned by two edge vectors, as an indexed triangle list.
iwf_writer::Surface GridList(Vec3 origin, Vec3 across, Vec3 along, int columns, int rows,
                             float uRepeat, float vRepeat, Material material, Texture texture)
{
    iwf_writer::Surface surface = MakeSurface(material, texture);
    Vec3 normal = Normalize(Cross(along, across));
    for (int row = 0; row <= rows; ++row)
        for (int column = 0; column <= columns; ++column)
        {
            float s = float(column) / columns, t = float(row) / rows;
            surface.vertices.push_back(
                MakeVertex(origin + across * s + along * t, normal, s * uRepeat, t * vRepeat));
        }
    surface.indexFlags = IwfPrimitiveKind::TriangleList | IwfIndexWidth::SixteenBit;
    auto index = [&](int row, int column) { return uint32_t(row * (columns + 1) + column); };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            uint32_t a = index(row, column), b = index(row + 1, column), c = index(row, column + 1),
                     d = index(row + 1, column + 1);
            surface.indices.insert(surface.indices.end(), {a, b, c, c, b, d});
        }
    // keep the winding facing the normal
    const auto& v = surface.vertices;
    auto position = [&](uint32_t i) {
        return Vec3{v[i].position[0], v[i].position[1], v[i].position[2]};
    };
    if (!FacesOutward(position(surface.indices[0]), position(surface.indices[1]),
                      position(surface.indices[2]), normal))
        for (std::size_t i = 0; i < surface.indices.size(); i += 3)
            std::swap(surface.indices[i + 1], surface.indices[i + 2]);
    return surface;
}

// One row of a wall as a non-indexed triangle strip: bottom and top edge vertices alternating.
iwf_writer::Surface StripRow(Vec3 origin, Vec3 across, Vec3 up, int columns, float uRepeat,
                             float v0, float v1, Material material, Texture texture)
{
    iwf_writer::Surface surface = MakeSurface(material, texture);
    Vec3 normal = Normalize(Cross(up, across));
    std::vector<iwf_writer::Vertex> bottom, top;
    for (int column = 0; column <= columns; ++column)
    {
        float s = float(column) / columns;
        bottom.push_back(MakeVertex(origin + across * s, normal, s * uRepeat, v1));
        top.push_back(MakeVertex(origin + across * s + up, normal, s * uRepeat, v0));
    }
    // the first triangle (v0, v1, v2) decides the winding of the whole strip
    Vec3 a = origin, b = origin + up, c = origin + across * (1.0f / columns);
    bool bottomFirst = FacesOutward(a, b, c, normal);
    for (int column = 0; column <= columns; ++column)
    {
        surface.vertices.push_back(bottomFirst ? bottom[column] : top[column]);
        surface.vertices.push_back(bottomFirst ? top[column] : bottom[column]);
    }
    surface.vertexFlags = IwfPrimitiveKind::TriangleStrip;
    surface.indexFlags = 0;
    return surface;
}

// A pillar: an octagonal shaft as an indexed strip, and a cap as a non-indexed fan.
std::vector<iwf_writer::Surface> Pillar(Vec3 base, float radius, float height)
{
    constexpr int kSides = 8;
    iwf_writer::Surface shaft = MakeSurface(StoneMaterial, StoneTexture);
    for (int side = 0; side <= kSides; ++side)
    {
        float angle = 2.0f * kPi * float(side % kSides) / kSides;
        Vec3 normal{std::cos(angle), 0, std::sin(angle)};
        Vec3 foot = base + normal * radius;
        float u = float(side) / kSides * 2.0f;
        shaft.vertices.push_back(MakeVertex(foot, normal, u, 3.0f));
        shaft.vertices.push_back(MakeVertex(foot + Vec3{0, height, 0}, normal, u, 0.0f));
    }
    shaft.indexFlags = IwfPrimitiveKind::TriangleStrip | IwfIndexWidth::SixteenBit;
    for (uint32_t i = 0; i < shaft.vertices.size(); ++i)
        shaft.indices.push_back(i);
    auto position = [&](uint32_t i)
    {
        const float* p = shaft.vertices[i].position;
        return Vec3{p[0], p[1], p[2]};
    };
    Vec3 outward{std::cos(kPi / kSides), 0, std::sin(kPi / kSides)};
    if (!FacesOutward(position(0), position(1), position(2), outward))
        for (std::size_t i = 0; i + 1 < shaft.indices.size(); i += 2)
            std::swap(shaft.indices[i], shaft.indices[i + 1]);

    iwf_writer::Surface cap = MakeSurface(StoneMaterial, StoneTexture);
    Vec3 up{0, 1, 0};
    Vec3 top = base + Vec3{0, height, 0};
    cap.vertices.push_back(MakeVertex(top, up, 0.5f, 0.5f));
    std::vector<iwf_writer::Vertex> rim;
    for (int side = 0; side <= kSides; ++side)
    {
        float angle = 2.0f * kPi * float(side % kSides) / kSides;
        rim.push_back(MakeVertex(top + Vec3{std::cos(angle) * radius, 0, std::sin(angle) * radius},
                                 up, 0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle)));
    }
    auto rimPosition = [&](int i) {
        return Vec3{rim[i].position[0], rim[i].position[1], rim[i].position[2]};
    };
    if (!FacesOutward(top, rimPosition(0), rimPosition(1), up))
        std::reverse(rim.begin(), rim.end());
    cap.vertices.insert(cap.vertices.end(), rim.begin(), rim.end());
    cap.vertexFlags = IwfPrimitiveKind::TriangleFan;
    cap.indexFlags = 0;
    return {shaft, cap};
}

// The banner: one quad as an indexed fan, seen from both sides.
iwf_writer::Surface Banner(Vec3 center, float width, float height)
{
    iwf_writer::Surface banner = MakeSurface(BannerMaterial, BannerTexture);
    Vec3 normal{0, 0, 1};
    // seen from +z, screen right is -x in a left-handed view
    banner.vertices = {MakeVertex(center + Vec3{width / 2, height / 2, 0}, normal, 0, 0),
                       MakeVertex(center + Vec3{-width / 2, height / 2, 0}, normal, 1, 0),
                       MakeVertex(center + Vec3{-width / 2, -height / 2, 0}, normal, 1, 1),
                       MakeVertex(center + Vec3{width / 2, -height / 2, 0}, normal, 0, 1)};
    banner.indexFlags = IwfPrimitiveKind::TriangleFan | IwfIndexWidth::SixteenBit;
    banner.indices = {0, 1, 2, 3};
    banner.styleFlags = IwfSurfaceStyle::TwoSided;
    banner.components |= 1u << 3; // the style flags are written
    return banner;
}

iwf_writer::Material MakeMaterial(const char* name, float r, float g, float b, float specular,
                                  float power)
{
    iwf_writer::Material material;
    material.name = name;
    material.diffuse[0] = r, material.diffuse[1] = g, material.diffuse[2] = b,
    material.diffuse[3] = 1;
    material.ambient[0] = r * 0.6f, material.ambient[1] = g * 0.6f, material.ambient[2] = b * 0.6f;
    material.specular[0] = material.specular[1] = material.specular[2] = specular;
    material.power = power;
    return material;
}

enum LightType
{
    PointLight = 0,
    SpotLight = 1
};

// A light entity: position in the matrix's translation row and direction in its third row.
iwf_writer::Entity Light(const char* name, LightType type, Vec3 colour, Vec3 position,
                         Vec3 direction, float range, float theta = 0, float phi = 0)
{
    iwf_writer::LightRecord record;
    record.type = type;
    const float diffuse[4] = {colour.x, colour.y, colour.z, 1.0f};
    const float specular[4] = {colour.x * 0.5f, colour.y * 0.5f, colour.z * 0.5f, 1.0f};
    const float ambient[4] = {0.05f, 0.05f, 0.05f, 1.0f};
    std::copy(diffuse, diffuse + 4, record.diffuse);
    std::copy(specular, specular + 4, record.specular);
    std::copy(ambient, ambient + 4, record.ambient);
    record.range = range * kFileScale;
    record.falloff = 1.0f;
    record.attenuation0 = 1.0f;
    record.attenuation1 = 0.02f / kFileScale;
    record.attenuation2 = 0.0005f / (kFileScale * kFileScale);
    record.theta = theta;
    record.phi = phi;
    iwf_writer::Entity light = iwf_writer::LightEntity(name, record);
    Vec3 z = Normalize(direction);
    Vec3 x = Normalize(Cross(std::fabs(z.y) > 0.9f ? Vec3{0, 0, 1} : Vec3{0, 1, 0}, z));
    Vec3 y = Cross(z, x);
    position = Written(position);
    float m[16] = {x.x, x.y, x.z, 0, y.x,        y.y,        y.z,        0,
                   z.x, z.y, z.z, 0, position.x, position.y, position.z, 1};
    std::copy(m, m + 16, light.matrix);
    return light;
}

// A reference to an external .x model placed by the entity's matrix.
iwf_writer::Entity Reference(const char* name, const std::string& file, Vec3 position,
                             float yawDegrees)
{
    iwf_writer::Entity reference = iwf_writer::ReferenceEntity(name, file);
    float yaw = yawDegrees * kPi / 180.0f, c = std::cos(yaw), s = std::sin(yaw);
    position = position * kFileScale;
    float m[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, position.x, position.y, position.z, 1};
    std::copy(m, m + 16, reference.matrix);
    return reference;
}

// ---------------------------------------------------------------------------------------------
// Textures

sample::Image MakeImage(int size)
{
    return sample::Image{size, size, std::vector<std::uint8_t>(std::size_t(size) * size * 3)};
}

sample::Image FloorTiles()
{
    sample::Image image = MakeImage(128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            bool grout = x % 64 < 3 || y % 64 < 3;
            bool dark = ((x / 64) + (y / 64)) % 2 == 1;
            float grain = sample::ValueNoise(float(x), float(y), 5.0f, 41) * 24.0f;
            int shade = grout ? 70 : int((dark ? 120 : 168) + grain);
            image.Set(x, y, shade, int(shade * 0.94f), int(shade * 0.86f));
        }
    return image;
}

sample::Image WallBricks()
{
    sample::Image image = MakeImage(128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            int course = y / 16;
            int offset = course % 2 ? 16 : 0;
            bool mortar = y % 16 < 2 || (x + offset) % 32 < 2;
            float tone =
                sample::ValueNoise(float((x + offset) / 32), float(course), 1.0f, 51) * 40.0f;
            float grain = sample::ValueNoise(float(x), float(y), 3.0f, 52) * 16.0f;
            if (mortar)
                image.Set(x, y, 150, 146, 136);
            else
                image.Set(x, y, int(140 + tone + grain), int(62 + tone * 0.4f + grain),
                          int(44 + grain));
        }
    return image;
}

sample::Image PillarStone()
{
    sample::Image image = MakeImage(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            float n = sample::ValueNoise(float(x), float(y), 8.0f, 61) * 0.7f +
                      sample::ValueNoise(float(x), float(y), 2.0f, 62) * 0.3f;
            int shade = int(110 + n * 90);
            image.Set(x, y, shade, shade, int(shade * 0.95f));
        }
    return image;
}

sample::Image BannerImage()
{
    sample::Image image = MakeImage(128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            float dx = float(x) - 64.0f, dy = float(y) - 60.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            bool border = x < 6 || x > 121 || y < 6 || y > 121;
            bool ring = r > 28 && r < 36;
            bool star = std::fabs(dx) + std::fabs(dy) * 0.45f < 14 ||
                        std::fabs(dy) + std::fabs(dx) * 0.45f < 14;
            if (border || ring)
                image.Set(x, y, 214, 178, 70); // gold
            else if (star)
                image.Set(x, y, 236, 232, 220);
            else
                image.Set(x, y, 38, 58, 112); // deep blue
        }
    return image;
}

// A sky face: the horizon at the middle row, clouds above it, ground haze below.
sample::Image SkyFace(int face)
{
    sample::Image image = MakeImage(256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            float r, g, b;
            if (face == 4) // +Y: the zenith
            {
                float cloud = sample::ValueNoise(float(x), float(y), 40.0f, 71 + face);
                r = 70, g = 120, b = 205;
                if (cloud > 0.6f)
                    r += (cloud - 0.6f) * 380, g += (cloud - 0.6f) * 300, b += (cloud - 0.6f) * 120;
            }
            else if (face == 5) // -Y: the ground far below
            {
                float n = sample::ValueNoise(float(x), float(y), 24.0f, 81);
                r = 82 + n * 20, g = 90 + n * 24, b = 64 + n * 10;
            }
            else
            {
                // distant hills against the sky, fields below them
                float height = 1.0f - float(y) / 255.0f; // 1 at the top, 0 at the bottom
                float hill = 0.5f +
                             0.07f * sample::ValueNoise(float(x + face * 256), 0.0f, 48.0f, 97) +
                             0.02f * sample::ValueNoise(float(x + face * 256), 0.0f, 9.0f, 98);
                if (height > hill)
                {
                    float t = (height - 0.5f) * 2.0f;
                    r = 200 - t * 130, g = 215 - t * 95, b = 235 - t * 30;
                    float cloud =
                        sample::ValueNoise(float(x + face * 256), float(y) * 2.5f, 36.0f, 91);
                    if (cloud > 0.58f && t > 0.15f)
                    {
                        float c = (cloud - 0.58f) * 2.4f;
                        r += (255 - r) * c, g += (255 - g) * c, b += (255 - b) * c;
                    }
                }
                else
                {
                    float depth = (hill - height) / hill; // 0 at the hill line, 1 at the bottom
                    float n =
                        sample::ValueNoise(float(x + face * 256), float(y), 10.0f, 95) * 16.0f;
                    r = 96 - depth * 30 + n, g = 118 - depth * 30 + n, b = 78 - depth * 28 + n;
                }
            }
            image.Set(x, y, int(r), int(g), int(b));
        }
    return image;
}

const std::array<std::string, 6> kSkyNames = {"sky_pos_z.png", "sky_neg_z.png", "sky_neg_x.png",
                                              "sky_pos_x.png", "sky_pos_y.png", "sky_neg_y.png"};

// The four materials and the four textures the surfaces index.
void AddMaterialsAndTextures(iwf_writer::File& file)
{
    file.Add(iwf_writer::MaterialsChunk({MakeMaterial("Floor", 0.9f, 0.9f, 0.9f, 0.2f, 30.0f),
                                         MakeMaterial("Wall", 1.0f, 0.95f, 0.9f, 0.05f, 8.0f),
                                         MakeMaterial("Stone", 0.95f, 0.95f, 1.0f, 0.3f, 20.0f),
                                         MakeMaterial("Banner", 1.0f, 1.0f, 1.0f, 0.1f, 10.0f)}));
    std::vector<iwf_writer::Texture> textures(4);
    textures[FloorTexture].name = "floor_tiles.png";
    textures[WallTexture].name = "wall_bricks.bmp";
    textures[StoneTexture].name = "pillar_stone.png";
    textures[BannerTexture].name = "banner.png";
    file.Add(iwf_writer::TexturesChunk(textures));
}

// The floor: 60 x 60 units (180 as written), an indexed list fine enough for per-vertex lighting.
void AddFloor(iwf_writer::File& file)
{
    iwf_writer::Mesh floor;
    floor.name = "Floor";
    floor.surfaces.push_back(
        GridList({-30, 0, -30}, {60, 0, 0}, {0, 0, 60}, 16, 16, 8, 8, FloorMaterial, FloorTexture));
    file.Add(iwf_writer::MeshChunk(floor));
}

// Two walls behind the figure (as seen from the start-up camera), one strip per course.
void AddWalls(iwf_writer::File& file)
{
    iwf_writer::Mesh walls;
    walls.name = "Walls";
    for (int course = 0; course < 4; ++course)
    {
        float y = float(course) * 2.5f, v0 = float(course) * 0.5f, v1 = v0 + 0.5f;
        // each wall runs so that it faces into the courtyard
        walls.surfaces.push_back(StripRow({30, y, 30}, {0, 0, -60}, {0, 2.5f, 0}, 12, 6, v0, v1,
                                          WallMaterial, WallTexture));
        walls.surfaces.push_back(StripRow({30, y, -30}, {-60, 0, 0}, {0, 2.5f, 0}, 12, 6, v0, v1,
                                          WallMaterial, WallTexture));
    }
    file.Add(iwf_writer::MeshChunk(walls));
}

// Four pillars, each its own mesh, and the banner that hangs between the two back ones.
void AddPillarsAndBanner(iwf_writer::File& file)
{
    int pillarIndex = 0;
    for (Vec3 base : {Vec3{-15, 0, -15}, Vec3{15, 0, -15}, Vec3{-15, 0, 15}, Vec3{15, 0, 15}})
    {
        iwf_writer::Mesh pillar;
        pillar.name = "Pillar" + std::to_string(++pillarIndex);
        pillar.surfaces = Pillar(base, 1.4f, 12.0f);
        file.Add(iwf_writer::MeshChunk(pillar));
    }

    iwf_writer::Mesh banner;
    banner.name = "Banner";
    banner.surfaces.push_back(Banner({0, 8.5f, -15}, 10.0f, 6.0f));
    file.Add(iwf_writer::MeshChunk(banner));
}

// The three lights, the sky box and the three placed figures.
void AddEntities(iwf_writer::File& file)
{
    file.Add(iwf_writer::EntityChunk(
        Light("WarmLamp", PointLight, {1.0f, 0.85f, 0.6f}, {-6, 10, 21}, {0, -1, 0}, 60)));
    file.Add(iwf_writer::EntityChunk(
        Light("CoolLamp", PointLight, {0.55f, 0.7f, 1.0f}, {14, 7, -8}, {0, -1, 0}, 50)));
    file.Add(iwf_writer::EntityChunk(
        Light("Spot", SpotLight, {1.0f, 1.0f, 0.9f}, {0, 24, 0}, {0, -1, 0}, 80, 0.5f, 0.9f)));

    file.Add(iwf_writer::EntityChunk(iwf_writer::SkyBoxEntity(kSkyNames)));

    file.Add(iwf_writer::EntityChunk(Reference("RangerCentre", "US Ranger.x", {0, 0, 0}, 0)));
    file.Add(iwf_writer::EntityChunk(Reference("RangerLeft", "US Ranger.x", {-11, 0, -7}, -35)));
    file.Add(iwf_writer::EntityChunk(Reference("RangerRight", "US Ranger.x", {10, 0, 9}, 40)));
}

// The images the textures and the sky box name, beside the scene file.
bool WriteImages(const std::string& directory)
{
    bool written = sample::WritePng(directory + "/floor_tiles.png", FloorTiles()) &&
                   sample::WriteBmp(directory + "/wall_bricks.bmp", WallBricks()) &&
                   sample::WritePng(directory + "/pillar_stone.png", PillarStone()) &&
                   sample::WritePng(directory + "/banner.png", BannerImage());
    for (int face = 0; face < 6 && written; ++face)
        written = sample::WritePng(directory + "/" + kSkyNames[face], SkyFace(face));
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make-sample-scene DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    const std::string path = directory + "/Sample Scene.iwf";

    iwf_writer::File file;
    AddMaterialsAndTextures(file);
    AddFloor(file);
    AddWalls(file);
    AddPillarsAndBanner(file);
    AddEntities(file);

    if (!file.Save(path) || !WriteImages(directory))
    {
        std::fprintf(stderr, "make-sample-scene: %s: write failed\n", directory.c_str());
        return 1;
    }
    std::printf("make-sample-scene: %s\n", path.c_str());
    return 0;
}

/*
 * Writes small IWF files, loads them back and compares the reader's lists or its error code with
 * what went in. Contents are described with the iwf_writer types, serialized, saved by
 * WriteFixture and read through IwfFileReader; the tests at the end feed IwfReader from memory
 * through SetSource instead. The triangle surface and the rich file built by the first helpers
 * recur in many tests, so changing their values breaks expectations elsewhere. Fixtures share one
 * default name, and a later write replaces the earlier file.
 */
#include "iwf/iwf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "iwf_host/iwf_host.h"
#include "tests/iwf/iwf_test_files.h"

using namespace iwf_writer;

namespace
{
// The values depend on the vertex number, so a reader that slips by a field or a vertex gives a
// visible difference: vertex 2 gets y = 2.5 and texture coordinates 0.5 and 0.5. The low bits of
// indexFlags set the stored index width, 1 for 16 bits and 2 for 32.
Surface TriangleSurface(uint8_t indexFlags)
{
    Surface s;
    s.vertexComponents = 0x45;
    for (int i = 0; i < 3; ++i)
    {
        Vertex v;
        v.position[0] = float(i);
        v.position[1] = float(i) + 0.5f;
        v.normal[2] = 1;
        v.texCoords = {float(i) / 4, 1.0f - float(i) / 4};
        s.vertices.push_back(v);
    }
    s.indexFlags = indexFlags;
    s.indices = {0, 1, 2};
    return s;
}

Mesh NamedMesh(const std::string& name)
{
    Mesh mesh;
    mesh.name = name;
    return mesh;
}

Mesh TriangleMesh(const std::string& name)
{
    Mesh mesh;
    mesh.name = name;
    mesh.surfaces = {TriangleSurface(8 | 1)};
    return mesh;
}

// Nothing is caught here, so an IwfError thrown by the load fails the calling test. Use LoadError
// where a failure is expected.
std::unique_ptr<IwfReader> LoadFile(const File& file, uint32_t options = 0)
{
    auto reader = std::make_unique<IwfFileReader>();
    reader->Load(WriteFixture(file).c_str(), options);
    return reader;
}

uint32_t LoadError(const std::vector<uint8_t>& bytes, uint32_t options = 0,
                   const std::string& name = "f.iwf")
{
    IwfFileReader reader;
    return ErrorOf([&] { reader.Load(WriteFixture(bytes, name).c_str(), options); });
}

uint32_t LoadError(const File& file, uint32_t options = 0)
{
    return LoadError(file.Serialize(), options);
}

// One file with every chunk type and every optional field.
File RichFile()
{
    File file;
    Material red;
    red.name = "red";
    red.diffuse[0] = 0.75f;
    red.power = 12;
    Material blue;
    blue.name = "blue";
    blue.specular[2] = 0.5f;
    file.Add(MaterialsChunk({red, blue}));

    Texture wall;
    wall.name = "textures\\wall.png";
    Texture embedded;
    embedded.source = 0;
    // 300 characters do not fit a one-byte length, so the name proves that a wider one is read.
    embedded.name = std::string(300, 'n');
    embedded.format = 3;
    embedded.data = {1, 2, 3, 4};
    file.Add(TexturesChunk({wall, embedded}));

    Mesh mesh;
    mesh.name = "room";
    mesh.components = 0x0F;
    mesh.matrix[12] = 5;
    mesh.boundsMin[0] = -1;
    mesh.boundsMax[1] = 2;
    mesh.style = 0x1234;
    mesh.customData = {9, 8, 7};
    Surface all = TriangleSurface(8 | 1);
    all.components = 0x1FF;
    all.vectorValue[1] = 3;
    all.byteValue = 42;
    all.styleFlags = 0x80000001;
    all.blockKind = 6;
    all.blockBytes = {0xAA, 0xBB};
    // With two layers, the four arrays below hold two entries apiece. Their negative entries show
    // whether the 16-bit values are read as signed.
    all.layerCount = 2;
    all.textureIndices = {0, -1};
    all.materialIndices = {1, 0};
    all.layerValuesA = {-5, 5};
    all.layerValuesB = {7, -7};
    all.customData = {1};
    Surface wide = TriangleSurface(8 | 2);
    // 0x10000 is one more than 16 bits can hold, so this surface proves that indices are read at
    // 32 bits.
    wide.indices = {2, 1, 0x10000};
    mesh.surfaces = {all, wide};
    file.Add(MeshChunk(mesh));

    Entity light;
    light.typeId = 16;
    light.name = "sun";
    light.authorId = "GILES";
    light.matrix[13] = 4;
    light.data = {0, 1, 2, 3, 4, 5};
    file.Add(EntityChunk(light));
    return file;
}
} // namespace

// Checks RichFile's values field by field, so the two have to change together. Sizes are checked
// with ASSERT first, because indexing a list that came back short would be undefined.
TEST(IwfReader, ReadsEveryChunkTypeAndField)
{
    auto reader = LoadFile(RichFile());

    ASSERT_EQ(reader->materials.size(), 2u);
    EXPECT_EQ(reader->materials[0]->name, "red");
    EXPECT_EQ(reader->materials[0]->diffuse[0], 0.75f);
    EXPECT_EQ(reader->materials[0]->power, 12);
    EXPECT_EQ(reader->materials[1]->specular[2], 0.5f);

    ASSERT_EQ(reader->textures.size(), 2u);
    // The wall texture does not set source, so 1 is the writer's default; the embedded one sets 0.
    EXPECT_EQ(reader->textures[0]->source, 1);
    EXPECT_EQ(reader->textures[0]->name, "textures\\wall.png");
    EXPECT_EQ(reader->textures[1]->name, std::string(300, 'n'));
    EXPECT_EQ(reader->textures[1]->format, 3);
    EXPECT_EQ(reader->textures[1]->dataSize, 4);
    EXPECT_EQ(reader->textures[1]->data, (std::vector<uint8_t>{1, 2, 3, 4}));

    ASSERT_EQ(reader->meshes.size(), 1u);
    const IwfMeshData& mesh = *reader->meshes[0];
    EXPECT_EQ(mesh.name, "room");
    EXPECT_EQ(mesh.components, 0x0Fu);
    EXPECT_EQ(mesh.matrix[12], 5);
    EXPECT_EQ(mesh.boundsMin[0], -1);
    EXPECT_EQ(mesh.boundsMax[1], 2);
    EXPECT_EQ(mesh.style, 0x1234u);
    EXPECT_EQ(mesh.customDataSize, 3);
    EXPECT_EQ(mesh.customData, (std::vector<uint8_t>{9, 8, 7}));
    ASSERT_EQ(mesh.surfaces.size(), 2u);

    const IwfSurfaceData& s = *mesh.surfaces[0];
    EXPECT_EQ(s.components, 0x1FFu);
    EXPECT_EQ(s.vectorValue[1], 3);
    EXPECT_EQ(s.byteValue, 42);
    EXPECT_EQ(s.styleFlags, 0x80000001u);
    EXPECT_EQ(s.block.kind, 6);
    EXPECT_EQ(s.block.bytes, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(s.layerCount, 2);
    EXPECT_EQ(s.textureIndices, (std::vector<int16_t>{0, -1}));
    EXPECT_EQ(s.materialIndices, (std::vector<int16_t>{1, 0}));
    EXPECT_EQ(s.layerValuesA, (std::vector<int16_t>{-5, 5}));
    EXPECT_EQ(s.layerValuesB, (std::vector<int16_t>{7, -7}));
    EXPECT_EQ(s.customData, std::vector<uint8_t>{1});
    EXPECT_EQ(s.vertexComponents, 0x45u);
    EXPECT_EQ(s.vertexFlags, 8);
    ASSERT_EQ(s.vertexCount, 3);
    EXPECT_EQ(s.vertices[2].position[1], 2.5f);
    EXPECT_EQ(s.vertices[2].normal[2], 1);
    EXPECT_EQ(s.texCoordSetCount, 1);
    EXPECT_EQ(s.texCoordSetSizes, std::vector<uint8_t>{2});
    EXPECT_EQ(s.vertices[2].TexCoords(0)[1], 0.5f);
    EXPECT_EQ(s.indexFormat, 1);
    EXPECT_EQ(s.indexFlags, 9);
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.surfaces[1]->indices, (std::vector<uint32_t>{2, 1, 0x10000}));

    ASSERT_EQ(reader->entities.size(), 1u);
    const IwfEntityData& e = *reader->entities[0];
    EXPECT_EQ(e.typeId, 16);
    EXPECT_EQ(e.name, "sun");
    EXPECT_TRUE(e.HasAuthor(5, reinterpret_cast<const uint8_t*>("GILES")));
    EXPECT_EQ(e.matrix[13], 4);
    EXPECT_EQ(e.dataSize, 6u);
    EXPECT_EQ(e.data, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));

    reader->Clear();
    EXPECT_TRUE(reader->meshes.empty() && reader->materials.empty() && reader->entities.empty());
}

// A vertex field has to be filled when its component bit is set and stay zero otherwise. Bits 0 to
// 5 stand for position, optionalValue1, normal and optionalValue3 to optionalValue5, bit 6 for
// texture coordinates, and bit 7 for a stored list of set sizes in place of the single set of two.
TEST(IwfReader, ReadsEveryVertexLayout)
{
    struct Layout
    {
        uint32_t components;
        std::vector<uint8_t> setSizes; // used with bit 7
    };
    // {2, 0, 3} includes an empty set, 0x81 announces a size list but has neither sets nor
    // coordinates, and 0x41 relies on the default set of two.
    const Layout layouts[] = {
        {0x01, {}},        {0x45, {}},     {0x3F, {}},
        {0xC1, {2, 0, 3}}, {0xC5, {2, 2}}, {0xC1, {1, 2, 3, 4, 5}},
        {0x81, {}},        {0x41, {}},
    };
    for (const Layout& layout : layouts)
    {
        Mesh mesh;
        Surface s;
        s.vertexComponents = layout.components;
        s.texCoordSetSizes = layout.setSizes;
        for (int i = 0; i < 2; ++i)
        {
            Vertex v;
            v.position[2] = float(i + 1);
            v.optionalValue1 = 11;
            v.normal[0] = -1;
            v.optionalValue3 = 33;
            v.optionalValue4 = 44;
            v.optionalValue5 = 55;
            for (int f = 0; f < 15; ++f)
                v.texCoords.push_back(float(f) + float(i) / 2);
            s.vertices.push_back(v);
        }
        mesh.surfaces = {s, TriangleSurface(9)};
        File file;
        file.Add(MeshChunk(mesh));
        auto reader = LoadFile(file);

        const IwfSurfaceData& got = *reader->meshes[0]->surfaces[0];
        uint32_t c = layout.components;
        // Without bit 7 the reader reports one set of two, even for a layout such as 0x01 whose
        // vertices carry no coordinates.
        std::vector<uint8_t> sizes = (c & 0x80) ? layout.setSizes : std::vector<uint8_t>{2};
        SCOPED_TRACE(c);
        ASSERT_EQ(got.vertexCount, 2);
        EXPECT_EQ(got.texCoordSetSizes, sizes);
        const IwfVertexData& v = got.vertices[1];
        EXPECT_EQ(v.position[2], (c & 0x01) ? 2.0f : 0.0f);
        EXPECT_EQ(v.optionalValue1, (c & 0x02) ? 11u : 0u);
        EXPECT_EQ(v.normal[0], (c & 0x04) ? -1.0f : 0.0f);
        EXPECT_EQ(v.optionalValue3, (c & 0x08) ? 33u : 0u);
        EXPECT_EQ(v.optionalValue4, (c & 0x10) ? 44u : 0u);
        EXPECT_EQ(v.optionalValue5, (c & 0x20) ? 55u : 0u);
        bool hasTexCoords = (c & 0x40) && !sizes.empty();
        EXPECT_EQ(v.texCoordSetCount, hasTexCoords ? sizes.size() : 0u);
        // The expected value runs on across the sets. For vertex 1 and sizes {2, 0, 3}, set 0
        // holds 0.5 and 1.5, set 1 nothing, and set 2 holds 2.5, 3.5 and 4.5.
        float expected = 0.5f;
        for (uint8_t k = 0; hasTexCoords && k < sizes.size(); ++k)
            for (int f = 0; f < sizes[k]; ++f, expected += 1)
                EXPECT_EQ(v.TexCoords(k)[f], expected);
        // the next surface starts where this layout ends
        EXPECT_EQ(reader->meshes[0]->surfaces[1]->vertices[2].position[1], 2.5f);
    }
}

// Loads one file in two ways. By default the contents of the group and of the group nested in it
// land in the reader's own lists, in file order. With KeepGroups those lists hold what stands
// outside the groups, and the rest hangs below its group as children.
TEST(IwfReader, GroupsAreFlattenedUnlessKept)
{
    File file;
    Chunk& group = file.Add(GroupChunk("level"));
    group.AddChild(MeshChunk(TriangleMesh("inner")));
    Chunk& nested = group.AddChild(GroupChunk("nested"));
    nested.AddChild(EntityChunk(Entity{}));
    file.Add(MeshChunk(TriangleMesh("outer")));

    auto flat = LoadFile(file);
    ASSERT_EQ(flat->meshes.size(), 2u);
    EXPECT_EQ(flat->meshes[0]->name, "inner");
    EXPECT_EQ(flat->entities.size(), 1u);
    EXPECT_TRUE(flat->groups.empty());

    auto kept = LoadFile(file, IwfReadOptions::KeepGroups);
    ASSERT_EQ(kept->meshes.size(), 1u);
    EXPECT_EQ(kept->meshes[0]->name, "outer");
    EXPECT_TRUE(kept->entities.empty());
    ASSERT_EQ(kept->groups.size(), 1u);
    const IwfGroupData& level = *kept->groups[0];
    EXPECT_EQ(level.name, "level");
    ASSERT_EQ(level.children.size(), 2u);
    auto* inner = dynamic_cast<IwfMeshData*>(level.children[0].get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->surfaces[0]->indexCount, 3);
    auto* nestedGroup = dynamic_cast<IwfGroupData*>(level.children[1].get());
    ASSERT_NE(nestedGroup, nullptr);
    ASSERT_EQ(nestedGroup->children.size(), 1u);
    EXPECT_NE(dynamic_cast<IwfEntityData*>(nestedGroup->children[0].get()), nullptr);
}

// A mesh below a mesh is refused when groups are kept but read as two separate meshes when they
// are flattened. Surfaces or vertices at the top level, and indices directly below a mesh, are
// refused with the default options too.
TEST(IwfReader, WrongNestingThrowsWrongParent)
{
    File meshInMesh;
    meshInMesh.Add(MeshChunk(TriangleMesh("a"))).AddChild(MeshChunk(TriangleMesh("b")));
    EXPECT_EQ(LoadError(meshInMesh, IwfReadOptions::KeepGroups), uint32_t(IwfError::WrongParent));
    auto flat = LoadFile(meshInMesh);
    EXPECT_EQ(flat->meshes.size(), 2u);

    const std::vector<Surface> surfaces = {TriangleSurface(9)};
    File topSurfaces;
    topSurfaces.Add(SurfacesChunk(surfaces));
    File topVertices;
    topVertices.Add(VerticesChunk(surfaces));
    File indicesUnderMesh;
    Chunk& mesh = indicesUnderMesh.Add(MeshChunk(Mesh{}));
    mesh.AddChild(SurfacesChunk(surfaces));
    mesh.AddChild(IndicesChunk(surfaces));
    for (const File* file : {&topSurfaces, &topVertices, &indicesUnderMesh})
        EXPECT_EQ(LoadError(*file), uint32_t(IwfError::WrongParent));
}

// Index records of format 2 fill nothing, yet their bytes have to be stepped over by the width in
// the flags: two 32-bit values take 8 bytes, three 16-bit ones take 6. A wrong step would make the
// third record start at the wrong place and lose its {65535, 7}.
TEST(IwfReader, SkipsIndexRecordsOfOtherFormatsByWidth)
{
    Surface wide = TriangleSurface(2);
    wide.indexFormat = 2;
    wide.indices = {0x11111111, 0x22222222};
    Surface narrow = TriangleSurface(1);
    narrow.indexFormat = 2;
    narrow.indices = {0x1111, 0x2222, 0x3333};
    Surface last = TriangleSurface(8 | 1);
    last.indices = {0xFFFF, 7};
    Mesh mesh;
    mesh.surfaces = {wide, narrow, last};
    File file;
    file.Add(MeshChunk(mesh));
    auto reader = LoadFile(file);
    const auto& got = reader->meshes[0]->surfaces;
    EXPECT_EQ(got[0]->indexCount, 0);
    EXPECT_EQ(got[0]->indexFormat, 0);
    EXPECT_EQ(got[1]->indexCount, 0);
    EXPECT_EQ(got[2]->indices, (std::vector<uint32_t>{65535, 7}));
}

// The mesh is put together by hand so that VerticesChunk can be given format 0. The surface stays
// without vertices, while its indices and the materials chunk after the mesh are still read.
TEST(IwfReader, VerticesOfAnUnknownFormatFillNothing)
{
    Mesh mesh = TriangleMesh("m");
    Chunk chunk = MeshChunk(NamedMesh(mesh.name));
    Chunk& surfaces = chunk.AddChild(SurfacesChunk(mesh.surfaces));
    surfaces.AddChild(VerticesChunk(mesh.surfaces, 0));
    surfaces.AddChild(IndicesChunk(mesh.surfaces));
    File file;
    file.Add(std::move(chunk));
    file.Add(MaterialsChunk({Material{}}));
    auto reader = LoadFile(file);
    EXPECT_EQ(reader->meshes[0]->surfaces[0]->vertexCount, 0);
    EXPECT_EQ(reader->meshes[0]->surfaces[0]->indexCount, 3);
    EXPECT_EQ(reader->materials.size(), 1u);
}

TEST(IwfReader, VerticesDirectlyBelowTheMeshFillItsSurfaces)
{
    Mesh mesh = TriangleMesh("m");
    mesh.verticesUnderMesh = true;
    File file;
    file.Add(MeshChunk(mesh));
    auto reader = LoadFile(file);
    EXPECT_EQ(reader->meshes[0]->surfaces[0]->vertexCount, 3);
}

// Three vertex records meet one surface. The first fills it, the other two add no surfaces, and
// the mesh that follows shows that reading went on at the right place.
TEST(IwfReader, VertexRecordsBeyondTheSurfacesAreSkipped)
{
    Mesh mesh = TriangleMesh("m");
    std::vector<Surface> extra = {mesh.surfaces[0], TriangleSurface(9), TriangleSurface(9)};
    Chunk chunk = MeshChunk(NamedMesh(mesh.name));
    Chunk& surfaces = chunk.AddChild(SurfacesChunk(mesh.surfaces));
    surfaces.AddChild(VerticesChunk(extra));
    File file;
    file.Add(std::move(chunk));
    file.Add(MeshChunk(TriangleMesh("next")));
    auto reader = LoadFile(file);
    ASSERT_EQ(reader->meshes.size(), 2u);
    EXPECT_EQ(reader->meshes[0]->surfaces.size(), 1u);
    EXPECT_EQ(reader->meshes[0]->surfaces[0]->vertexCount, 3);
    EXPECT_EQ(reader->meshes[1]->name, "next");
}

// The first index repeats the flags, 9 or 10, to mark which record went where. If the second
// chunk's children were matched from the mesh's first surface again, got[1] would stay without
// vertices.
TEST(IwfReader, SecondSurfacesChunkAddsSurfacesFilledByItsOwnChildren)
{
    Chunk chunk = MeshChunk(NamedMesh("m"));
    for (uint8_t flags : {uint8_t(9), uint8_t(10)})
    {
        std::vector<Surface> one = {TriangleSurface(flags)};
        one[0].indices = {flags, 0, 0};
        Chunk& surfaces = chunk.AddChild(SurfacesChunk(one));
        surfaces.AddChild(VerticesChunk(one));
        surfaces.AddChild(IndicesChunk(one));
    }
    File file;
    file.Add(std::move(chunk));
    auto reader = LoadFile(file);
    const auto& got = reader->meshes[0]->surfaces;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]->indices[0], 9u);
    EXPECT_EQ(got[1]->indices[0], 10u);
    EXPECT_EQ(got[1]->vertexCount, 3);
}

// An author id makes the reader pass over a mesh, whereas an entity is kept and can be matched by
// type and author together. A materials chunk without materials is valid.
TEST(IwfReader, AuthoredEntitiesAreReadAndAuthoredMeshesSkipped)
{
    File file;
    Mesh foreign = TriangleMesh("foreign");
    foreign.authorId = "ABCDE";
    file.Add(MeshChunk(foreign));
    Entity entity;
    entity.authorId = "ABCDE";
    entity.typeId = 515;
    file.Add(EntityChunk(entity));
    file.Add(MaterialsChunk({}));
    auto reader = LoadFile(file);
    EXPECT_TRUE(reader->meshes.empty());
    ASSERT_EQ(reader->entities.size(), 1u);
    EXPECT_TRUE(reader->entities[0]->IsType(515, 5, reinterpret_cast<const uint8_t*>("ABCDE")));
    EXPECT_TRUE(reader->materials.empty());
}

// The cut runs from 0 to one byte short of the whole file, which itself would load without an
// error.
TEST(IwfReader, EveryTruncationOfAFileFails)
{
    std::vector<uint8_t> bytes = RichFile().Serialize();
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + cut);
        uint32_t code = LoadError(prefix);
        // up to the first chunk's marker the file reads as empty (or is no IWF file at all);
        // any later cut leaves a chunk unfinished
        if (cut < 28)
            EXPECT_TRUE(code == 0 || code == IwfError::NotIwfFile) << cut;
        else
            EXPECT_TRUE(code == IwfError::Truncated || code == IwfError::BadMarker)
                << cut << ": " << IwfError::IwfErrorName(code);
    }
}

// Replaces one byte at a time with 0x00, with 0xFF and with itself after flipping the top bit. The
// load may succeed, for instance where the byte was 0x00 already; if it fails, it has to throw an
// IwfError with a known name.
TEST(IwfReader, CorruptBytesNeverEscapeAsAnythingButIwfError)
{
    std::vector<uint8_t> bytes = RichFile().Serialize();
    for (size_t at = 24; at < bytes.size(); ++at)
    {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(bytes[at] ^ 0x80)})
        {
            std::vector<uint8_t> corrupt = bytes;
            corrupt[at] = value;
            // Declared outside the try block so that whatever was stored before a throw can still
            // be inspected below.
            IwfFileReader reader;
            std::string path = WriteFixture(corrupt);
            std::string escaped;
            try
            {
                reader.Load(path.c_str());
            }
            catch (const IwfError& error)
            {
                EXPECT_STRNE(error.Name(), "Unknown") << at << ": " << error.code;
            }
            catch (const std::exception& error)
            {
                escaped = error.what();
            }
            catch (...)
            {
                escaped = "an exception of no known type";
            }
            EXPECT_EQ(escaped, "") << "byte " << at << " set to " << int(value);
            // what was read before a failure keeps its counts equal to its arrays
            for (const auto& mesh : reader.meshes)
                for (const auto& surface : mesh->surfaces)
                {
                    EXPECT_EQ(surface->vertexCount, surface->vertices.size()) << at;
                    EXPECT_EQ(surface->indexCount, surface->indices.size()) << at;
                }
        }
    }
}

// Each case claims more elements than its file has bytes. The load has to end in Truncated with no
// single allocation of 256 KB or more, so a count has to be held against the bytes left before
// memory is reserved for it.
TEST(IwfReader, HostileCountsAreRefusedBeforeAllocating)
{
    auto meshWith = [](auto fill)
    {
        Chunk mesh = MeshChunk(NamedMesh("m"));
        Chunk& surfaces = mesh.AddChild(Chunk(IwfChunkType::Surfaces));
        surfaces.data.U32(1).U32(0);
        fill(mesh, surfaces);
        File file;
        file.Add(std::move(mesh));
        return file;
    };
    std::vector<File> files;
    // surface count
    files.push_back(
        meshWith([](Chunk&, Chunk& s) { s.data.data[0] = 0xFF, s.data.data[3] = 0xFF; }));
    // vertex count with wide vertices, and vertices that carry nothing
    for (uint32_t components : {0xC7u, 0x00u})
        files.push_back(meshWith(
            [&](Chunk&, Chunk& s)
            {
                Chunk& v = s.AddChild(Chunk(IwfChunkType::Vertices));
                // One record claims 65535 vertices. With 0xC7 the single set of 255 floats takes
                // 1020 bytes a vertex, some 66 MB in total. With 0x00 a vertex takes no bytes, so
                // count times size is 0 and cannot reveal the claim; the count itself has to be
                // limited.
                v.data.U8(1).Zeros(4).U32(1).U8(8).U16(0xFFFF).U32(components).U8(1).U8(255);
            }));
    // vertex record count, index count
    files.push_back(
        meshWith([](Chunk&, Chunk& s)
                 { s.AddChild(Chunk(IwfChunkType::Vertices)).data.U8(1).Zeros(4).U32(~0u); }));
    files.push_back(meshWith(
        [](Chunk&, Chunk& s)
        { s.AddChild(Chunk(IwfChunkType::Indices)).data.Zeros(8).U16(0xFFFF).U8(0).U8(1); }));
    // materials, textures, entity data, texture name, mesh custom data
    File materials;
    materials.Add(Chunk(IwfChunkType::Materials)).data.U32(0x7FFFFFFF);
    files.push_back(materials);
    File textures;
    textures.Add(Chunk(IwfChunkType::Textures)).data.U32(~0u);
    files.push_back(textures);
    File entity;
    // 0xFFFFFFF0 is 16 short of 2^32, so adding an offset of 16 or more in 32 bits would wrap to a
    // small number and seem to fit.
    entity.Add(Chunk(IwfChunkType::Entity)).data.U16(1).U8(0).Zeros(4 + 64).U32(0xFFFFFFF0);
    files.push_back(entity);
    File textureName;
    textureName.Add(Chunk(IwfChunkType::Textures)).data.U32(1).U8(1).U16(0xFFFF);
    files.push_back(textureName);
    File customData;
    customData.Add(Chunk(IwfChunkType::Mesh)).data.U8(0).Zeros(8).U32(0x08).U16(0xFFFF);
    files.push_back(customData);

    for (size_t i = 0; i < files.size(); ++i)
    {
        std::vector<uint8_t> bytes = files[i].Serialize();
        std::string path = WriteFixture(bytes, std::to_string(i));
        IwfFileReader reader;
        // Reset after the fixture is written and the reader is built, so that the probe measures
        // the load alone.
        ResetLargestAllocation();
        uint32_t code = ErrorOf([&] { reader.Load(path.c_str()); });
        EXPECT_EQ(code, uint32_t(IwfError::Truncated)) << i;
        EXPECT_LT(LargestAllocation(), 256u * 1024) << i;
    }
}

// Both overridden lengths claim 2 GB, while the data ends after the count of 1000. Reads have to
// be limited by the real file size, or the count would seem to fit.
TEST(IwfReader, ChunkDataLengthBeyondTheFileCannotWidenReads)
{
    File file;
    Chunk& materials = file.Add(Chunk(IwfChunkType::Materials));
    materials.data.U32(1000);
    materials.dataLengthOverride = 0x7FFFFFFF;
    materials.contentLengthOverride = 0x7FFFFFFF;
    ResetLargestAllocation();
    EXPECT_EQ(LoadError(file), uint32_t(IwfError::Truncated));
    EXPECT_LT(LargestAllocation(), 256u * 1024);
}

namespace
{
// The bytes of one file held in memory; opens whatever it holds, as a source that checks
// nothing would.
class MemorySource : public IwfSource
{
public:
    explicit MemorySource(std::vector<uint8_t> contents) : bytes(std::move(contents)) {}
    FileStatus Open(const char*) override
    {
        open = true;
        return {};
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    uint64_t Size() const override { return bytes.size(); }
    size_t ReadAt(uint64_t offset, void* destination, size_t count) override
    {
        // Without this check the subtraction below would wrap for an offset past the end, and
        // memcpy would run out of bounds.
        if (offset >= bytes.size()) return 0;
        count = std::min<size_t>(count, bytes.size() - offset);
        std::memcpy(destination, bytes.data() + offset, count);
        return count;
    }

private:
    std::vector<uint8_t> bytes;
    bool open = false;
};

struct ProgressLog
{
    std::vector<uint64_t> done;
    uint64_t total = 0;
    size_t stopAfter = SIZE_MAX;

    // Static so that it fits a plain function pointer; the log arrives through context and has to
    // outlive the load. The result is false once stopAfter calls are logged: with 2, the first
    // call returns true and the second false.
    static bool Record(void* context, uint64_t done, uint64_t total, const char* what)
    {
        auto& log = *static_cast<ProgressLog*>(context);
        EXPECT_STREQ(what, "reading");
        log.done.push_back(done);
        log.total = total;
        return log.done.size() < log.stopAfter;
    }
};
} // namespace

// The reported positions must not go backwards, and the last one has to equal the file size, so
// that a progress display ends full.
TEST(IwfReader, ReadsFromTheGivenSourceAndReportsEachChunkToTheHook)
{
    const std::vector<uint8_t> bytes = RichFile().Serialize();
    IwfReader reader;
    reader.SetSource(std::make_unique<MemorySource>(bytes));
    ProgressLog log;
    reader.SetProgress({ProgressLog::Record, &log});
    reader.Load("in memory");
    EXPECT_FALSE(reader.meshes.empty());
    ASSERT_GT(log.done.size(), 2u);
    EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
    EXPECT_EQ(log.done.back(), bytes.size());
    EXPECT_EQ(log.total, bytes.size());
}

// The log staying at two entries shows that the hook is not called again once it has said stop.
TEST(IwfReader, AHookThatSaysStopCancelsTheRead)
{
    IwfReader reader;
    reader.SetSource(std::make_unique<MemorySource>(RichFile().Serialize()));
    ProgressLog log;
    log.stopAfter = 2;
    reader.SetProgress({ProgressLog::Record, &log});
    EXPECT_EQ(ErrorOf([&] { reader.Load("in memory"); }), uint32_t(IwfError::Cancelled));
    EXPECT_EQ(log.done.size(), 2u);
}

// Both cases throw NotIwfFile, and OpenStatus, still readable after the throw, tells the causes
// apart. A reader without a source reports a read error; the 64 bytes of HTML open without trouble
// and fail on the signature.
TEST(IwfReader, RefusesAFileWithoutASourceOrWithoutTheSignature)
{
    std::vector<uint8_t> html(64, ' ');
    std::memcpy(html.data(), "<html>", 6);
    const struct
    {
        bool withSource;
        FileError error;
        const char* reason;
    } cases[] = {
        {false, FileError::ReadError, "read error: nothing to read the file from"},
        {true, FileError::WrongSignature, "not an IWF file"},
    };
    for (const auto& c : cases)
    {
        IwfReader reader;
        if (c.withSource) reader.SetSource(std::make_unique<MemorySource>(html));
        EXPECT_EQ(ErrorOf([&] { reader.Load("in memory"); }), uint32_t(IwfError::NotIwfFile));
        EXPECT_EQ(reader.OpenStatus().error(), c.error);
        EXPECT_EQ(reader.OpenStatus().reason(), c.reason);
    }
}

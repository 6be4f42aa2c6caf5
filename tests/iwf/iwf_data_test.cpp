/*
 * Checks the in-memory records that hold loaded IWF content: their initial values, how their
 * arrays grow, how entities are matched and who deletes what. The Add calls append a number of
 * elements and return the index of the first new one, which callers use to fill them in, or -1
 * when a surface can't take that many vertices. Texture coordinates are kept per vertex in sets of
 * varying size, so they have to survive when the vertex array grows. Groups own their children.
 */
#include "iwf/iwf_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Counts how many of its kind are alive, to show what a group deletes.
struct CountedObject : IwfObjectData
{
    explicit CountedObject(int& liveCount) : live(liveCount) { ++live; }
    ~CountedObject() override { --live; }
    // A reference to the test's counter, which must outlive the object because the destructor
    // writes to it.
    int& live;
};
} // namespace

TEST(IwfData, NewMeshHasIdentityMatrixAndEmptyBounds)
{
    IwfMeshData mesh;
    // The multiples of 5 (0, 5, 10 and 15) are the diagonal of a 4x4 matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(mesh.matrix[i], (i % 5 == 0) ? 1.0f : 0.0f);
    // The minimum starts above the maximum, so the first ordinary point merged into the bounds
    // replaces both.
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(mesh.boundsMin[axis], 9999999.0f);
        EXPECT_EQ(mesh.boundsMax[axis], -9999999.0f);
    }
    EXPECT_TRUE(mesh.surfaces.empty());
    IwfEntityData entity;
    EXPECT_EQ(entity.matrix[15], 1.0f);
}

TEST(IwfData, AddSurfacesAppendsAndReturnsFirstNewIndex)
{
    IwfMeshData mesh;
    EXPECT_EQ(mesh.AddSurfaces(2), 0);
    EXPECT_EQ(mesh.AddSurfaces(3), 2);
    ASSERT_EQ(mesh.surfaces.size(), 5u);
    // The new entries point to surfaces that already exist, so they can be used at once.
    EXPECT_EQ(mesh.surfaces[4]->vertexCount, 0);
}

TEST(IwfData, TexCoordLayoutGivesEachSetItsSize)
{
    // (2, 0, 3) fits in the vertex; (1, 2, 3, 4, 5) needs heap storage
    for (std::vector<uint8_t> sizes : {std::vector<uint8_t>{2, 0, 3}, {1, 2, 3, 4, 5}})
    {
        IwfVertexData vertex;
        ASSERT_TRUE(vertex.SetTexCoordLayout(uint8_t(sizes.size()), sizes.data()));
        EXPECT_EQ(vertex.texCoordSetCount, sizes.size());
        std::vector<float*> sets;
        for (uint8_t k = 0; k < sizes.size(); ++k)
        {
            EXPECT_EQ(vertex.TexCoordSize(k), sizes[k]);
            // A set of size 0 keeps its index but has no storage, so its pointer is null.
            EXPECT_EQ(vertex.TexCoords(k) == nullptr, sizes[k] == 0);
            // Every float gets its own value, such as 12 for set 1, float 2. All sets are written
            // before any is read, so overlapping sets would show up as overwritten values.
            for (int f = 0; f < sizes[k]; ++f)
                vertex.TexCoords(k)[f] = float(k * 10 + f);
        }
        for (uint8_t k = 0; k < sizes.size(); ++k)
            for (int f = 0; f < sizes[k]; ++f)
                EXPECT_EQ(vertex.TexCoords(k)[f], float(k * 10 + f));
        EXPECT_EQ(vertex.TexCoords(uint8_t(sizes.size())), nullptr);
    }
}

TEST(IwfData, AddVerticesKeepsExistingTexCoords)
{
    IwfSurfaceData surface;
    const uint8_t small[] = {2};
    const uint8_t large[] = {4, 4};
    ASSERT_EQ(surface.AddVertices(2), 0);
    ASSERT_TRUE(surface.vertices[0].SetTexCoordLayout(1, small));
    ASSERT_TRUE(surface.vertices[1].SetTexCoordLayout(2, large));
    surface.vertices[0].TexCoords(0)[1] = 0.5f;
    surface.vertices[1].TexCoords(1)[3] = 0.25f;
    // Growing from 2 to 1002 vertices must carry over both the small and the large layout with
    // their values.
    EXPECT_EQ(surface.AddVertices(1000), 2);
    EXPECT_EQ(surface.vertexCount, 1002);
    EXPECT_EQ(surface.vertices[0].TexCoords(0)[1], 0.5f);
    EXPECT_EQ(surface.vertices[1].TexCoords(1)[3], 0.25f);
    // 1002 + 65535 = 66537 doesn't fit in 16 bits. The request is refused as a whole and the count
    // stays as it was.
    EXPECT_EQ(surface.AddVertices(65535), -1);
    EXPECT_EQ(surface.vertexCount, 1002);
}

TEST(IwfData, AllocateLayersSizesAllFourArrays)
{
    IwfSurfaceData surface;
    EXPECT_EQ(surface.AllocateLayers(3), 0);
    EXPECT_EQ(surface.layerCount, 3);
    for (auto* array : {&surface.textureIndices, &surface.materialIndices, &surface.layerValuesA,
                        &surface.layerValuesB})
        EXPECT_EQ(array->size(), 3u);
    EXPECT_EQ(surface.AddIndices(4), 0);
    EXPECT_EQ(surface.indexCount, 4);
}

TEST(IwfData, EntityMatchesTypeAndAuthor)
{
    IwfEntityData plain;
    plain.typeId = 16;
    IwfEntityData authored;
    authored.typeId = 16;
    authored.authorIdLength = 5;
    std::memcpy(authored.authorId, "GILES", 5);
    const auto* giles = reinterpret_cast<const uint8_t*>("GILES");
    const auto* other = reinterpret_cast<const uint8_t*>("OTHER");

    // An author length of -1 matches any author, 0 matches only entities without one, and a
    // positive length compares the bytes.
    EXPECT_TRUE(plain.IsType(16, -1, nullptr));
    EXPECT_TRUE(authored.IsType(16, -1, nullptr));
    EXPECT_FALSE(authored.IsType(514, -1, nullptr));
    EXPECT_TRUE(authored.IsType(16, 5, giles));
    EXPECT_FALSE(authored.IsType(16, 5, other));
    EXPECT_FALSE(authored.IsType(16, 0, nullptr));
    EXPECT_TRUE(plain.HasAuthor(0, nullptr));
    EXPECT_FALSE(authored.HasAuthor(0, nullptr));
    EXPECT_TRUE(authored.HasAuthor(5, giles));
    EXPECT_FALSE(authored.HasAuthor(5, other));

    EXPECT_TRUE(authored.AllocateData(3));
    EXPECT_EQ(authored.dataSize, 3u);
    EXPECT_EQ(authored.data.size(), 3u);
}

TEST(IwfData, DeletingAGroupDeletesItsChildren)
{
    int live = 0;
    {
        auto group = std::make_unique<IwfGroupData>();
        auto nested = std::make_unique<IwfGroupData>();
        ASSERT_EQ(nested->AddChildren(1), 0);
        nested->children[0] = std::make_unique<CountedObject>(live);
        ASSERT_EQ(group->AddChildren(2), 0);
        group->children[0] = std::make_unique<CountedObject>(live);
        group->children[1] = std::move(nested);
        // This third slot is never filled, so deleting the group also has to cope with an empty
        // child.
        EXPECT_EQ(group->AddChildren(1), 2);
        EXPECT_EQ(live, 2);
        // Deletes the group through its base type at the end of the scope, which relies on a
        // virtual destructor to reach the children, including the one inside the nested group.
        std::unique_ptr<IwfObjectData> base = std::move(group);
    }
    EXPECT_EQ(live, 0);
}

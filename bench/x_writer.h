// Generated .x models for the benchmarks: a grid of quads as a skinned mesh with normals,
// texture coordinates, materials, four bones and an animation, in text or binary form; and
// 512 x 512 textures in JPEG and PNG for it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace bench
{

// The grid model, written in one piece.
class GridModelWriter
{
public:
    explicit GridModelWriter(bool binary) : binary(binary) {}

    // A static grid has no bones, skin or animation.
    bool skinned = true;
    float spacing = 0.01f;

    // `side` x `side` quads; with textures, one material per texture, each on a band of faces.
    void Write(const std::string& path, unsigned side,
               const std::vector<std::string>& textures = {})
    {
        out.clear();
        Raw(binary ? "xof 0303bin 0032" : "xof 0303txt 0032\n");
        WriteRootAndBones();
        Open("Mesh", "Grid");
        const std::vector<std::uint32_t> faces = WritePositionsAndFaces(side);
        WriteNormals(side, faces);
        WriteTextureCoords(side);
        WriteMaterials(side, textures);
        WriteSkinWeights(side);
        Close(); // Mesh
        Close(); // Frame

        if (skinned) WriteAnimation();
        std::ofstream file(path, std::ios::binary);
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
    }

private:
    // The root frame, left open for the mesh, and the bones' empty frames inside it.
    void WriteRootAndBones()
    {
        Open("Frame", "Root");
        Open("FrameTransformMatrix", "");
        Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 16);
        Close();
        for (int b = 0; b < (skinned ? 4 : 0); ++b)
        {
            Open("Frame", ("Bone" + std::to_string(b)).c_str());
            Close();
        }
    }

    // The grid's vertices, centred on the origin where the viewers look, and its triangles
    // (each as the count 3 and three indices).
    std::vector<std::uint32_t> WritePositionsAndFaces(unsigned side)
    {
        const unsigned n = side + 1;
        Int(n * n);
        std::vector<float> values;
        const float half = float(side) * spacing / 2;
        for (unsigned y = 0; y < n; ++y)
            for (unsigned x = 0; x < n; ++x)
                values.insert(values.end(), {x * spacing - half, y * spacing - half,
                                             std::sin(x * 0.1f) * 5 * spacing});
        Floats(values, 3);
        const unsigned faceCount = side * side * 2;
        Int(faceCount);
        std::vector<std::uint32_t> faces;
        faces.reserve(faceCount * 4);
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
            {
                const unsigned v = y * n + x;
                faces.insert(faces.end(), {3, v, v + 1, v + n + 1, 3, v, v + n + 1, v + n});
            }
        Ints(faces, 4);
        return faces;
    }

    // One normal up the z axis per vertex, on the mesh's own faces.
    void WriteNormals(unsigned side, const std::vector<std::uint32_t>& faces)
    {
        const unsigned vertexCount = (side + 1) * (side + 1);
        Open("MeshNormals", "");
        Int(vertexCount);
        std::vector<float> values;
        for (unsigned v = 0; v < vertexCount; ++v)
            values.insert(values.end(), {0, 0, 1});
        Floats(values, 3);
        Int(side * side * 2);
        Ints(faces, 4);
        Close();
    }

    // Texture coordinates spanning the grid once.
    void WriteTextureCoords(unsigned side)
    {
        const unsigned n = side + 1;
        Open("MeshTextureCoords", "");
        Int(n * n);
        std::vector<float> values;
        for (unsigned y = 0; y < n; ++y)
            for (unsigned x = 0; x < n; ++x)
                values.insert(values.end(),
                              {static_cast<float>(x) / side, static_cast<float>(y) / side});
        Floats(values, 2);
        Close();
    }

    // One material per texture (one without), each on a band of faces.
    void WriteMaterials(unsigned side, const std::vector<std::string>& textures)
    {
        const unsigned faceCount = side * side * 2;
        Open("MeshMaterialList", "");
        const unsigned materialCount = std::max<unsigned>(1, unsigned(textures.size()));
        Int(materialCount);
        std::vector<std::uint32_t> faceMaterials(materialCount == 1 ? 1 : faceCount);
        for (unsigned f = 0; f < faceMaterials.size(); ++f)
            faceMaterials[f] = unsigned(std::uint64_t(f) * materialCount / faceMaterials.size());
        Int(unsigned(faceMaterials.size()));
        Ints(faceMaterials, 0);
        for (unsigned m = 0; m < materialCount; ++m)
        {
            Open("Material", "");
            Floats({0.8f, 0.8f, 0.8f, 1}, 4);
            Floats({10}, 1);
            Floats({1, 1, 1}, 3);
            Floats({0, 0, 0}, 3);
            if (m < textures.size())
            {
                Open("TextureFilename", "");
                String(textures[m].c_str());
                Close();
            }
            Close();
        }
        Close();
    }

    // Four bands of rows, each moved by one bone.
    void WriteSkinWeights(unsigned side)
    {
        const unsigned n = side + 1;
        for (unsigned b = 0; b < (skinned ? 4 : 0); ++b)
        {
            Open("SkinWeights", "");
            String(("Bone" + std::to_string(b)).c_str());
            std::vector<std::uint32_t> vertices;
            for (unsigned y = b * n / 4; y < (b + 1) * n / 4; ++y)
                for (unsigned x = 0; x < n; ++x)
                    vertices.push_back(y * n + x);
            Int(static_cast<std::uint32_t>(vertices.size()));
            Ints(vertices, 0);
            Floats(std::vector<float>(vertices.size(), 1.0f), 1);
            Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 16);
            Close();
        }
    }

    void WriteAnimation()
    {
        Open("AnimationSet", "Wave");
        for (int b = 0; b < 4; ++b)
        {
            Open("Animation", "");
            Reference(("Bone" + std::to_string(b)).c_str());
            Open("AnimationKey", "");
            Int(0);
            Int(2);
            Key(0, {1, 0, 0, 0}, false);
            Key(4800, {0.707f, 0.707f, 0, 0}, true);
            Close();
            Close();
        }
        Close();
    }

    // The tokens of the binary form the writer uses.
    static constexpr std::uint16_t kTokenName = 1, kTokenString = 2, kTokenIntegerList = 6,
                                   kTokenFloatList = 7, kTokenOpenBrace = 0x0A,
                                   kTokenCloseBrace = 0x0B, kTokenSemicolon = 0x14;

    void Raw(const char* text) { out.append(text); }
    void Token(std::uint16_t id) { out.append(reinterpret_cast<const char*>(&id), 2); }
    void Dword(std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
    void Name(const char* name)
    {
        Token(kTokenName);
        Dword(static_cast<std::uint32_t>(std::strlen(name)));
        out.append(name);
    }
    void Open(const char* type, const char* name)
    {
        if (binary)
        {
            Name(type);
            if (*name) Name(name);
            Token(kTokenOpenBrace);
            return;
        }
        out.append(type).append(" ").append(name).append(" {\n");
    }
    void Close()
    {
        if (binary)
            Token(kTokenCloseBrace);
        else
            out.append("}\n");
    }
    void Reference(const char* name)
    {
        if (binary)
        {
            Token(kTokenOpenBrace);
            Name(name);
            Token(kTokenCloseBrace);
        }
        else
            out.append("{ ").append(name).append(" }\n");
    }
    void String(const char* text)
    {
        if (binary)
        {
            Token(kTokenString);
            Dword(static_cast<std::uint32_t>(std::strlen(text)));
            out.append(text);
            Token(kTokenSemicolon);
        }
        else
            out.append("\"").append(text).append("\";\n");
    }
    void Int(std::uint32_t v)
    {
        if (binary)
        {
            Token(kTokenIntegerList);
            Dword(1);
            Dword(v);
        }
        else
            out.append(std::to_string(v)).append(";\n");
    }
    // In text, faces (group 4) read "3;a,b,c;," with ";;" after the last; flat lists "a,b,c;".
    void Ints(const std::vector<std::uint32_t>& values, unsigned group)
    {
        if (binary)
        {
            Token(kTokenIntegerList);
            Dword(static_cast<std::uint32_t>(values.size()));
            out.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
            return;
        }
        char buffer[16];
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const int len = std::snprintf(buffer, sizeof buffer, "%u", values[i]);
            out.append(buffer, static_cast<std::size_t>(len));
            const bool last = i + 1 == values.size();
            if (!group)
                out.append(last ? ";\n" : ",");
            else if (i % group == 0)
                out.append(";");
            else if (i % group == group - 1)
                out.append(last ? ";;\n" : ";,\n");
            else
                out.append(",");
        }
    }
    // In text, vectors (group 2 or 3) read "x;y;z;," with ";;" after the last; a plain array
    // (group 1) "a,b,c;"; a matrix (group 16) "a,b,...,p;;".
    void Floats(const std::vector<float>& values, unsigned group)
    {
        if (binary)
        {
            Token(kTokenFloatList);
            Dword(static_cast<std::uint32_t>(values.size()));
            out.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
            return;
        }
        char buffer[32];
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const int len = std::snprintf(buffer, sizeof buffer, "%.6f", values[i]);
            out.append(buffer, static_cast<std::size_t>(len));
            const bool last = i + 1 == values.size();
            if (group == 1 || group == 16)
                out.append(last ? (group == 1 ? ";\n" : ";;\n") : ",");
            else if (i % group == group - 1)
                out.append(last ? ";;\n" : ";,\n");
            else
                out.append(";");
        }
    }
    // One rotation key "time;4;w,x,y,z;;" followed by "," or, after the last, ";".
    void Key(std::uint32_t time, const std::vector<float>& values, bool last)
    {
        if (binary)
        {
            Token(kTokenIntegerList);
            Dword(2);
            Dword(time);
            Dword(static_cast<std::uint32_t>(values.size()));
            Floats(values, 1);
            return;
        }
        out.append(std::to_string(time)).append(";").append(std::to_string(values.size()));
        out.append(";");
        for (std::size_t i = 0; i < values.size(); ++i)
            out.append(std::to_string(values[i])).append(i + 1 == values.size() ? ";;" : ",");
        out.append(last ? ";\n" : ",\n");
    }

    bool binary;
    std::string out;
};

// Writes `count` 512 x 512 textures into `directory`, JPEG and PNG in turn (a pattern with
// detail, so that neither compresses to nothing); returns their file names.
inline std::vector<std::string> WriteTextures(const std::string& directory, unsigned count)
{
    constexpr int size = 512;
    std::vector<std::string> names;
    std::vector<std::uint8_t> pixels(std::size_t(size) * size * 3);
    for (unsigned t = 0; t < count; ++t)
    {
        std::uint32_t noise = 0x9E3779B9u * (t + 1);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                noise = noise * 1664525u + 1013904223u;
                std::uint8_t* p = &pixels[(std::size_t(y) * size + x) * 3];
                p[0] = std::uint8_t((x ^ y) + t * 40);
                p[1] = std::uint8_t(128 + 100 * std::sin((x + y * 0.5) * 0.05 + t));
                p[2] = std::uint8_t((noise >> 24) & 0x3F) + std::uint8_t(y / 4);
            }
        const bool jpeg = t % 2 == 0;
        const std::string name = "texture" + std::to_string(t) + (jpeg ? ".jpg" : ".png");
        const std::string path = directory + "/" + name;
        if (jpeg)
            stbi_write_jpg(path.c_str(), size, size, 3, pixels.data(), 90);
        else
            stbi_write_png(path.c_str(), size, size, 3, pixels.data(), size * 3);
        names.push_back(name);
    }
    return names;
}

} // namespace bench

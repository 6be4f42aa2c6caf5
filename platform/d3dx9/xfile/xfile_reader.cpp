// The .x reader: header, optional inflation, then one recursive pass over the tokens that
// fills the model. Objects the viewer does not use are skipped whole; every count is checked
// against what is left of the input before anything is allocated for it.
#include "platform/d3dx9/xfile/xfile_reader.h"

#include "platform/d3dx9/xfile/xfile_lexer.h"
#include "platform/d3dx9/xfile/xfile_raw_mesh.h"
#include "platform/host/load_progress.h"
#include "platform/host/load_report.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace d3dx
{

using detail::RawMesh;
using detail::Token;
using detail::TokenKind;

const char* ResultName(Result result)
{
    switch (result)
    {
    case Result::Ok:
        return "ok";
    case Result::BadHeader:
        return "not a .x file";
    case Result::BadCompression:
        return "corrupt compressed data";
    case Result::Truncated:
        return "truncated";
    case Result::Syntax:
        return "syntax error";
    case Result::BadCount:
        return "count out of range";
    case Result::BadIndex:
        return "index out of range";
    case Result::TooDeep:
        return "objects nested too deep";
    case Result::OutOfMemory:
        return "out of memory";
    case Result::FileNotFound:
        return "file not found";
    case Result::TooLarge:
        return "compressed data expands beyond the limit";
    case Result::Cancelled:
        return host::kLoadCancelledReason;
    }
    return "unknown";
}

namespace
{

enum class ObjectType
{
    Unknown,
    Frame,
    FrameTransformMatrix,
    Mesh,
    MeshNormals,
    MeshTextureCoords,
    MeshVertexColors,
    MeshMaterialList,
    Material,
    TextureFilename,
    EffectInstance,
    EffectParamString,
    EffectParamFloats,
    EffectParamDWord,
    SkinWeights,
    XSkinMeshHeader,
    VertexDuplicationIndices,
    FVFData,
    DeclData,
    AnimationSet,
    Animation,
    AnimationKey,
    AnimationOptions,
    AnimTicksPerSecond
};

ObjectType Classify(std::string_view name)
{
    struct Entry
    {
        std::string_view name;
        ObjectType type;
    };
    static constexpr Entry table[] = {
        {"Frame", ObjectType::Frame},
        {"FrameTransformMatrix", ObjectType::FrameTransformMatrix},
        {"Mesh", ObjectType::Mesh},
        {"MeshNormals", ObjectType::MeshNormals},
        {"MeshTextureCoords", ObjectType::MeshTextureCoords},
        {"MeshVertexColors", ObjectType::MeshVertexColors},
        {"MeshMaterialList", ObjectType::MeshMaterialList},
        {"Material", ObjectType::Material},
        {"TextureFilename", ObjectType::TextureFilename},
        {"TextureFileName", ObjectType::TextureFilename},
        {"EffectInstance", ObjectType::EffectInstance},
        {"EffectParamString", ObjectType::EffectParamString},
        {"EffectParamFloats", ObjectType::EffectParamFloats},
        {"EffectParamDWord", ObjectType::EffectParamDWord},
        {"SkinWeights", ObjectType::SkinWeights},
        {"XSkinMeshHeader", ObjectType::XSkinMeshHeader},
        {"VertexDuplicationIndices", ObjectType::VertexDuplicationIndices},
        {"FVFData", ObjectType::FVFData},
        {"DeclData", ObjectType::DeclData},
        {"AnimationSet", ObjectType::AnimationSet},
        {"Animation", ObjectType::Animation},
        {"AnimationKey", ObjectType::AnimationKey},
        {"AnimationOptions", ObjectType::AnimationOptions},
        {"AnimTicksPerSecond", ObjectType::AnimTicksPerSecond},
    };
    for (const Entry& e : table)
        if (e.name == name) return e.type;
    return ObjectType::Unknown;
}

// The kinds of key an AnimationKey object holds, by its type number.
enum class AnimationKeyType : std::uint32_t
{
    Rotation = 0,    // a quaternion stored w, x, y, z
    Scale = 1,       // x, y, z
    Translation = 2, // x, y, z
    MatrixAlso = 3,  // a 16-float matrix, as some exporters write it
    Matrix = 4       // a 16-float matrix
};

// Floats in one key's value.
std::uint32_t KeyValueCount(AnimationKeyType type)
{
    switch (type)
    {
    case AnimationKeyType::Rotation:
        return 4;
    case AnimationKeyType::Scale:
    case AnimationKeyType::Translation:
        return 3;
    case AnimationKeyType::MatrixAlso:
    case AnimationKeyType::Matrix:
        return 16;
    }
    return 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A GUID token: 16 bytes in binary files, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in text.
GUID ParseGuid(std::string_view text, bool binary)
{
    GUID g{};
    if (binary)
    {
        if (text.size() == 16)
        {
            std::memcpy(&g.Data1, text.data(), 4);
            std::memcpy(&g.Data2, text.data() + 4, 2);
            std::memcpy(&g.Data3, text.data() + 6, 2);
            std::memcpy(g.Data4, text.data() + 8, 8);
        }
        return g;
    }
    std::uint8_t bytes[16] = {};
    unsigned n = 0;
    int high = -1;
    for (char c : text)
    {
        const int d = HexDigit(c);
        if (d < 0) continue;
        if (high < 0)
            high = d;
        else if (n < 16)
        {
            bytes[n++] = static_cast<std::uint8_t>(high * 16 + d);
            high = -1;
        }
    }
    g.Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    return g;
}

std::uint32_t ColorFromFloats(const float rgba[4])
{
    auto channel = [](float v) -> std::uint32_t
    {
        if (!(v > 0)) return 0;
        if (v >= 1) return 255;
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    };
    return (channel(rgba[3]) << 24) | (channel(rgba[0]) << 16) | (channel(rgba[1]) << 8) |
           channel(rgba[2]);
}

// Scale, rotation and translation keys of a matrix key. The rotation is stored as the file
// stores quaternions: the conjugate of the rotation the matrix applies to row vectors.
void DecomposeMatrixKey(const float m[16], D3DXVECTOR3& scale, D3DXQUATERNION& rotation,
                        D3DXVECTOR3& translation)
{
    translation = D3DXVECTOR3(m[12], m[13], m[14]);
    float r[3][3];
    float s[3];
    for (int i = 0; i < 3; ++i)
    {
        s[i] = std::sqrt(m[i * 4] * m[i * 4] + m[i * 4 + 1] * m[i * 4 + 1] +
                         m[i * 4 + 2] * m[i * 4 + 2]);
        for (int j = 0; j < 3; ++j)
            r[i][j] = s[i] > 0 ? m[i * 4 + j] / s[i] : (i == j ? 1.0f : 0.0f);
    }
    // a mirroring matrix keeps a proper rotation with one negative scale
    const float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                      r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                      r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (det < 0)
    {
        s[0] = -s[0];
        for (int j = 0; j < 3; ++j)
            r[0][j] = -r[0][j];
    }
    scale = D3DXVECTOR3(s[0], s[1], s[2]);

    float x, y, z, w;
    const float trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0)
    {
        const float k = std::sqrt(trace + 1.0f) * 2.0f;
        w = 0.25f * k;
        x = (r[1][2] - r[2][1]) / k;
        y = (r[2][0] - r[0][2]) / k;
        z = (r[0][1] - r[1][0]) / k;
    }
    else if (r[0][0] > r[1][1] && r[0][0] > r[2][2])
    {
        const float k = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
        w = (r[1][2] - r[2][1]) / k;
        x = 0.25f * k;
        y = (r[0][1] + r[1][0]) / k;
        z = (r[2][0] + r[0][2]) / k;
    }
    else if (r[1][1] > r[2][2])
    {
        const float k = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
        w = (r[2][0] - r[0][2]) / k;
        x = (r[0][1] + r[1][0]) / k;
        y = 0.25f * k;
        z = (r[1][2] + r[2][1]) / k;
    }
    else
    {
        const float k = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
        w = (r[0][1] - r[1][0]) / k;
        x = (r[2][0] + r[0][2]) / k;
        y = (r[1][2] + r[2][1]) / k;
        z = 0.25f * k;
    }
    rotation = D3DXQUATERNION(-x, -y, -z, w);
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Vertex element types and usages of DeclData that the viewer takes.
constexpr std::uint32_t DeclTypeFloat2 = 1, DeclTypeFloat3 = 2, DeclTypeColor = 4;
constexpr std::uint32_t DeclUsageNormal = 3, DeclUsageTexcoord = 5, DeclUsageColor = 10;
constexpr std::uint32_t DeclTypeSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};

template <class Lexer> class Parser
{
public:
    // fileOffset: where the lexer's input starts in the file; none for inflated data.
    Parser(Lexer lexer, Model& model, bool binary, std::size_t fileOffset, bool inflated)
        : lex(lexer), model(model), binary(binary), fileOffset(fileOffset), inflated(inflated),
          inputSize(lexer.Size())
    {
    }

    // Why the read failed: the result, where the input stood and the object being read.
    const std::string& Reason() const { return reason; }
    // Defaults the file made the reader use.
    const std::vector<std::string>& Warnings() const { return warnings; }

    Result Run()
    {
        for (;;)
        {
            const Token t = lex.Next();
            if (t.kind == TokenKind::End) break;
            if (t.kind == TokenKind::Error) return Failure(Result::Syntax);
            if (t.kind == TokenKind::OpenBrace)
            {
                if (!SkipReference()) return Failure(Result::Syntax);
                continue;
            }
            if (t.kind == TokenKind::Template ||
                (t.kind == TokenKind::Name && t.text == "template"))
            {
                if (!ReadTemplate()) return Failure(Result::Syntax);
                continue;
            }
            if (t.kind != TokenKind::Name) continue;
            if (!Progress()) return failure;
            std::string_view name;
            if (!OpenObject(name)) return Failure(Result::Syntax);
            objects.push_back({t.text, name});
            const bool read = TopObject(Classify(t.text), name);
            objects.pop_back();
            if (!read) return Failure(Result::Syntax);
        }
        ReportProgress();
        return Result::Ok;
    }

private:
    struct OpenedObject
    {
        std::string_view type;
        std::string_view name;
    };

    Result Failure(Result fallback)
    {
        Fail(fallback);
        return failure;
    }

    // The first failure is kept, with where it was found.
    bool Fail(Result r)
    {
        if (failure != Result::Ok) return false;
        failure = r;
        reason = std::string(ResultName(r)) + " at " + Position();
        if (!objects.empty()) reason += ", in " + ObjectPath();
        return false;
    }

    std::string Position() const
    {
        if constexpr (std::is_same_v<Lexer, detail::TextLexer>)
            return "line " + std::to_string(lex.Line());
        else if (inflated)
            return "byte " + std::to_string(lex.Offset()) + " of the inflated data";
        else
            return "byte " + std::to_string(fileOffset + lex.Offset());
    }

    // The innermost object, and the nearest named one around it when it has no name.
    std::string ObjectPath() const
    {
        const OpenedObject& inner = objects.back();
        std::string path(inner.type);
        if (!inner.name.empty()) return path + " \"" + std::string(inner.name) + "\"";
        for (std::size_t i = objects.size() - 1; i-- > 0;)
            if (!objects[i].name.empty())
                return path + " of " + std::string(objects[i].type) + " \"" +
                       std::string(objects[i].name) + "\"";
        return path;
    }

    // "mesh "body"", or "an unnamed mesh".
    static std::string Named(const char* kind, std::string_view name)
    {
        if (name.empty()) return std::string("an unnamed ") + kind;
        return std::string(kind) + " \"" + std::string(name) + "\"";
    }

    // checks that the rest of the input could hold a count of numbers
    bool Holds(std::uint64_t numbers) { return lex.CanHold(numbers) || Fail(Result::BadCount); }

    // data that could not be read: the input ended, or held something else
    bool DataFault() { return Fail(lex.AtEnd() ? Result::Truncated : Result::Syntax); }
    bool UInt(std::uint32_t& v) { return lex.ReadUInt(v) || DataFault(); }
    bool Float(float& v) { return lex.ReadFloat(v) || DataFault(); }
    bool Floats(float* v, std::size_t n)
    {
        for (std::size_t at = 0; at < n; at += kReportSlice)
        {
            if (at != 0 && !Progress()) return false;
            const std::size_t count = std::min(kReportSlice, n - at);
            if (!lex.ReadFloats(v + at, count)) return DataFault();
        }
        return true;
    }
    bool UInts(std::uint32_t* v, std::size_t n) { return lex.ReadUInts(v, n) || DataFault(); }

    // The bytes read so far, for whoever watches the load; false (and the read failed as
    // cancelled) when it is to stop.
    bool ReportProgress() { return host::ReportLoadProgress(lex.Offset(), inputSize, "reading"); }
    bool Progress() { return ReportProgress() || Fail(Result::Cancelled); }
    bool String(std::string& s) { return lex.ReadString(s) || DataFault(); }

    // After an object's type: its optional name and GUID, then the opening brace.
    bool OpenObject(std::string_view& name)
    {
        name = {};
        Token t = lex.Next();
        if (t.kind == TokenKind::Name || t.kind == TokenKind::Number)
        {
            name = t.text;
            t = lex.Next();
        }
        if (t.kind == TokenKind::Guid) t = lex.Next();
        if (t.kind == TokenKind::End) return Fail(Result::Truncated);
        return t.kind == TokenKind::OpenBrace || Fail(Result::Syntax);
    }

    // After an opening brace inside an object: a reference "{ Name }", "{ Name <guid> }" or
    // "{ <guid> }".
    bool ReadReference(std::string_view& name)
    {
        name = {};
        for (;;)
        {
            const Token t = lex.Next();
            switch (t.kind)
            {
            case TokenKind::CloseBrace:
                return true;
            case TokenKind::Name:
            case TokenKind::Number:
                if (name.empty()) name = t.text;
                break;
            case TokenKind::Guid:
            case TokenKind::Separator:
                break;
            case TokenKind::End:
                return Fail(Result::Truncated);
            default:
                return Fail(Result::Syntax);
            }
        }
    }

    bool SkipReference()
    {
        std::string_view name;
        return ReadReference(name);
    }

    // The rest of an object's body: children go to onChild (type, object name, depth), references
    // to onReference, data that nobody reads is passed over.
    template <class OnChild, class OnReference>
    bool Body(unsigned depth, OnChild&& onChild, OnReference&& onReference)
    {
        for (;;)
        {
            const Token t = lex.Next();
            switch (t.kind)
            {
            case TokenKind::CloseBrace:
                return true;
            case TokenKind::End:
                return Fail(Result::Truncated);
            case TokenKind::Error:
                return Fail(Result::Syntax);
            case TokenKind::Name:
            {
                if (depth >= MaxDepth) return Fail(Result::TooDeep);
                if (!Progress()) return false;
                std::string_view name;
                if (!OpenObject(name)) return false;
                objects.push_back({t.text, name});
                const bool read = onChild(Classify(t.text), name, depth + 1);
                objects.pop_back();
                if (!read) return false;
                break;
            }
            case TokenKind::OpenBrace:
            {
                std::string_view name;
                if (!ReadReference(name) || !onReference(name)) return false;
                break;
            }
            default:
                break;
            }
        }
    }

    bool Skip(unsigned depth)
    {
        return Body(
            depth,
            [this](ObjectType type, std::string_view name, unsigned d)
            { return Unhandled(type, name, d); },
            [](std::string_view) { return true; });
    }

    // A child its parent does not read: skipped, except that a Material (in a frame, a mesh, a
    // material, an animation or any other object) is recorded under its name for the meshes
    // that refer to it.
    bool Unhandled(ObjectType type, std::string_view name, unsigned depth)
    {
        if (type == ObjectType::Material) return ReadNamedMaterial(name, depth);
        return Skip(depth);
    }

    bool ReadNamedMaterial(std::string_view name, unsigned depth)
    {
        NamedMaterial named{std::string(name), {}, {}};
        if (!ReadMaterial(depth, named.material, named.effect)) return false;
        namedMaterials.push_back(std::move(named));
        return true;
    }

    // Skips the data and children of an object after what its handler read.
    bool Rest(unsigned depth) { return Skip(depth); }

    bool ReadTemplate()
    {
        Template entry;
        Token t = lex.Next();
        if (t.kind != TokenKind::Name) return false;
        entry.name.assign(t.text);
        if (lex.Next().kind != TokenKind::OpenBrace) return false;
        // the body has no braces of its own: member declarations and restrictions up to "}"
        for (bool first = true;; first = false)
        {
            t = lex.Next();
            if (t.kind == TokenKind::CloseBrace) break;
            if (t.kind == TokenKind::End || t.kind == TokenKind::Error ||
                t.kind == TokenKind::OpenBrace)
                return false;
            if (first && t.kind == TokenKind::Guid) entry.guid = ParseGuid(t.text, binary);
        }
        model.templates.push_back(std::move(entry));
        return true;
    }

    bool TopObject(ObjectType type, std::string_view name)
    {
        switch (type)
        {
        case ObjectType::Frame:
            return ReadFrame(name, NoIndex, 1);
        case ObjectType::Mesh:
        {
            // a mesh outside any frame gets a frame of its own
            const std::uint32_t frame = AddFrame({}, NoIndex);
            std::uint32_t mesh;
            if (!ReadMesh(name, 1, mesh)) return false;
            model.frames[frame].meshes.push_back(mesh);
            return true;
        }
        case ObjectType::Material:
            return ReadNamedMaterial(name, 1);
        case ObjectType::AnimationSet:
            return ReadAnimationSet(name, 1);
        case ObjectType::AnimTicksPerSecond:
        {
            std::uint32_t ticks;
            if (!UInt(ticks)) return false;
            // no time would pass at 0 ticks per second: keep the default
            if (ticks) ticksPerSecond = ticks;
            ticksGiven = ticks != 0;
            return Rest(1);
        }
        default:
            return Skip(1);
        }
    }

    std::uint32_t AddFrame(std::string_view name, std::uint32_t parent)
    {
        const std::uint32_t index = static_cast<std::uint32_t>(model.frames.size());
        Frame& frame = model.frames.emplace_back();
        frame.name.assign(name);
        frame.transform = Identity();
        frame.parent = parent;
        lastChild.push_back(NoIndex);
        // link after the last child of the parent, or after the last root
        std::uint32_t& last = parent == NoIndex ? lastRoot : lastChild[parent];
        if (last != NoIndex)
            model.frames[last].nextSibling = index;
        else if (parent != NoIndex)
            model.frames[parent].firstChild = index;
        last = index;
        return index;
    }

    bool ReadFrame(std::string_view name, std::uint32_t parent, unsigned depth)
    {
        const std::uint32_t index = AddFrame(name, parent);
        return Body(
            depth,
            [this, index](ObjectType type, std::string_view child, unsigned d)
            {
                switch (type)
                {
                case ObjectType::FrameTransformMatrix:
                    return Floats(&model.frames[index].transform.m[0][0], 16) && Rest(d);
                case ObjectType::Frame:
                    return ReadFrame(child, index, d);
                case ObjectType::Mesh:
                {
                    std::uint32_t mesh;
                    if (!ReadMesh(child, d, mesh)) return false;
                    model.frames[index].meshes.push_back(mesh);
                    return true;
                }
                default:
                    return Unhandled(type, child, d);
                }
            },
            [](std::string_view) { return true; });
    }

    // Reads "count; count polygons of (n; n indices)" into starts and indices, every index
    // below limit.
    bool ReadFaces(std::uint32_t limit, std::vector<std::uint32_t>& starts,
                   std::vector<std::uint32_t>& indices)
    {
        std::uint32_t faceCount;
        if (!UInt(faceCount) || !Holds(faceCount)) return false;
        detail::SizeFor(starts, std::size_t{faceCount} + 1);
        indices.clear();
        if (lex.CanHold(std::uint64_t{faceCount} * 4))
        {
            indices.reserve(std::size_t{faceCount} * 3);
            if (faceCount * 12 >= (std::size_t{4} << 20))
                detail::AdviseHugePages(indices.data(), std::size_t{faceCount} * 12);
        }
        starts[0] = 0;
        for (std::uint32_t f = 0; f < faceCount; ++f)
        {
            if (f % kReportSlice == kReportSlice - 1 && !Progress()) return false;
            std::uint32_t n;
            if (!UInt(n) || !Holds(n)) return false;
            const std::size_t at = indices.size();
            if (at + n > 0xFFFFFFF0u) return Fail(Result::BadCount);
            indices.resize(at + n);
            if (!UInts(indices.data() + at, n)) return false;
            for (std::size_t i = at; i < at + n; ++i)
                if (indices[i] >= limit) return Fail(Result::BadIndex);
            starts[f + 1] = static_cast<std::uint32_t>(indices.size());
        }
        return true;
    }

    bool ReadMesh(std::string_view name, unsigned depth, std::uint32_t& meshIndex)
    {
        RawMesh& raw = scratchMesh;
        raw.Clear();
        raw.name.assign(name);
        std::uint32_t vertexCount;
        if (!UInt(vertexCount) || !Holds(std::uint64_t{vertexCount} * 3)) return false;
        detail::SizeFor(raw.positions, vertexCount);
        static_assert(sizeof(D3DXVECTOR3) == 12);
        if (!Floats(reinterpret_cast<float*>(raw.positions.data()), std::size_t{vertexCount} * 3))
            return false;
        if (!ReadFaces(vertexCount, raw.faceStarts, raw.faceIndices)) return false;
        std::uint32_t materialCount = 0;
        bool hasMaterialList = false;

        const bool ok = Body(
            depth,
            [&](ObjectType type, std::string_view child, unsigned d)
            {
                switch (type)
                {
                case ObjectType::MeshNormals:
                    return ReadNormals(raw, d);
                case ObjectType::MeshTextureCoords:
                    return ReadTexcoords(raw, d);
                case ObjectType::MeshVertexColors:
                    return ReadColors(raw, d);
                case ObjectType::MeshMaterialList:
                    hasMaterialList = true;
                    return ReadMaterialList(raw, materialCount, d);
                case ObjectType::SkinWeights:
                    return ReadSkinWeights(raw, d);
                case ObjectType::XSkinMeshHeader:
                {
                    std::uint32_t bones;
                    return UInt(raw.maxSkinWeightsPerVertex) && UInt(raw.maxSkinWeightsPerFace) &&
                           UInt(bones) && Rest(d);
                }
                case ObjectType::VertexDuplicationIndices:
                    return ReadDuplicationIndices(raw, d);
                case ObjectType::FVFData:
                    return ReadFvfData(raw, d);
                case ObjectType::DeclData:
                    return ReadDeclData(raw, d);
                default:
                    return Unhandled(type, child, d);
                }
            },
            [](std::string_view) { return true; });
        if (!ok) return false;
        if (hasMaterialList && !FinishMaterialList(raw, materialCount)) return false;
        if (!hasMaterialList)
            warnings.push_back(Named("mesh", name) +
                               " has no material list: the default material is used");

        meshIndex = static_cast<std::uint32_t>(model.meshes.size());
        const Result built = detail::BuildMesh(raw, model.meshes.emplace_back());
        return built == Result::Ok || Fail(built);
    }

    // The faces of MeshNormals. Corners whose normal index repeats the position index are not
    // stored: the normal indices are kept only from the first corner that differs.
    bool ReadNormalFaces(RawMesh& raw, std::uint32_t limit, bool& sameShape, bool& sameIndices)
    {
        std::uint32_t faceCount;
        if (!UInt(faceCount) || !Holds(faceCount)) return false;
        sameShape = sameIndices = faceCount == raw.FaceCount();
        raw.normalIndices.clear();
        std::size_t corner = 0;
        for (std::uint32_t f = 0; f < faceCount; ++f)
        {
            std::uint32_t n;
            if (!UInt(n) || !Holds(n)) return false;
            if (sameShape && raw.faceStarts[f + 1] - raw.faceStarts[f] != n)
            {
                sameShape = false;
                if (sameIndices)
                    raw.normalIndices.assign(raw.faceIndices.begin(),
                                             raw.faceIndices.begin() + corner);
                sameIndices = false;
            }
            for (std::uint32_t k = 0; k < n; ++k, ++corner)
            {
                std::uint32_t index;
                if (!UInt(index)) return false;
                if (index >= limit) return Fail(Result::BadIndex);
                if (sameIndices && index != raw.faceIndices[corner])
                {
                    raw.normalIndices.reserve(raw.faceIndices.size());
                    raw.normalIndices.assign(raw.faceIndices.begin(),
                                             raw.faceIndices.begin() + corner);
                    sameIndices = false;
                }
                if (!sameIndices) raw.normalIndices.push_back(index);
            }
        }
        return true;
    }

    bool ReadNormals(RawMesh& raw, unsigned depth)
    {
        std::uint32_t count;
        if (!UInt(count) || !Holds(std::uint64_t{count} * 3)) return false;
        detail::SizeFor(raw.normals, count);
        if (!Floats(reinterpret_cast<float*>(raw.normals.data()), std::size_t{count} * 3))
            return false;
        bool sameShape, sameIndices;
        if (!ReadNormalFaces(raw, count, sameShape, sameIndices)) return false;
        // corner normals need the faces' shape; without them, one normal per vertex
        if (sameIndices)
        {
            raw.hasNormals = raw.normalsPerVertex = true;
            if (raw.normals.size() < raw.positions.size()) raw.normals.resize(raw.positions.size());
        }
        else if (sameShape)
            raw.hasNormals = true;
        else if (count == raw.positions.size())
            raw.hasNormals = raw.normalsPerVertex = true;
        else
            raw.normals.clear();
        return Rest(depth);
    }

    bool ReadTexcoords(RawMesh& raw, unsigned depth)
    {
        std::uint32_t count;
        if (!UInt(count) || !Holds(std::uint64_t{count} * 2)) return false;
        detail::SizeFor(raw.texcoords, count);
        if (!Floats(reinterpret_cast<float*>(raw.texcoords.data()), std::size_t{count} * 2))
            return false;
        // a short list leaves the remaining vertices at (0, 0)
        raw.texcoords.resize(raw.positions.size());
        raw.hasTexcoords = true;
        return Rest(depth);
    }

    bool ReadColors(RawMesh& raw, unsigned depth)
    {
        std::uint32_t count;
        if (!UInt(count) || !Holds(std::uint64_t{count} * 5)) return false;
        raw.colors.assign(raw.positions.size(), 0xFFFFFFFF);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            std::uint32_t vertex;
            float rgba[4];
            if (!UInt(vertex) || !Floats(rgba, 4)) return false;
            if (vertex >= raw.positions.size()) return Fail(Result::BadIndex);
            raw.colors[vertex] = ColorFromFloats(rgba);
        }
        raw.hasColors = true;
        return Rest(depth);
    }

    bool ReadMaterial(unsigned depth, Material& material, EffectInstance& effect)
    {
        if (!Floats(&material.diffuse.r, 4) || !Float(material.power) ||
            !Floats(&material.specular.r, 3) || !Floats(&material.emissive.r, 3))
            return false;
        return Body(
            depth,
            [&](ObjectType type, std::string_view child, unsigned d)
            {
                switch (type)
                {
                case ObjectType::TextureFilename:
                    material.hasTexture = true;
                    return String(material.textureFilename) && Rest(d);
                case ObjectType::EffectInstance:
                    return ReadEffect(effect, d);
                default:
                    return Unhandled(type, child, d);
                }
            },
            [](std::string_view) { return true; });
    }

    bool ReadEffect(EffectInstance& effect, unsigned depth)
    {
        if (!String(effect.effectFilename)) return false;
        return Body(
            depth,
            [&](ObjectType type, std::string_view, unsigned d)
            {
                if (type != ObjectType::EffectParamString &&
                    type != ObjectType::EffectParamFloats && type != ObjectType::EffectParamDWord)
                    return Skip(d);
                EffectParameter& parameter = effect.parameters.emplace_back();
                if (!String(parameter.name)) return false;
                if (type == ObjectType::EffectParamString)
                {
                    parameter.type = EffectParameterType::String;
                    return String(parameter.stringValue) && Rest(d);
                }
                if (type == ObjectType::EffectParamDWord)
                {
                    parameter.type = EffectParameterType::Dword;
                    return UInt(parameter.dword) && Rest(d);
                }
                parameter.type = EffectParameterType::Floats;
                std::uint32_t count;
                if (!UInt(count) || !Holds(count)) return false;
                parameter.floats.resize(count);
                return Floats(parameter.floats.data(), count) && Rest(d);
            },
            [](std::string_view) { return true; });
    }

    bool ReadMaterialList(RawMesh& raw, std::uint32_t& materialCount, unsigned depth)
    {
        std::uint32_t indexCount;
        if (!UInt(materialCount) || !UInt(indexCount) || !Holds(indexCount)) return false;
        detail::SizeFor(raw.faceMaterials, indexCount);
        if (!UInts(raw.faceMaterials.data(), indexCount)) return false;
        return Body(
            depth,
            [&](ObjectType type, std::string_view name, unsigned d)
            {
                if (type != ObjectType::Material) return Skip(d);
                Material& material = raw.materials.emplace_back();
                EffectInstance& effect = raw.effects.emplace_back();
                if (!ReadMaterial(d, material, effect)) return false;
                // a named material may be referred to by later meshes
                if (!name.empty()) namedMaterials.push_back({std::string(name), material, effect});
                return true;
            },
            [&](std::string_view name)
            {
                // the latest material of that name; an unknown name gets the default material
                for (std::size_t i = namedMaterials.size(); i-- > 0;)
                {
                    if (namedMaterials[i].name == name)
                    {
                        raw.materials.push_back(namedMaterials[i].material);
                        raw.effects.push_back(namedMaterials[i].effect);
                        return true;
                    }
                }
                warnings.push_back(Named("material", name) + " named by " +
                                   Named("mesh", raw.name) +
                                   " is not defined: the default material is used");
                raw.materials.push_back(detail::DefaultMaterial());
                raw.effects.emplace_back();
                return true;
            });
    }

    bool FinishMaterialList(RawMesh& raw, std::uint32_t materialCount)
    {
        const std::uint32_t faceCount = raw.FaceCount();
        if (materialCount == 0)
        {
            raw.faceMaterials.clear();
            raw.materials.clear();
            raw.effects.clear();
            return true;
        }
        // as many materials as the list announces
        if (materialCount > raw.materials.size() &&
            materialCount - raw.materials.size() > std::max<std::size_t>(faceCount, 1))
            return Fail(Result::BadCount);
        raw.materials.resize(materialCount, detail::DefaultMaterial());
        raw.effects.resize(materialCount);
        for (std::uint32_t index : raw.faceMaterials)
            if (index >= materialCount) return Fail(Result::BadIndex);
        // fewer face indices than faces repeat the last one
        const std::uint32_t last = raw.faceMaterials.empty() ? 0 : raw.faceMaterials.back();
        raw.faceMaterials.resize(faceCount, last);
        return true;
    }

    bool ReadSkinWeights(RawMesh& raw, unsigned depth)
    {
        Bone& bone = raw.bones.emplace_back();
        std::uint32_t count;
        if (!String(bone.frameName) || !UInt(count) || !Holds(std::uint64_t{count} * 2 + 16))
            return false;
        detail::SizeFor(bone.vertices, count);
        detail::SizeFor(bone.weights, count);
        if (!UInts(bone.vertices.data(), count) || !Floats(bone.weights.data(), count) ||
            !Floats(&bone.offset.m[0][0], 16))
            return false;
        for (std::uint32_t v : bone.vertices)
            if (v >= raw.positions.size()) return Fail(Result::BadIndex);
        return Rest(depth);
    }

    bool ReadDuplicationIndices(RawMesh& raw, unsigned depth)
    {
        std::uint32_t count, originals;
        if (!UInt(count) || !UInt(originals) || !Holds(count)) return false;
        scratchDwords.resize(count);
        if (!UInts(scratchDwords.data(), count)) return false;
        // the file's own record of which vertices copy which; the built mesh has its own
        (void)raw;
        return Rest(depth);
    }

    // Per-vertex data after the position in the layout of an FVF code.
    bool ReadFvfData(RawMesh& raw, unsigned depth)
    {
        std::uint32_t fvf, count;
        if (!UInt(fvf) || !UInt(count) || !Holds(count)) return false;
        scratchDwords.resize(count);
        if (!UInts(scratchDwords.data(), count)) return false;
        std::uint32_t stride = 0;
        std::uint32_t normalAt = NoIndex, colorAt = NoIndex, texcoordAt = NoIndex;
        if (fvf & D3DFVF_NORMAL) normalAt = stride, stride += 3;
        if (fvf & D3DFVF_PSIZE) stride += 1;
        if (fvf & D3DFVF_DIFFUSE) colorAt = stride, stride += 1;
        if (fvf & D3DFVF_SPECULAR) stride += 1;
        const std::uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        for (std::uint32_t s = 0; s < sets && s < 8; ++s)
        {
            static constexpr std::uint32_t sizes[] = {2, 3, 4, 1};
            const std::uint32_t size = sizes[(fvf >> (16 + s * 2)) & 3];
            if (s == 0 && size == 2) texcoordAt = stride;
            stride += size;
        }
        ApplyVertexData(raw, stride, normalAt, texcoordAt, colorAt);
        return Rest(depth);
    }

    bool ReadDeclData(RawMesh& raw, unsigned depth)
    {
        std::uint32_t elementCount;
        if (!UInt(elementCount) || !Holds(std::uint64_t{elementCount} * 4)) return false;
        std::uint32_t stride = 0;
        std::uint32_t normalAt = NoIndex, colorAt = NoIndex, texcoordAt = NoIndex;
        for (std::uint32_t e = 0; e < elementCount; ++e)
        {
            std::uint32_t element[4];
            if (!UInts(element, 4)) return false;
            const std::uint32_t type = element[0], usage = element[2], usageIndex = element[3];
            if (type >= std::size(DeclTypeSizes)) return Fail(Result::BadIndex);
            if (usage == DeclUsageNormal && type == DeclTypeFloat3 && normalAt == NoIndex)
                normalAt = stride / 4;
            if (usage == DeclUsageTexcoord && usageIndex == 0 && type == DeclTypeFloat2)
                texcoordAt = stride / 4;
            if (usage == DeclUsageColor && usageIndex == 0 && type == DeclTypeColor)
                colorAt = stride / 4;
            stride += DeclTypeSizes[type];
        }
        std::uint32_t count;
        if (!UInt(count) || !Holds(count)) return false;
        scratchDwords.resize(count);
        if (!UInts(scratchDwords.data(), count)) return false;
        ApplyVertexData(raw, stride / 4, normalAt, texcoordAt, colorAt);
        return Rest(depth);
    }

    // Takes normals, texture coordinates and colours from per-vertex data of stride dwords, when
    // the data covers every vertex of the mesh.
    void ApplyVertexData(RawMesh& raw, std::uint32_t stride, std::uint32_t normalAt,
                         std::uint32_t texcoordAt, std::uint32_t colorAt)
    {
        const std::size_t vertexCount = raw.positions.size();
        if (stride == 0 || scratchDwords.size() < vertexCount * stride) return;
        auto word = [&](std::size_t v, std::uint32_t at)
        {
            float f;
            std::memcpy(&f, &scratchDwords[v * stride + at], 4);
            return f;
        };
        if (normalAt != NoIndex && !raw.hasNormals)
        {
            raw.normals.resize(vertexCount);
            for (std::size_t v = 0; v < vertexCount; ++v)
                raw.normals[v] =
                    D3DXVECTOR3(word(v, normalAt), word(v, normalAt + 1), word(v, normalAt + 2));
            raw.hasNormals = raw.normalsPerVertex = true;
        }
        if (texcoordAt != NoIndex)
        {
            raw.texcoords.resize(vertexCount);
            for (std::size_t v = 0; v < vertexCount; ++v)
                raw.texcoords[v] = D3DXVECTOR2(word(v, texcoordAt), word(v, texcoordAt + 1));
            raw.hasTexcoords = true;
        }
        if (colorAt != NoIndex)
        {
            raw.colors.resize(vertexCount);
            for (std::size_t v = 0; v < vertexCount; ++v)
                raw.colors[v] = scratchDwords[v * stride + colorAt];
            raw.hasColors = true;
        }
    }

    bool ReadAnimationSet(std::string_view name, unsigned depth)
    {
        AnimationSet& set = model.animationSets.emplace_back();
        set.name.assign(name);
        set.ticksPerSecond = ticksPerSecond;
        if (!ticksGiven && !ticksWarned)
        {
            warnings.push_back("no AnimTicksPerSecond before " + Named("animation set", name) +
                               ": 4800 ticks per second assumed");
            ticksWarned = true;
        }
        const std::size_t index = model.animationSets.size() - 1;
        return Body(
            depth,
            [this, index](ObjectType type, std::string_view, unsigned d)
            {
                if (type != ObjectType::Animation) return Skip(d);
                Animation animation;
                if (!ReadAnimation(animation, d)) return false;
                model.animationSets[index].animations.push_back(std::move(animation));
                return true;
            },
            [](std::string_view) { return true; });
    }

    bool ReadAnimation(Animation& animation, unsigned depth)
    {
        return Body(
            depth,
            [&](ObjectType type, std::string_view child, unsigned d)
            {
                switch (type)
                {
                case ObjectType::AnimationKey:
                    return ReadAnimationKey(animation, d);
                case ObjectType::AnimationOptions:
                {
                    std::uint32_t openClosed;
                    if (!UInt(openClosed) || !UInt(animation.positionQuality)) return false;
                    animation.closed = openClosed != 0;
                    return Rest(d);
                }
                default:
                    return Unhandled(type, child, d);
                }
            },
            [&](std::string_view name)
            {
                if (animation.frameName.empty()) animation.frameName.assign(name);
                return true;
            });
    }

    bool ReadAnimationKey(Animation& animation, unsigned depth)
    {
        std::uint32_t typeNumber, keyCount;
        if (!UInt(typeNumber) || !UInt(keyCount)) return false;
        const auto keyType = static_cast<AnimationKeyType>(typeNumber);
        const std::uint32_t valueCount = KeyValueCount(keyType);
        // a kind of key the format does not define
        if (valueCount == 0) return Rest(depth);
        if (!Holds(std::uint64_t{keyCount} * (valueCount + 2))) return false;
        switch (keyType)
        {
        case AnimationKeyType::Rotation:
            animation.rotationKeys.reserve(animation.rotationKeys.size() + keyCount);
            break;
        case AnimationKeyType::Scale:
            animation.scaleKeys.reserve(animation.scaleKeys.size() + keyCount);
            break;
        case AnimationKeyType::Translation:
            animation.translationKeys.reserve(animation.translationKeys.size() + keyCount);
            break;
        case AnimationKeyType::MatrixAlso:
        case AnimationKeyType::Matrix:
            animation.scaleKeys.reserve(animation.scaleKeys.size() + keyCount);
            animation.rotationKeys.reserve(animation.rotationKeys.size() + keyCount);
            animation.translationKeys.reserve(animation.translationKeys.size() + keyCount);
            break;
        }
        for (std::uint32_t k = 0; k < keyCount; ++k)
        {
            std::uint32_t time, n;
            float v[16];
            if (!UInt(time) || !UInt(n)) return false;
            if (n != valueCount) return Fail(Result::BadCount);
            if (!Floats(v, n)) return false;
            switch (keyType)
            {
            case AnimationKeyType::Rotation:
                animation.rotationKeys.push_back({time, D3DXQUATERNION(v[1], v[2], v[3], v[0])});
                break;
            case AnimationKeyType::Scale:
                animation.scaleKeys.push_back({time, D3DXVECTOR3(v[0], v[1], v[2])});
                break;
            case AnimationKeyType::Translation:
                animation.translationKeys.push_back({time, D3DXVECTOR3(v[0], v[1], v[2])});
                break;
            case AnimationKeyType::MatrixAlso:
            case AnimationKeyType::Matrix:
            {
                VectorKey scale{time, {}}, translation{time, {}};
                RotationKey rotation{time, {}};
                DecomposeMatrixKey(v, scale.value, rotation.value, translation.value);
                animation.scaleKeys.push_back(scale);
                animation.rotationKeys.push_back(rotation);
                animation.translationKeys.push_back(translation);
                break;
            }
            }
        }
        return Rest(depth);
    }

    struct NamedMaterial
    {
        std::string name;
        Material material;
        EffectInstance effect;
    };

    Lexer lex;
    Model& model;
    bool binary;
    std::size_t fileOffset;
    bool inflated;
    // Numbers read between two progress reports inside one long list.
    static constexpr std::size_t kReportSlice = std::size_t{1} << 16;

    const std::size_t inputSize;
    Result failure = Result::Ok;
    std::string reason;
    std::vector<OpenedObject> objects; // the objects being read, innermost last
    std::vector<std::string> warnings;
    std::uint32_t ticksPerSecond = 4800;
    bool ticksGiven = false;
    bool ticksWarned = false;
    std::uint32_t lastRoot = NoIndex;
    std::vector<std::uint32_t> lastChild;
    std::vector<NamedMaterial> namedMaterials;
    RawMesh scratchMesh;
    std::vector<std::uint32_t> scratchDwords;
};

bool Matches(const std::uint8_t* p, const char* text)
{
    return std::memcmp(p, text, 4) == 0;
}

// The parser's result, with its reason and warnings handed to the thread's load report.
template <class Lexer> Result Finish(Parser<Lexer>& parser)
{
    const Result result = parser.Run();
    for (const std::string& warning : parser.Warnings())
        host::ReportLoadWarning(warning);
    if (result != Result::Ok) host::SetFailureReason(parser.Reason());
    return result;
}

Result ReadBody(const std::uint8_t* data, std::size_t size, bool binaryForm, unsigned floatSize,
                bool inflated, Model& model)
{
    if (binaryForm)
    {
        Parser<detail::BinaryLexer> parser(detail::BinaryLexer(data, data + size, floatSize), model,
                                           true, 16, inflated);
        return Finish(parser);
    }
    const char* text = reinterpret_cast<const char*>(data);
    Parser<detail::TextLexer> parser(detail::TextLexer(text, text + size), model, false, 16,
                                     inflated);
    return Finish(parser);
}

Result BadHeader(std::string reason)
{
    host::SetFailureReason("not a .x file: " + reason);
    return Result::BadHeader;
}

} // namespace

Result Read(const std::uint8_t* data, std::size_t size, Model& model)
{
    model = Model();
    if (!data || size < 16) return BadHeader("shorter than the 16-byte header");
    if (!Matches(data, "xof ")) return BadHeader("no \"xof \" signature");
    // version 0302 or 0303 (any 03xx is read the same way)
    if (data[4] != '0' || data[5] != '3' || data[6] < '0' || data[6] > '9' || data[7] < '0' ||
        data[7] > '9')
        return BadHeader("version \"" + host::PrintableBytes(data + 4, 4) + "\" is not 03xx");
    const std::uint8_t* format = data + 8;
    const bool text = Matches(format, "txt ");
    const bool binaryForm = Matches(format, "bin ");
    const bool textZip = Matches(format, "tzip");
    const bool binaryZip = Matches(format, "bzip");
    if (!text && !binaryForm && !textZip && !binaryZip)
        return BadHeader("unknown format \"" + host::PrintableBytes(format, 4) + "\"");
    unsigned floatSize;
    if (Matches(data + 12, "0032"))
        floatSize = 4;
    else if (Matches(data + 12, "0064"))
        floatSize = 8;
    else
        return BadHeader("float size \"" + host::PrintableBytes(data + 12, 4) +
                         "\" is neither 0032 nor 0064");

    Result result;
    try
    {
        if (textZip || binaryZip)
        {
            std::vector<std::uint8_t> inflated;
            result = Inflate(data + 16, size - 16, inflated);
            if (result == Result::Ok)
                result =
                    ReadBody(inflated.data(), inflated.size(), binaryZip, floatSize, true, model);
            else
                host::SetFailureReason(std::string(ResultName(result)) + " in the compressed body");
        }
        else
            result = ReadBody(data + 16, size - 16, binaryForm, floatSize, false, model);
    }
    catch (const std::bad_alloc&)
    {
        result = Result::OutOfMemory;
    }
    catch (const std::length_error&)
    {
        result = Result::OutOfMemory;
    }
    if (result == Result::OutOfMemory) host::SetFailureReason("out of memory while reading");
    if (result != Result::Ok) model = Model();
    return result;
}

} // namespace d3dx

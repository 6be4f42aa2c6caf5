// Lights to KHR_lights_punctual.
#include "export/light_export.h"

#include "export/handedness.h"
#include "json/json_writer.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns one Direct3D light into a JSON light object plus a scene root node that refers to it. The
// colour and intensity are worked out first, then the JSON is written and added to the document,
// and its index goes into the new node. Position and direction are converted to right-handed
// space, and the direction becomes a rotation because glTF lights shine along their node's -z.
// Non-finite colours, ranges, cone angles and positions are replaced before use.
constexpr float kHalfPi = 1.57079633f;

float Finite(float value, float otherwise)
{
    return std::isfinite(value) ? value : otherwise;
}

// The rotation that turns glTF's light direction, -z, onto the direction d (unit length).
D3DXQUATERNION AimAt(const D3DXVECTOR3& d)
{
    // The unnormalised quaternion (axis, 1 + cos) stands for the half angle, so no trigonometry is
    // needed. For d = (1, 0, 0) it is (0, -1, 0, 1), a quarter turn about y.
    const float dot = -d.z; // (0, 0, -1) . d
    // Straight back, both the axis and 1 + dot vanish and there is nothing to normalise, so a half
    // turn about y is given outright.
    if (dot < -0.999999f) return D3DXQUATERNION(0, 1, 0, 0);
    // axis (0, 0, -1) x d = (d.y, -d.x, 0)
    D3DXQUATERNION q(d.y, -d.x, 0, 1 + dot);
    D3DXQuaternionNormalize(&q, &q);
    return q;
}

} // namespace

int AddPunctualLight(GltfDocument& document, const D3DLIGHT9& light, const std::string& name)
{
    const char* type = light.Type == D3DLIGHT_POINT         ? "point"
                       : light.Type == D3DLIGHT_SPOT        ? "spot"
                       : light.Type == D3DLIGHT_DIRECTIONAL ? "directional"
                                                            : nullptr;
    // Leaves before anything is added, so an unknown type does not change the document.
    if (!type) return -1;

    // Colours above one move into the intensity.
    float color[3] = {std::max(0.0f, Finite(light.Diffuse.r, 0)),
                      std::max(0.0f, Finite(light.Diffuse.g, 0)),
                      std::max(0.0f, Finite(light.Diffuse.b, 0))};
    // A diffuse of (2, 1, 0) becomes the colour (1, 0.5, 0) with intensity 2.
    const float brightest = std::max({color[0], color[1], color[2]});
    float intensity = 1.0f;
    if (brightest > 1.0f)
    {
        for (float& c : color)
            c /= brightest;
        intensity = brightest;
    }

    const float range = Finite(light.Range, 0);
    // Huge ranges that mean "no limit" count as none; the bound also keeps d * d below within a
    // float.
    const bool ranged = light.Type != D3DLIGHT_DIRECTIONAL && range > 0 && range < 1e18f;
    if (light.Type != D3DLIGHT_DIRECTIONAL)
    {
        const float d = ranged ? range * 0.5f : 1.0f;
        const float a0 = Finite(light.Attenuation0, 0), a1 = Finite(light.Attenuation1, 0),
                    a2 = Finite(light.Attenuation2, 0);
        const float denominator = a0 + a1 * d + a2 * d * d;
        // With range 10 and factors 1, 0, 0, d is 5 and the intensity grows by 25, which the
        // inverse square at 5 brings back to 1.
        intensity *= denominator > 0 ? d * d / denominator : d * d;
    }

    JsonWriter json;
    json.BeginObject();
    json.Key("name").String(name);
    json.Key("type").String(type);
    json.Key("color").FloatArray(color, 3);
    json.Key("intensity").Float(intensity);
    if (ranged) json.Key("range").Float(range);
    if (light.Type == D3DLIGHT_SPOT)
    {
        float outer = std::clamp(Finite(light.Phi, 0) * 0.5f, 1e-4f, kHalfPi);
        float inner = std::clamp(Finite(light.Theta, 0) * 0.5f, 0.0f, outer);
        // glTF wants the inner angle strictly below the outer, which is at least 1e-4 here, so
        // shrinking it slightly works.
        if (inner >= outer) inner = outer * 0.999f;
        json.Key("spot").BeginObject();
        json.Key("innerConeAngle").Float(inner);
        json.Key("outerConeAngle").Float(outer);
        json.EndObject();
    }
    const float attenuation[3] = {light.Attenuation0, light.Attenuation1, light.Attenuation2};
    json.Key("extras").BeginObject();
    json.Key("attenuation").FloatArray(attenuation, 3);
    json.Key("falloff").Float(light.Falloff);
    json.EndObject();
    json.EndObject();
    const int index = document.AddLight(json.Text());
    document.UseExtension("KHR_lights_punctual");

    const int node = document.AddNode(name);
    GltfNode& placed = document.Node(node);
    placed.light = index;
    const D3DXVECTOR3 position = ToRightHanded(light.Position);
    placed.translation[0] = Finite(position.x, 0);
    placed.translation[1] = Finite(position.y, 0);
    placed.translation[2] = Finite(position.z, 0);
    if (light.Type != D3DLIGHT_POINT)
    {
        D3DXVECTOR3 d = ToRightHanded(light.Direction);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A direction without a usable length falls back to -z, for which AimAt gives the
        // identity.
        d = length > 0 && std::isfinite(length) ? d / length : D3DXVECTOR3(0, 0, -1);
        const D3DXQUATERNION q = AimAt(d);
        placed.rotation[0] = q.x, placed.rotation[1] = q.y, placed.rotation[2] = q.z,
        placed.rotation[3] = q.w;
    }
    document.AddSceneRoot(node);
    return node;
}

// The little vector arithmetic the sample-content generators build geometry with.
#pragma once

#include <cmath>

namespace sample
{

constexpr float kPi = 3.14159265358979f;

struct Vec3
{
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order of the operands sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them
// gives (0,0,-1).
inline Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Normalize(Vec3 a)
{
    float length = std::sqrt(Dot(a, a));
    // A zero vector comes back unchanged instead of dividing by zero; (3,0,4) has length 5 and
    // becomes (0.6,0,0.8).
    return length > 0 ? a * (1.0f / length) : a;
}

} // namespace sample

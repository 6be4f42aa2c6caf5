// Keyboard and mouse, sampled once per frame: arrow keys and Page Up/Down move the first-person
// avatar, mouse drags turn it or zoom the orbit camera; and the two camera-mode commands.
#include "app/viewer_app.h"

#include "resources/resource_ids.h"

namespace
{

// One byte per virtual-key code, filled each frame.
BYTE keyState[256];

bool KeyDown(int virtualKey)
{
    return (keyState[virtualKey] & 0xF0) != 0;
}

struct DirectionKey
{
    int virtualKey;
    UINT direction;
};
constexpr DirectionKey kDirectionKeys[] = {
    {VK_UP, Avatar::MoveForward},  {VK_DOWN, Avatar::MoveBackward}, {VK_LEFT, Avatar::MoveLeft},
    {VK_RIGHT, Avatar::MoveRight}, {VK_PRIOR, Avatar::MoveUp},      {VK_NEXT, Avatar::MoveDown},
};

} // namespace

void ViewerApp::ProcessInput()
{
    if (!camera) return;
    UINT directions = 0;
    float dx = 0.0f;
    float dy = 0.0f;

    if (!GetKeyboardState(keyState)) return;

    // the keyboard moves only the first-person body; Shift raises its speed limit
    if (camera->GetMode() == kFirstPersonMode)
    {
        for (const DirectionKey& key : kDirectionKeys)
            if (KeyDown(key.virtualKey)) directions |= key.direction;
        const float speed = KeyDown(VK_SHIFT) ? kRunSpeed : kWalkSpeed;
        avatar.maxHorizontalSpeed = speed;
        avatar.maxVerticalSpeed = speed;
    }

    // during a drag the cursor is hidden and put back at the anchor every frame
    if (window && GetCapture() == window)
    {
        SetCursor(nullptr);
        POINT cursor = {};
        GetCursorPos(&cursor);
        dx = static_cast<float>(cursor.x - mouseAnchor.x) * kMouseScale;
        dy = static_cast<float>(cursor.y - mouseAnchor.y) * kMouseScale;
        SetCursorPos(mouseAnchor.x, mouseAnchor.y);
    }

    if (dx != 0.0f || dy != 0.0f)
    {
        const bool rightHeld = KeyDown(VK_RBUTTON);
        const bool leftHeld = KeyDown(VK_LBUTTON);
        if (camera->GetMode() == kOrbitMode)
        {
            if (rightHeld)
            {
                // zoom, never nearer than the nearest orbit distance
                float z = avatar.cameraOffset.z - dy;
                if (!(z < nearestOrbit)) z = nearestOrbit;
                avatar.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, z));
            }
            else if (leftHeld)
                avatar.Rotate(dy, dx, 0.0f);
        }
        else if (camera->GetMode() == kFirstPersonMode)
        {
            if (rightHeld)
                avatar.Rotate(dy, 0.0f, -dx);
            else
                avatar.Rotate(dy, dx, 0.0f);
        }
    }

    if (directions != 0)
        avatar.MoveByDirection(directions, clock.GetElapsed() * kAcceleration, true);

    avatar.Update(clock.GetElapsed());
    if (device) camera->ApplyViewTransform(device);
}

void ViewerApp::SelectFirstPersonMode()
{
    CheckMenuRadioItem(menu, ID_CAMERA_FIRSTPERSON, ID_CAMERA_ORBIT, ID_CAMERA_FIRSTPERSON,
                       MF_BYCOMMAND);
    avatar.SetCameraMode(kFirstPersonMode);
    camera = avatar.GetCamera();
    avatar.gravity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    avatar.maxHorizontalSpeed = kWalkSpeed;
    avatar.maxVerticalSpeed = kWalkSpeed;
    avatar.friction = 400.0f;
    avatar.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    avatar.cameraLag = 0.0f;
}

void ViewerApp::SelectOrbitMode()
{
    CheckMenuRadioItem(menu, ID_CAMERA_FIRSTPERSON, ID_CAMERA_ORBIT, ID_CAMERA_ORBIT, MF_BYCOMMAND);
    avatar.SetCameraMode(kOrbitMode);
    camera = avatar.GetCamera();
    avatar.gravity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    avatar.maxHorizontalSpeed = 0.0f;
    avatar.maxVerticalSpeed = 0.0f;
    avatar.friction = 0.0f;
    avatar.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, -20.0f));
    avatar.cameraLag = 0.0f;
}

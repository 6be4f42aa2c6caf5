// ViewerApp: the one application object. It owns the scene, the avatar that carries the
// camera, the frame clock, the main window, the Direct3D object and device, the display
// settings and the render-state settings, and carries the program from start-up through the
// message pump and its frame loop to shutdown.
//
//   if (!app.Initialize()) return 0; // it has shut down already
//   int result = app.Run();          // until WM_QUIT
//   app.Shutdown();
#pragma once

#include "app/frame_clock.h"
#include "camera/avatar.h"
#include "camera/camera.h"
#include "display/display_settings.h"
#include "platform/d3d9/d3d9.h"
#include "platform/host/load_report.h"
#include "platform/win32/win32.h"
#include "scene/scene.h"
#include "scene/scene_file.h"

#include <string>

class ViewerApp
{
public:
    // Input constants: speed limits, acceleration, mouse scale and the nearest orbit distance.
    static constexpr float kWalkSpeed = 90.0f;
    static constexpr float kRunSpeed = 170.0f;
    static constexpr float kAcceleration = 500.0f;
    static constexpr float kMouseScale = 0.33333334f;
    static constexpr float kNearestOrbit = -5.0f;
    // Clip planes of every viewport the application hands the camera.
    static constexpr float kNearPlane = 1.01f;
    static constexpr float kFarPlane = 5000.0f;
    // The file shown at start-up, relative to the program's data places (host::FindDataFile).
    static constexpr const char* kStartFile = "Data\\US Ranger.x";
    // Milliseconds between frames while another window has the keyboard.
    static constexpr DWORD kInactiveFrameWait = 50;

    ViewerApp();
    // Shuts down once more, then the clock, the avatar and the scene go.
    ~ViewerApp();
    ViewerApp(const ViewerApp&) = delete;
    ViewerApp& operator=(const ViewerApp&) = delete;

    // Start-up: display, capabilities, the start file, the avatar and the render states. False
    // means the program ends; everything has been shut down already.
    bool Initialize();
    // The Direct3D object, enumeration, settings, window and device, icon and menu.
    bool CreateDisplay();
    // Empties the scene and loads filePath into it.
    bool LoadScene();
    // Places the avatar in orbit mode and sets up the camera, as at start-up.
    void ResetAvatar();
    // The message pump: one frame whenever no message is waiting; returns 0 on WM_QUIT.
    int Run();
    // One pass of the frame loop.
    void AdvanceFrame();
    // Releases everything that is held; a second call does nothing. True when all is released.
    bool Shutdown();

    // The main window's messages.
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Shift+Enter: from windowed to full-screen use or back.
    void ToggleFullscreen();
    // WM_SIZE: minimising stops drawing; any other size updates the viewport and the device.
    void Resize(WPARAM sizeKind);
    // WM_COMMAND: the menu commands.
    void HandleCommand(UINT command);

    // Keyboard and mouse, once per drawn frame: moves and turns the avatar, advances it and
    // sets the view transform.
    void ProcessInput();
    // Camera > First Person Mode and Camera > Orbit Mode.
    void SelectFirstPersonMode();
    void SelectOrbitMode();

    // Tests the device's filters, anisotropy and texture formats; false ends the program.
    bool CheckDeviceCapabilities();
    // Puts every render state, sampler setting and transform on the device.
    void ApplyRenderStates();
    // The radio marks of the Render States menu.
    void UpdateMenuChecks();

    // File > Open: true when the chosen file was loaded.
    bool OpenFile();
    // File > Change Device: a new device for the same window, and the scene rebuilt on it.
    void ChangeDevice();

    // Empties the scene and loads the path into it: the IWF reader first, the .x loader second.
    // When it fails, loadFailure says why.
    bool LoadFile(const char* path);
    // --verbose: what was loaded, or why not, and every warning, on stderr.
    void ReportLoad(const char* path, const SceneFileLoad& load,
                    const host::LoadReport& report) const;
    // filePath becomes a heap copy of the path; the one it replaces is freed.
    void SetFilePath(const char* path);
    // Unbinds what the scene may hold on the device.
    void UnbindSceneResources();
    // The viewport's size for the current use: the full-screen display mode, or the client area.
    void UpdateViewportSize();
    // The viewport the camera is given after every change of size.
    void UpdateCameraViewport();

    Scene scene;
    Avatar avatar;
    Camera* camera = nullptr; // the avatar's
    FrameClock clock;
    UINT lastShownFrameRate = 0;
    HWND window = nullptr;
    HICON icon = nullptr;
    HMENU menu = nullptr;
    bool deviceLost = false;
    bool active = false;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    DisplaySettings settings = {};
    DWORD fillMode = D3DFILL_SOLID;
    DWORD magFilter = D3DTEXF_LINEAR;
    DWORD minFilter = D3DTEXF_LINEAR;
    DWORD mipFilter = D3DTEXF_LINEAR;
    UINT maxAnisotropy = 1;
    D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
    D3DFORMAT alphaTextureFormat = D3DFMT_UNKNOWN;
    bool magFilterSupported[10] = {};
    bool minFilterSupported[10] = {};
    bool mipFilterSupported[10] = {};
    UINT maxSupportedAnisotropy = 0;
    LONG viewportX = 0;
    LONG viewportY = 0;
    LONG viewportWidth = 0;
    LONG viewportHeight = 0;
    POINT mouseAnchor = {0, 0};
    char* filePath = nullptr;
    // From the command line: the file opened in place of the start file (empty: the start
    // file), and whether what was loaded and every warning go to stderr.
    std::string requestedFile;
    bool verbose = false;
    // Why the last file that failed to load failed.
    std::string loadFailure;
    // The name of the file shown ("" when the view is empty), and whether the title, once it
    // shows a frame rate, has yet to say so.
    std::string shownFile;
    bool titleStale = false;
};

// The procedure of the main window class: keeps the application object in the window's user
// data from WM_CREATE on and forwards every message to it.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A start-up failure: the box, and the same text on stderr, since the box may not be seen.
void ShowStartupFailure(HWND owner, const char* text, const char* caption);

// The application object of the program.
extern ViewerApp viewerApp;

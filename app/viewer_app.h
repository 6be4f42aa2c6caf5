// ViewerApp: the one application object. It owns the scene, the avatar that carries the
// camera, the frame clock, the main window, the Direct3D object and device, the display
// settings and the render-state settings, and carries the program from start-up through the
// message pump and its frame loop to shutdown.
//
//   if (!app.Initialize()) return 0; // it has shut down already
//   int result = app.Run();          // until WM_QUIT
//   app.Shutdown();
#pragma once

#include "app/scene_statistics.h"
#include "app/startup_view.h"
#include "camera/avatar.h"
#include "camera/camera.h"
#include "clock/frame_clock.h"
#include "display/display_settings.h"
#include "platform/d3d9/d3d9.h"
#include "platform/host/load_report.h"
#include "platform/win32/win32.h"
#include "scene/scene.h"
#include "scene/scene_file.h"

#include <memory>
#include <string>
#include <vector>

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
    // What the view shows where nothing is drawn.
    static constexpr D3DCOLOR kBackgroundColour = 0x00797979;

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
    // Loads filePath in place of the scene shown (LoadFile).
    bool LoadScene();
    // Places the avatar in orbit mode and sets up the camera, as at start-up.
    void ResetAvatar();
    // The message pump: one frame whenever no message is waiting; returns 0 on WM_QUIT.
    int Run();
    // One pass of the frame loop.
    void AdvanceFrame();
    // The scene drawn into the cleared back buffer from the camera, as it stands.
    void DrawScene();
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
    // File > Export glTF...: the current file written as .glb or .gltf where the user chooses;
    // true when written.
    bool ExportGltf();

    // Loads the path into a new scene, the IWF reader first, the .x loader second, with a
    // progress bar when it takes long; the scene shown stays drawn meanwhile. The new scene
    // replaces it, also when the file does not load (loadFailure says why) but not when the
    // load was cancelled (loadCancelled, and the title says so).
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

    std::unique_ptr<Scene> scene = std::make_unique<Scene>();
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
    DWORD fillMode = kDefaultFillMode;
    DWORD magFilter = kDefaultFilter;
    DWORD minFilter = kDefaultFilter;
    DWORD mipFilter = kDefaultFilter;
    UINT maxAnisotropy = kDefaultAnisotropy;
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
    // Why the last file that failed to load failed; whether it was cancelled, and whether that
    // was the file of start-up.
    std::string loadFailure;
    bool loadCancelled = false;
    bool startCancelled = false;
    // The name of the file shown, without its folder; "" when the view is empty.
    std::string shownFile;

    // The View and Animation menus, Save Picture and the recent files: commands past menu 101's.

    // The View and Animation menus and File's additions, added to the loaded menu bar.
    void BuildExtraMenus();
    // A command of the extra menus; false when it is none of theirs.
    bool HandleExtraCommand(UINT command);
    // The keys of the extra commands (WM_KEYDOWN); false when the key is none of theirs.
    bool HandleShortcut(WPARAM key, LPARAM flags);
    // Opens a file from the command line, a drop or the recent files as File > Open does,
    // framed when Frame on Open is checked. False (scene emptied, path kept) when not loaded.
    bool OpenPath(const char* path);
    // After every load: the animation sets listed, the first pose applied.
    void LoadedScene();
    // After start-up with the requested file: a recent file, framed.
    void OpenedFromCommandLine();
    // A path as mapped to the disk, absolute; empty when there is none.
    static std::string AbsolutePath(const char* path);
    // WM_DROPFILES: the first dropped file is opened.
    void OpenDroppedFiles(HDROP drop);

    // View > Frame Model: the orbit camera on the bounding sphere of what is loaded, in its
    // current pose, filling about two thirds of the view; the clip planes scaled to it.
    bool FrameModel();
    // View > Reset Camera: the start-up camera with its clip planes.
    void ResetCamera();
    // The wheel in orbit mode: each notch away comes a tenth nearer, never nearer than the
    // nearest orbit distance.
    void ZoomByWheel(int delta);

    // The Animation menu: the sets of the loaded models by name, played on track 0 of every
    // placement; pause, one step, speed, restart.
    void RebuildAnimationMenu();
    void PlayAnimationSet(UINT index);
    void SetPaused(bool pause);
    void StepAnimation();
    void SetAnimationSpeed(int speedIndex);
    void RestartAnimation();
    // Advances every placement by the clock's elapsed time at the chosen speed (none while
    // paused).
    void AnimateScene();

    // File > Save Picture: the last drawn frame as a PNG in the pictures folder; the path
    // written, or empty when it failed (the title says which).
    std::string SavePicture();
    // The recent files: loaded from and saved to the settings folder, shown in File.
    void LoadRecentFiles();
    void SaveRecentFiles() const;
    void AddRecentFile(const std::string& path);
    void RebuildRecentFilesMenu();

    // The title: frame rate, the file, the animation's set and speed when not plain playing,
    // and a passing status message.
    void UpdateTitle();
    void ShowStatus(const std::string& text);
    // The statistics and help overlays (Dear ImGui, over the frame), and their drawing hooked
    // to the window while either is shown.
    void DrawOverlays();
    void UpdateOverlayDrawing();
    // The device's draw calls of the frame just drawn, for the statistics.
    void CountDrawCalls();

    float nearPlane = kNearPlane;
    float farPlane = kFarPlane;
    float nearestOrbit = kNearestOrbit;
    bool frameOnOpen = true;
    bool showStatistics = false;
    bool showHelp = false;
    bool paused = false;
    int speedIndex = 2; // into the speeds x1/4, x1/2, x1, x2, x4
    std::string animationSetName;
    std::vector<std::string> animationSetNames;
    // what the statistics overlay shows of the scene, counted when a scene is loaded
    SceneCounts sceneCounts;
    std::vector<std::string> recentFiles;
    std::string lastFolder;
    std::string statusText;
    double statusUntil = 0.0;
    double runningTime = 0.0;
    std::string shownTitle;
    // what the shown title was built from, so that a frame whose title would not change
    // builds no string
    struct TitleInputs
    {
        UINT frameRate = 0;
        bool paused = false;
        int speedIndex = 2;
        std::string file, setName, status;
    } titleInputs;
    HMENU viewMenu = nullptr;
    HMENU animationMenu = nullptr;
    HMENU recentMenu = nullptr;
    bool pictureRequested = false;
    unsigned long long drawCallsBefore = 0;
    unsigned long long drawCallsLastFrame = 0;
};

// The procedure of the main window class: keeps the application object in the window's user
// data from WM_CREATE on and forwards every message to it.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A start-up failure: the box, and the same text on stderr, since the box may not be seen.
void ShowStartupFailure(HWND owner, const char* text, const char* caption);

// The application object of the program.
extern ViewerApp viewerApp;

// The application's lifecycle: start-up with every failure path, display creation, loading the
// current file, the start-up placing of the avatar, the message pump, one frame, shutdown.
#include "app/viewer_app.h"

#include "app/animation_info.h"
#include "app/loading_view.h"
#include "app/startup_view.h"
#include "display/display_enumeration.h"
#include "platform/host/data_files.h"
#include "platform/host/load_progress.h"
#include "platform/host/load_report.h"
#include "platform/host/text.h"
#include "platform/win32/window_overlay.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "scene/scene_file.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{

void ShowFatalError(HWND owner, const char* text)
{
    ShowStartupFailure(owner, text, "Fatal Error!");
}

} // namespace

void ShowStartupFailure(HWND owner, const char* text, const char* caption)
{
    std::fprintf(stderr, "morlith: %s\n", text);
    MessageBoxA(owner, text, caption, MB_ICONERROR);
}

// the program's menus, dialogs and icon, for the window layer to find by id
ViewerApp::ViewerApp()
{
    resources::InstallResources();
}

ViewerApp::~ViewerApp()
{
    Shutdown();
}

bool ViewerApp::Initialize()
{
    const bool fromCommandLine = !requestedFile.empty();
    const std::string startFile = fromCommandLine ? requestedFile : host::FindDataFile(kStartFile);
    SetFilePath(startFile.c_str());

    if (!CreateDisplay() || !CheckDeviceCapabilities())
    {
        Shutdown();
        return false;
    }
    LoadRecentFiles();
    BuildExtraMenus();
    DragAcceptFiles(window, TRUE);
    // a file that does not load, the start file or one named on the command line, ends
    // start-up; the user is told why
    const bool loaded = LoadScene();
    // a start-up load cancelled ends the program as closing the window would
    if (!loaded && loadCancelled)
    {
        startCancelled = true;
        Shutdown();
        return false;
    }
    if (!loaded)
    {
        const std::string failure = std::string("Could not open ") + filePath + ": " + loadFailure;
        ShowFatalError(window, failure.c_str());
        Shutdown();
        return false;
    }
    ResetAvatar();
    ApplyRenderStates();
    if (fromCommandLine) OpenedFromCommandLine();
    return true;
}

bool ViewerApp::CreateDisplay()
{
    ViewerDisplayEnumeration enumeration;

    host::ClearFailureReason();
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3d)
    {
        // the designed sentence, then why: the OpenGL needed and found, or the display
        std::string text = "No compatible Direct3D object could be created.";
        if (!host::LastFailureReason().empty()) text += "\n\n" + host::LastFailureReason() + ".";
        ShowFatalError(window, text.c_str());
        return false;
    }
    if (FAILED(enumeration.Enumerate(direct3d)))
    {
        ShowFatalError(window, "Device enumeration failed. The application will now exit.");
        return false;
    }

    // start windowed whenever a windowed combination exists
    const D3DDISPLAYMODE preferredMode = {640, 480, 0, D3DFMT_UNKNOWN};
    enumeration.FindBestFullscreenSettings(settings, &preferredMode, false, false);
    enumeration.FindBestWindowedSettings(settings, false, false);

    if (FAILED(enumeration.CreateWindowAndDevice(settings, 0, nullptr, WindowProcedure, "Morlith",
                                                 800, 620, this)))
    {
        ShowFatalError(window, "Device creation failed. The application will now exit.");
        // a window made before the device failed is destroyed by the shutdown that follows
        window = enumeration.window;
        return false;
    }
    device = enumeration.GetDevice();
    window = enumeration.window;

    HMODULE module = GetModuleHandleA(nullptr);
    icon = LoadIconA(module, MAKEINTRESOURCEA(IDI_MAINICON));
    menu = LoadMenuA(module, MAKEINTRESOURCEA(IDR_MAINMENU));
    SetClassLongA(window, GCL_HICON, reinterpret_cast<LONG_PTR>(icon));

    // full-screen use shows no menu
    if (settings.windowed) SetMenu(window, menu);
    CheckMenuRadioItem(menu, ID_FILLMODE_SOLID, ID_FILLMODE_WIREFRAME, ID_FILLMODE_SOLID,
                       MF_BYCOMMAND);
    CheckMenuRadioItem(menu, ID_CAMERA_FIRSTPERSON, ID_CAMERA_ORBIT, ID_CAMERA_ORBIT, MF_BYCOMMAND);

    RECT client = {};
    GetClientRect(window, &client);
    viewportX = client.left;
    viewportY = client.top;
    viewportWidth = client.right - client.left;
    viewportHeight = client.bottom - client.top;

    ShowWindow(window, SW_SHOW);
    return true;
}

bool ViewerApp::LoadScene()
{
    return LoadFile(filePath);
}

bool ViewerApp::LoadFile(const char* path)
{
    if (!path) return false;
    loadCancelled = false;
    const DeviceSettings& half = CurrentDeviceSettings(settings);
    // the name without its folder, for the bar and the title
    const char* name = path;
    for (const char* at = path; *at; ++at)
        if (*at == '/' || *at == '\\') name = at + 1;

    // the light limit is the device's; unreadable caps leave it at 0
    D3DCAPS9 caps = {};
    if (direct3d) direct3d->GetDeviceCaps(half.adapterOrdinal, half.deviceType, &caps);

    // the file goes into a scene of its own while the one shown stays drawn
    std::unique_ptr<Scene> incoming(new (std::nothrow) Scene());
    if (!incoming)
    {
        loadFailure = "out of memory for the scene";
        return false;
    }
    incoming->drawSkeletons = scene->drawSkeletons;
    incoming->SetDevice(device);
    incoming->SetTextureFormat(textureFormat);

    // the IWF reader is tried first whatever the name; the .x loader is the fallback
    host::LoadReport report;
    SceneFileLoad load;
    {
        LoadingView loading(*this, name);
        host::LoadProgressScope progress(loading);
        host::LoadReportScope watching(report);
        load = LoadSceneFile(*incoming, path, caps.MaxActiveLights);
    }
    // cancelled: what was built goes, the scene shown stays
    if (load.cancelled)
    {
        incoming.reset();
        loadCancelled = true;
        if (verbose) std::fprintf(stderr, "morlith: loading %s cancelled\n", path);
        ShowStatus(std::string("loading ") + name + " cancelled");
        return false;
    }
    UnbindSceneResources();
    scene = std::move(incoming);
    loadFailure = load.reason;
    if (verbose) ReportLoad(path, load, report);
    shownFile = load.loaded ? name : "";
    LoadedScene();
    return load.loaded;
}

void ViewerApp::ReportLoad(const char* path, const SceneFileLoad& load,
                           const host::LoadReport& report) const
{
    if (load.loaded)
        std::fprintf(stderr,
                     "morlith: loaded %s as %s: %u objects, %u static meshes, %u models, "
                     "%zu textures named, %u lights\n",
                     path, load.loadedAs[0] == 'i' ? "an IWF scene" : "a .x model",
                     scene->objectCount, scene->staticMeshCount, scene->modelCount,
                     report.textures.size(), scene->lightCount);
    else
        std::fprintf(stderr, "morlith: could not open %s: %s\n", path, load.reason.c_str());
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "morlith: warning: %s\n", warning.c_str());
}

void ViewerApp::SetFilePath(const char* path)
{
    // out of memory, the path of the file before stays
    char* copy = host::CopyString(path);
    if (!copy) return;
    delete[] filePath;
    filePath = copy;
}

void ViewerApp::UnbindSceneResources()
{
    if (!device) return;
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
}

void ViewerApp::ResetAvatar()
{
    active = true;

    PlaceStartupAvatar(avatar);
    camera = avatar.GetCamera();
    if (!camera) return;
    UpdateCameraViewport();
}

void ViewerApp::UpdateViewportSize()
{
    if (!settings.windowed)
    {
        viewportWidth = static_cast<LONG>(settings.fullscreenSettings.displayMode.Width);
        viewportHeight = static_cast<LONG>(settings.fullscreenSettings.displayMode.Height);
        return;
    }
    RECT client = {};
    GetClientRect(window, &client);
    viewportWidth = client.right - client.left;
    viewportHeight = client.bottom - client.top;
}

void ViewerApp::UpdateCameraViewport()
{
    if (!camera) return;
    camera->SetViewport(static_cast<DWORD>(viewportX), static_cast<DWORD>(viewportY),
                        static_cast<DWORD>(viewportWidth), static_cast<DWORD>(viewportHeight),
                        nearPlane, farPlane, nullptr);
}

int ViewerApp::Run()
{
    MSG message = {};
    for (;;)
    {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT) return 0;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        else if (!active)
            WaitMessage(); // minimised: nothing is drawn until a message comes
        else
        {
            AdvanceFrame();
            // behind another window the view stays current at a few frames a second
            if (GetActiveWindow() != window)
                MsgWaitForMultipleObjects(0, nullptr, FALSE, kInactiveFrameWait, QS_ALLINPUT);
        }
    }
}

void ViewerApp::AdvanceFrame()
{
    clock.Tick(0.0f);
    if (!active) return;

    // the title follows the published frame rate
    runningTime += double(clock.GetElapsed());
    lastShownFrameRate = clock.GetFrameRate();
    UpdateTitle();
    // nothing is drawn without a device and a camera
    if (!device || !camera) return;

    // a lost device is reset once it can be, then every render state is applied again
    if (deviceLost)
    {
        if (device->TestCooperativeLevel() != D3DERR_DEVICENOTRESET) return;
        ViewerDisplayEnumeration enumeration;
        enumeration.ResetDevice(device, settings, window);
        ApplyRenderStates();
        deviceLost = false;
    }

    ProcessInput();
    AnimateScene();

    DrawScene();
    CountDrawCalls();
    // the picture is the frame as drawn, before the menu bar and overlays go over it
    if (pictureRequested)
    {
        pictureRequested = false;
        SavePicture();
    }

    if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr))) deviceLost = true;
}

void ViewerApp::DrawScene()
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackgroundColour, 1.0f, 0);
    device->BeginScene();
    scene->Render(*camera);
    device->EndScene();
}

bool ViewerApp::Shutdown()
{
    UnbindSceneResources();
    scene->Release();

    if (device)
    {
        device->Release();
        device = nullptr;
    }
    if (direct3d)
    {
        direct3d->Release();
        direct3d = nullptr;
    }

    if (menu)
    {
        DestroyMenu(menu);
        menu = nullptr;
        viewMenu = animationMenu = recentMenu = nullptr;
    }
    if (window)
    {
        win32::SetWindowOverlay(window, nullptr);
        DragAcceptFiles(window, FALSE);
        SetMenu(window, nullptr);
        DestroyWindow(window);
        window = nullptr;
    }

    delete[] filePath;
    filePath = nullptr;
    return true;
}

void ViewerApp::LoadedScene()
{
    CollectAnimationSets(*scene, animationSetNames, animationSetName);
    RebuildAnimationMenu();
    sceneCounts = CountScene(*scene);
    // a paused viewer shows the new file's first pose
    scene->Advance(0.0);
}

void ViewerApp::OpenedFromCommandLine()
{
    AddRecentFile(AbsolutePath(requestedFile.c_str()));
    if (frameOnOpen) FrameModel();
}

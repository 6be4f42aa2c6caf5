// Identifiers of the program's resources and of the commands and controls they hold.
#pragma once

// Resources.
inline constexpr int IDR_MAINMENU = 101;
// Must fit in 16 bits, since LoadIconA narrows the id to a WORD before adding it to its handle
// base.
inline constexpr int IDI_MAINICON = 102;
inline constexpr int IDD_DEVICESETTINGS = 103;

// Menu commands.
inline constexpr unsigned ID_FILE_EXIT = 40006;
inline constexpr unsigned ID_FILE_CHANGEDEVICE = 40009;
inline constexpr unsigned ID_FILLMODE_SOLID = 40013;
inline constexpr unsigned ID_FILLMODE_WIREFRAME = 40014;
inline constexpr unsigned ID_MIPFILTER_NONE = 40015;
inline constexpr unsigned ID_MIPFILTER_POINT = 40016;
inline constexpr unsigned ID_MIPFILTER_LINEAR = 40017;
inline constexpr unsigned ID_MINFILTER_NONE = 40018;
inline constexpr unsigned ID_MINFILTER_POINT = 40019;
inline constexpr unsigned ID_MINFILTER_LINEAR = 40020;
inline constexpr unsigned ID_MINFILTER_ANISOTROPIC = 40021;
inline constexpr unsigned ID_MAGFILTER_NONE = 40022;
inline constexpr unsigned ID_MAGFILTER_POINT = 40023;
inline constexpr unsigned ID_MAGFILTER_LINEAR = 40024;
inline constexpr unsigned ID_MAGFILTER_ANISOTROPIC = 40025;
// The seven ids are consecutive while the levels double, so the level is 1 shifted left by the
// distance from this id: 40030 is 4 further on, giving 16.
inline constexpr unsigned ID_ANISOTROPY_1 = 40026;
inline constexpr unsigned ID_ANISOTROPY_2 = 40027;
inline constexpr unsigned ID_ANISOTROPY_4 = 40028;
inline constexpr unsigned ID_ANISOTROPY_8 = 40029;
inline constexpr unsigned ID_ANISOTROPY_16 = 40030;
inline constexpr unsigned ID_ANISOTROPY_32 = 40031;
inline constexpr unsigned ID_ANISOTROPY_64 = 40032;
inline constexpr unsigned ID_FILE_OPEN = 40035;
inline constexpr unsigned ID_CAMERA_FIRSTPERSON = 40036;
inline constexpr unsigned ID_CAMERA_ORBIT = 40037;
inline constexpr unsigned ID_FILE_EXPORTGLTF = 40130;

// Commands of the View and Animation menus and of File's additions, built at run time (41000
// and up, apart from the resource's commands).
inline constexpr unsigned ID_FILE_SAVEPICTURE = 41000;
// The position in the list is the id minus this one, so 41003 is the third file. The range holds
// exactly eight ids; a longer list needs a wider one that still ends before 41010.
inline constexpr unsigned ID_FILE_RECENT_FIRST = 41001; // up to eight recent files
inline constexpr unsigned ID_FILE_RECENT_LAST = 41008;
inline constexpr unsigned ID_VIEW_FRAMEMODEL = 41010;
inline constexpr unsigned ID_VIEW_RESETCAMERA = 41011;
inline constexpr unsigned ID_VIEW_FRAMEONOPEN = 41012;
inline constexpr unsigned ID_VIEW_SKELETON = 41013;
inline constexpr unsigned ID_VIEW_STATISTICS = 41014;
inline constexpr unsigned ID_VIEW_HELP = 41015;
inline constexpr unsigned ID_ANIMATION_PAUSE = 41020;
inline constexpr unsigned ID_ANIMATION_STEP = 41021;
inline constexpr unsigned ID_ANIMATION_RESTART = 41022;
// Five consecutive ids in the order of the speeds, so 41025, two further on, is x1. A new speed
// would run into ID_ANIMATION_SLOWER at 41028.
inline constexpr unsigned ID_ANIMATION_SPEED_FIRST = 41023; // x1/4, x1/2, x1, x2, x4
inline constexpr unsigned ID_ANIMATION_SPEED_LAST = 41027;
inline constexpr unsigned ID_ANIMATION_SLOWER = 41028;
inline constexpr unsigned ID_ANIMATION_FASTER = 41029;
// The set's index is the id minus this one: set 5 is 41105. Other commands must stay out of 41100
// to 41199.
inline constexpr unsigned ID_ANIMATION_SET_FIRST = 41100; // one per animation set, at most 100
// Still below 65536, so the id fits the low word in which WM_COMMAND carries it.
inline constexpr unsigned ID_ANIMATION_SET_LAST = 41199;

// Controls of the device settings dialog.
inline constexpr int IDC_ADAPTER_COMBO = 1001;
inline constexpr int IDC_DEVICE_COMBO = 1002;
inline constexpr int IDC_ADAPTERFORMAT_COMBO = 1003;
inline constexpr int IDC_RESOLUTION_COMBO = 1004;
inline constexpr int IDC_REFRESHRATE_COMBO = 1005;
inline constexpr int IDC_WINDOW = 1006;
inline constexpr int IDC_FULLSCREEN = 1008;
inline constexpr int IDC_BACKBUFFERFORMAT_COMBO = 1009;
// Control ids do not follow the dialog's layout: quality comes before type here but below it on
// screen, so code should not derive one id from another.
inline constexpr int IDC_MULTISAMPLE_QUALITY_COMBO = 1010;
inline constexpr int IDC_DEPTHSTENCILBUFFERFORMAT_COMBO = 1011;
inline constexpr int IDC_MULTISAMPLE_COMBO = 1012;
inline constexpr int IDC_VERTEXPROCESSING_COMBO = 1013;
inline constexpr int IDC_PRESENTINTERVAL_COMBO = 1014;

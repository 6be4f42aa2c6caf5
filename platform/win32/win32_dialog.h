// Modal dialogs built from the program's dialog resources, and the controls they hold: combo
// boxes, radio buttons and push buttons.
#pragma once

#include "platform/win32/win32_messages.h"
#include "platform/types/win32_types.h"

using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// Dialog results and the ids of OK and Cancel.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Combo-box messages, results and notifications.
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr LRESULT CB_OKAY = 0;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;

// Button messages, states and notifications.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// Runs the dialog resource modally in its own window until EndDialog; WM_INITDIALOG carries
// the parameter. Returns EndDialog's result, or -1 when the dialog cannot be made.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM parameter);
// Ends the modal loop of the dialog once the current message is handled.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The control of the dialog with the id, or none.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// BST_CHECKED or BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks one radio button of the id range first..last and clears the others.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// The Win32 subset of the platform layer: the one header callers include.
#pragma once

#include "platform/types/win32_types.h"

#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_drop.h"
#include "platform/win32/win32_entry.h"
#include "platform/win32/win32_file_dialog.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_message_box.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/win32_string.h"
#include "platform/win32/win32_time.h"
#include "platform/win32/win32_window.h"

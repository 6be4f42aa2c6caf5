// Message boxes: an SDL message box, or a line on stderr where no display can show one. The
// last boxes are kept for tests.
#include "platform/win32/internal/message_box_record.h"
#include "platform/win32/internal/window_table.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace win32
{
namespace
{

struct Boxes
{
    std::deque<MessageBoxRecord> shown;
    std::function<int(const MessageBoxRecord&)> hook;
};

Boxes& GetBoxes()
{
    static Boxes boxes;
    return boxes;
}

constexpr std::size_t kKeptBoxes = 16;

// The children of the thread showing the box: SDL may show it from a process of its own.
char boxChildrenPath[64];

extern "C" void EndOnSignal(int signal)
{
    // the box's own process goes too; only calls safe in a signal handler
    const int list = open(boxChildrenPath, O_RDONLY | O_CLOEXEC);
    if (list >= 0)
    {
        char text[256];
        const ssize_t length = read(list, text, sizeof text - 1);
        close(list);
        pid_t child = 0;
        for (ssize_t i = 0; i < length + 1; ++i)
        {
            if (i < length && text[i] >= '0' && text[i] <= '9')
                child = child * 10 + (text[i] - '0');
            else if (child > 0)
                kill(child, SIGTERM), child = 0;
        }
    }
    _exit(128 + signal);
}

// While a box waits for its button nothing else runs, so an interrupt or a termination asked
// for then ends the program at once, with the status a shell expects of that signal.
class SignalsEndProgram
{
public:
    SignalsEndProgram()
    {
        std::snprintf(boxChildrenPath, sizeof boxChildrenPath, "/proc/self/task/%ld/children",
                      static_cast<long>(syscall(SYS_gettid)));
        struct sigaction action = {};
        action.sa_handler = EndOnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &previousTerm);
        sigaction(SIGINT, &action, &previousInt);
    }
    ~SignalsEndProgram()
    {
        sigaction(SIGTERM, &previousTerm, nullptr);
        sigaction(SIGINT, &previousInt, nullptr);
    }
    SignalsEndProgram(const SignalsEndProgram&) = delete;
    SignalsEndProgram& operator=(const SignalsEndProgram&) = delete;

private:
    struct sigaction previousTerm = {};
    struct sigaction previousInt = {};
};

} // namespace

std::vector<MessageBoxRecord> ShownMessageBoxes()
{
    return {GetBoxes().shown.begin(), GetBoxes().shown.end()};
}

void ClearShownMessageBoxes()
{
    GetBoxes().shown.clear();
}

void SetMessageBoxHook(std::function<int(const MessageBoxRecord&)> hook)
{
    GetBoxes().hook = std::move(hook);
}

} // namespace win32

using namespace win32;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    MessageBoxRecord record{caption ? caption : "Error", text ? text : "", type};
    Boxes& boxes = GetBoxes();
    boxes.shown.push_back(record);
    if (boxes.shown.size() > kKeptBoxes) boxes.shown.pop_front();
    if (boxes.hook) return boxes.hook(record);

    // buttons of the type, the first being the default
    UINT buttonsKind = type & 0x0F;
    std::vector<SDL_MessageBoxButtonData> buttons;
    if (buttonsKind == MB_OKCANCEL)
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
                   {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"}};
    else if (buttonsKind == MB_YESNO)
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
                   {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"}};
    else
        buttons = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
             IDOK, "OK"}};

    UINT icon = type & 0xF0;
    Uint32 flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                   : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
    detail::Window* parent = detail::FindWindowRecord(owner);
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = parent ? parent->sdl : nullptr;
    data.title = record.caption.c_str();
    data.message = record.text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();

    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    bool headless =
        driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy");
    int pressed = 0;
    SignalsEndProgram signalsEnd;
    if (headless || SDL_ShowMessageBox(&data, &pressed) != 0)
    {
        std::fprintf(stderr, "%s: %s\n", record.caption.c_str(), record.text.c_str());
        return buttons.front().buttonid;
    }
    return pressed < 0 ? buttons.back().buttonid : pressed;
}

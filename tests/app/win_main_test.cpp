// The viewer program's start-up failures, each in a child process: the exit code, and the
// reason on stderr (a box without a display is written to stderr as well).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

namespace fs = std::filesystem;

struct ViewerRun
{
    int exitCode;
    std::string err;
};

// Runs `environment program arguments` in folder through the shell.
ViewerRun RunViewer(const fs::path& program, const std::string& environment,
                    const std::string& arguments, const fs::path& folder)
{
    const fs::path err = folder / "stderr.txt";
    // a viewer that starts after all is ended by the timeout, and fails the case
    const std::string command = "cd '" + folder.string() + "' && timeout -s KILL 30 env " +
                                environment + " '" + program.string() + "' " + arguments +
                                " >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(err);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            std::string(std::istreambuf_iterator<char>(in), {})};
}

class ViewerStartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* binary = std::getenv("MORLITH_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        folder = fs::temp_directory_path() / ("morlith-startup-" + std::to_string(getpid()));
        fs::create_directories(folder / "bin");
        // a copy of the program, so that no data folder is beside it either
        program = folder / "bin" / "morlith";
        fs::copy_file(fs::path(binary) / "bin" / "morlith", program,
                      fs::copy_options::overwrite_existing);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    fs::path program;
};

TEST_F(ViewerStartUp, EachFailureEndsWithItsReasonAndExitCodeOne)
{
    const std::string offscreen = "SDL_VIDEODRIVER=offscreen";
    const struct
    {
        const char* name;
        std::string environment;
        std::string arguments;
        std::string reason; // a line of stderr, or its start
    } cases[] = {
        {"start file missing", offscreen, "",
         "morlith: Could not open Data\\US Ranger.x: not found\n"},
        {"no display", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "",
         "morlith: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
        {"display not there", "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987", "",
         "morlith: the display \":987\" could not be opened ("},
        {"OpenGL too old", offscreen + " MESA_GL_VERSION_OVERRIDE=3.0", "",
         "morlith: No compatible Direct3D object could be created.\n\nOpenGL 3.3 (core profile) "
         "is needed; found OpenGL 3.0"},
    };
    for (const auto& c : cases)
    {
        const ViewerRun run = RunViewer(program, c.environment, c.arguments, folder);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
        EXPECT_EQ(run.err.rfind(c.reason, 0), 0u) << c.name << "\n" << run.err;
    }
}

} // namespace

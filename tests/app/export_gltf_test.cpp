// File > Export glTF...: the Save dialog's choice written as .glb or .gltf, nothing on cancel.
#include "tests/app/viewer_fixture.h"

#include "resources/resource_ids.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using viewer_test::ViewerTest;

namespace
{

class ExportGltfTest : public ViewerTest
{
protected:
    void TearDown() override
    {
        win32::SetOpenFileHook(nullptr);
        std::filesystem::remove_all(folder);
        ViewerTest::TearDown();
    }
    // Answers the Save dialog with a filter and a typed name in the scratch folder, or cancels.
    void Export(DWORD filter, const std::string& name)
    {
        std::filesystem::create_directories(folder);
        win32::SetOpenFileHook(
            [this, filter, name](win32::FileChooser& chooser)
            {
                chooser.SetFilter(filter);
                if (name.empty())
                    chooser.Cancel();
                else
                    EXPECT_EQ(chooser.Submit((folder / name).string()),
                              win32::FileChooser::Outcome::Chosen);
                win32::SetOpenFileHook(nullptr);
            });
        Command(ID_FILE_EXPORTGLTF);
        ASSERT_TRUE(Pump(2));
    }
    std::string Head(const std::string& name, size_t bytes)
    {
        std::ifstream in(folder / name, std::ios::binary);
        std::string head(bytes, '\0');
        in.read(head.data(), std::streamsize(bytes));
        return in ? head : std::string();
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("morlith-export-" + std::to_string(getpid()));
};

TEST_F(ExportGltfTest, TheChosenNameGetsTheFiltersFormat)
{
    ASSERT_TRUE(Start());
    // a name without extension takes the binary form by default
    Export(1, "ranger");
    EXPECT_EQ(Head("ranger.glb", 4), "glTF");
    // the second filter writes JSON with the buffer and images beside it
    Export(2, "ranger copy");
    EXPECT_EQ(Head("ranger copy.gltf", 8), "{\"asset\"");
    EXPECT_TRUE(std::filesystem::exists(folder / "ranger copy.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder / "ranger copy_0.png"));
}

TEST_F(ExportGltfTest, CancellingWritesNothing)
{
    ASSERT_TRUE(Start());
    Export(1, "");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

} // namespace

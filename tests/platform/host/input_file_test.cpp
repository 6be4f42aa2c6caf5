/*
 * Opens awkward file system objects through host::InputFile and checks both the error code and the
 * exact wording of each refusal, then the signature check and reads at an offset. SetUp builds a
 * fresh set of these objects for each test, and TearDown closes the socket and deletes the folder.
 * The expected texts depend on the sizes and bytes written in SetUp, so a change there must be
 * carried into the tests.
 */
#include "platform/host/input_file.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A folder of hostile things to open: a FIFO, a socket, a directory, a symbolic link loop, an
// empty file, sparse giant files and a small model.
class InputFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test_support::TempPath("open");
        fs::remove_all(root);
        fs::create_directories(root / "folder");
        ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
        // A symbolic link may name a target that does not exist yet, so the two links can be made
        // one after the other and end up pointing at each other.
        fs::create_symlink(root / "loop-b", root / "loop-a");
        fs::create_symlink(root / "loop-a", root / "loop-b");
        std::ofstream(root / "empty");
        std::ofstream(root / "model.x") << "xof 0302txt 0032\n";
        Sparse("sparse-2g", std::uint64_t{2} << 30);
        // One byte over the limit is the smallest size that must be refused.
        Sparse("sparse-over-limit", host::kMaxFileSize + 1);
        BindSocket();
    }
    void TearDown() override
    {
        if (socketFd >= 0) close(socketFd);
        fs::remove_all(root);
    }
    // A file of the size with no data written: it costs no disk space.
    void Sparse(const char* name, std::uint64_t size)
    {
        std::ofstream(root / name);
        fs::resize_file(root / name, size);
    }
    void BindSocket()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (root / "socket").string();
        // A socket path has to fit in sun_path with its closing zero. When the temporary folder's
        // name is too long, socketFd stays -1 and the socket check is skipped instead of failing.
        if (path.size() >= sizeof address.sun_path) return;
        std::strcpy(address.sun_path, path.c_str());
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketFd, 0);
        ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    std::string PathOf(const char* name) const { return (root / name).string(); }

    fs::path root;
    // -1 means that no socket was made, so there is nothing to close.
    int socketFd = -1;
};

TEST_F(InputFileTest, RefusesWhatIsNotAReadableRegularFileWithItsReason)
{
    // The path model.x/inside treats a file as a folder and still counts as not found. A plain
    // blocking open of the FIFO would wait for a writer that never comes, so that case also shows
    // that Open returns. The file one byte over the limit prints the same rounded 4.0 GiB as the
    // limit itself.
    struct Case
    {
        std::string path;
        FileError error;
        const char* reason;
    } cases[] = {
        {PathOf("missing.x"), FileError::NotFound, "not found"},
        {PathOf("model.x/inside"), FileError::NotFound, "not found"},
        {PathOf("fifo"), FileError::NotRegularFile, "not a regular file (a FIFO)"},
        {PathOf("folder"), FileError::NotRegularFile, "not a regular file (a directory)"},
        {PathOf("loop-a"), FileError::NotRegularFile,
         "not a regular file (a loop of symbolic links)"},
        {"/dev/zero", FileError::NotRegularFile, "not a regular file (a character device)"},
        {"/dev/urandom", FileError::NotRegularFile, "not a regular file (a character device)"},
        {PathOf("empty"), FileError::Empty, "empty (0 bytes)"},
        {PathOf("sparse-over-limit"), FileError::TooLarge,
         "too large (4.0 GiB; the limit is 4.0 GiB)"},
        {"", FileError::NotFound, "not found (no file name)"},
    };
    for (const Case& c : cases)
    {
        host::InputFile file;
        const FileStatus status = file.Open(c.path.c_str());
        EXPECT_FALSE(status) << c.path;
        EXPECT_EQ(status.error(), c.error) << c.path;
        EXPECT_EQ(status.reason(), c.reason) << c.path;
        EXPECT_FALSE(file.IsOpen()) << c.path;
    }
    if (socketFd >= 0)
    {
        host::InputFile file;
        EXPECT_EQ(file.Open(PathOf("socket").c_str()).reason(), "not a regular file (a socket)");
    }
}

TEST_F(InputFileTest, NamesTheSizeAndLimitOfATooLargeFile)
{
    host::InputFile file;
    // The second argument replaces the default limit for this call. The size 2^31 bytes is printed
    // as 2.0 GiB, while the small limit stays in bytes.
    const FileStatus status = file.Open(PathOf("sparse-2g").c_str(), 1000);
    EXPECT_EQ(status.error(), FileError::TooLarge);
    EXPECT_EQ(status.reason(), "too large (2.0 GiB; the limit is 1000 bytes)");
}

TEST_F(InputFileTest, RefusesAnUnreadableFile)
{
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    // TearDown can still delete the file, because removal needs write permission on the folder and
    // not on the file.
    fs::permissions(root / "model.x", fs::perms::none);
    host::InputFile file;
    const FileStatus status = file.Open(PathOf("model.x").c_str());
    EXPECT_EQ(status.error(), FileError::PermissionDenied);
    EXPECT_EQ(status.reason(), "permission denied");
}

bool StartsWithXof(const std::uint8_t* bytes, std::size_t count)
{
    // The count is tested first, so memcmp does not read past the end of a shorter buffer.
    return count >= 4 && std::memcmp(bytes, "xof ", 4) == 0;
}
// The text is set between "not " and " file" in the refusal, and 4 is the number of leading bytes
// to check.
const host::FileSignature xSignature = {"a DirectX .x", 4, StartsWithXof};

TEST_F(InputFileTest, ChecksTheSignatureFromTheFirstBytesOnly)
{
    // a giant file of zeros is refused after its first four bytes, before anything else is read
    host::InputFile giant;
    ASSERT_TRUE(giant.Open(PathOf("sparse-2g").c_str()));
    EXPECT_EQ(giant.Size(), std::uint64_t{2} << 30);
    const FileStatus refused = giant.CheckSignature(xSignature);
    EXPECT_EQ(refused.error(), FileError::WrongSignature);
    EXPECT_EQ(refused.reason(), "not a DirectX .x file (it starts with 00 00 00 00)");

    // Printable bytes are quoted and others shown in hex. Only four of the six bytes written here
    // appear in the message.
    std::ofstream(root / "page.x") << "<html>";
    host::InputFile page;
    ASSERT_TRUE(page.Open(PathOf("page.x").c_str()));
    EXPECT_EQ(page.CheckSignature(xSignature).reason(),
              "not a DirectX .x file (it starts with \"<htm\")");

    host::InputFile model;
    ASSERT_TRUE(model.Open(PathOf("model.x").c_str()));
    EXPECT_TRUE(model.CheckSignature(xSignature));
}

TEST_F(InputFileTest, ReadsAtOffsetsAndReportsAShortRead)
{
    // The model is 17 bytes long: offset 4 holds 0302, and offset 15 leaves just the final 2 and
    // the newline. ReadAt therefore returns 2 of the 8 bytes asked for, while ReadExactlyAt treats
    // the same shortfall as an error and names the byte where the data ended, 15 + 2 = 17.
    host::InputFile file;
    ASSERT_TRUE(file.Open(PathOf("model.x").c_str()));
    char bytes[8] = {};
    EXPECT_EQ(file.ReadAt(4, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "0302");
    EXPECT_EQ(file.ReadAt(15, bytes, 8), 2u);
    const FileStatus status = file.ReadExactlyAt(15, bytes, 8);
    EXPECT_EQ(status.error(), FileError::ReadError);
    EXPECT_EQ(status.reason(), "read error: the file ended at byte 17 of 17");
}

} // namespace

/*
 * Builds small IWF files in memory, some deliberately malformed, and checks how the chunk stream
 * opens, walks and reads them. A File made of Chunks is written to disk by WriteFixture and read
 * back through IwfFileStream. Tests either step by hand with NextChunk or register handlers and
 * let ProcessChunks call them, in which case the recorded type numbers show what was visited and
 * in what order. ErrorOf turns a thrown error into its code, with 0 for none, so failures are
 * compared as numbers.
 */
#include "iwf/iwf_chunk_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "iwf_host/iwf_host.h"
#include "tests/iwf/iwf_test_files.h"

using iwf_writer::Chunk;
using iwf_writer::File;

namespace
{
// Records the chunks a stream dispatches, in order.
struct Log
{
    std::vector<uint16_t> types;
};

// Leaves the chunk's data and children unread, so the stream itself has to move past them.
bool Record(void* log, const IwfChunkHeader& chunk, void*)
{
    static_cast<Log*>(log)->types.push_back(chunk.type);
    return true;
}

// A handler that also walks the children of its chunk.
struct WalkingLog
{
    // Not owned. The handler needs it to continue the walk from inside the chunk it was called
    // for.
    IwfChunkStream* stream;
    std::vector<uint16_t> types;
};

bool RecordAndWalk(void* user, const IwfChunkHeader& chunk, void*)
{
    auto* log = static_cast<WalkingLog*>(user);
    log->types.push_back(chunk.type);
    // Called while the stream is inside this chunk, so it walks the children and not the next
    // sibling. Each nesting level therefore adds one handler call to the stack.
    log->stream->ProcessChunks(nullptr);
    return true;
}

// Returns the handled types in the order visited, parents before children. An empty author sets a
// filter of length zero. Errors from opening or walking pass through to the caller, which may wrap
// the call in ErrorOf.
std::vector<uint16_t> Dispatched(const File& file, std::vector<uint16_t> handledTypes,
                                 const std::string& author = {})
{
    IwfFileStream stream;
    WalkingLog log{&stream, {}};
    for (uint16_t type : handledTypes)
        stream.RegisterHandler(type, RecordAndWalk, &log);
    stream.OpenFile(WriteFixture(file).c_str(), IwfStreamMode::Read);
    stream.SetAuthorFilter(reinterpret_cast<const uint8_t*>(author.data()), author.size());
    stream.ProcessChunks(nullptr);
    return log.types;
}

// A File with no chunks serializes to its header alone.
std::vector<uint8_t> HeaderBytes(uint32_t version)
{
    File file;
    file.version = version;
    return file.Serialize();
}
} // namespace

TEST(IwfChunkStream, HeaderOnlyFileHasNoChunks)
{
    std::string path = WriteFixture(HeaderBytes(0x02000000));
    IwfFileStream stream;
    Log log;
    stream.RegisterHandler(0x20, Record, &log);
    IwfFileHeader header;
    stream.OpenFile(path.c_str(), IwfStreamMode::Read, &header);
    EXPECT_EQ(header.signature, IwfChunkStream::signature);
    EXPECT_EQ(header.version, 0x02000000u);
    stream.ProcessChunks(nullptr);
    EXPECT_TRUE(log.types.empty());
}

TEST(IwfChunkStream, ChecksSignatureAndVersion)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    std::vector<uint8_t> wrongSignature = HeaderBytes(0x02000000);
    wrongSignature[0] = 'X';
    std::vector<uint8_t> tooShort = HeaderBytes(0x02000000);
    tooShort.resize(15);
    // The upper 16 bits of the version must be 0x0200 and the lower 16 are free: 0x0200FFFF
    // passes, while its neighbour 0x02010000 and the lower 0x01FFFFFF are refused.
    const Case cases[] = {
        {HeaderBytes(0x02000000), true},  {HeaderBytes(0x0200FFFF), true},
        {HeaderBytes(0x01FFFFFF), false}, {HeaderBytes(0x02010000), false},
        {wrongSignature, false},          {tooShort, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The index in the name gives each case its own file.
        std::string path = WriteFixture(cases[i].bytes, "case" + std::to_string(i));
        EXPECT_EQ(IwfHostSource::IsIwfFile(path.c_str()), cases[i].accepted) << i;
        IwfFileStream stream;
        uint32_t code = ErrorOf([&] { stream.OpenFile(path.c_str(), IwfStreamMode::Read); });
        EXPECT_EQ(code, cases[i].accepted ? 0u : uint32_t(IwfError::NotIwfFile)) << i;
    }
    IwfFileStream stream;
    // A missing file gives the same code as a file with the wrong content. Only the status text
    // tells them apart.
    EXPECT_EQ(ErrorOf([&] { stream.OpenFile(TempPath("missing").c_str(), IwfStreamMode::Read); }),
              uint32_t(IwfError::NotIwfFile));
    // Closed is a state and not a way to open a file, so it is reported as a wrong mode.
    EXPECT_EQ(ErrorOf([&] { stream.OpenFile(TempPath("x").c_str(), IwfStreamMode::Closed); }),
              uint32_t(IwfError::WrongMode));
}

TEST(IwfChunkStream, SaysWhyAFileWasRefused)
{
    const std::string fifo = TempPath("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = WriteFixture({'<', 'h', 't', 'm', 'l', '>'}, "page");
    // Opening a FIFO for plain reading blocks until a writer appears, and /dev/zero has no end, so
    // the kind of file has to be settled before its content is read.
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file (a FIFO)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {TempPath("missing"), "not found"},
        {text, "not an IWF file (it starts with \"<html>\")"},
    };
    for (const auto& c : cases)
    {
        IwfFileStream stream;
        EXPECT_EQ(ErrorOf([&] { stream.OpenFile(c.path.c_str(), IwfStreamMode::Read); }),
                  uint32_t(IwfError::NotIwfFile))
            << c.path;
        EXPECT_EQ(stream.OpenStatus().reason(), c.reason);
        EXPECT_FALSE(IwfHostSource::IsIwfFile(c.path.c_str()));
    }
    unlink(fifo.c_str());
}

TEST(IwfChunkStream, ChunkWithoutChildrenEndsDescentAtItsFooter)
{
    File file;
    Chunk& chunk = file.Add(Chunk(0x20));
    // Two 32-bit values make 8 bytes. With no children, the content length equals the data length.
    chunk.data.U32(7).U32(9);
    file.Add(Chunk(0x30));
    IwfFileStream stream;
    stream.OpenFile(WriteFixture(file).c_str(), IwfStreamMode::Read);

    IwfChunkHeader header;
    ASSERT_TRUE(stream.NextChunk(&header, true));
    EXPECT_EQ(header.type, 0x20);
    EXPECT_EQ(header.dataLength, 8u);
    EXPECT_EQ(header.contentLength, 8u);
    EXPECT_EQ(header.startOffset, 24);
    EXPECT_EQ(stream.ReadU32(), 7u);
    // Only 4 of the 8 data bytes were read, so the stream must skip the rest before it finds the
    // footer. The false return means no child, and the depth stays 1 because the chunk hasn't been
    // left yet.
    EXPECT_FALSE(stream.NextChunk(nullptr, true));
    EXPECT_EQ(stream.Depth(), 1u);
    // Passing false asks for the next sibling instead of a child. When there is none, the call
    // returns false and leaves the level, so the depth drops to 0.
    ASSERT_TRUE(stream.NextChunk(&header, false));
    EXPECT_EQ(header.type, 0x30);
    EXPECT_FALSE(stream.NextChunk(nullptr, false));
    EXPECT_EQ(stream.Depth(), 0u);
}

TEST(IwfChunkStream, WalksNestedLevelsInFileOrder)
{
    File file;
    Chunk& outer = file.Add(Chunk(0x10));
    // The handler never reads this byte, so the stream must step over it to reach the first child.
    outer.data.U8(0);
    Chunk& inner = outer.AddChild(Chunk(0x11));
    inner.AddChild(Chunk(0x12));
    outer.AddChild(Chunk(0x13));
    file.Add(Chunk(0x14));
    EXPECT_EQ(Dispatched(file, {0x10, 0x11, 0x12, 0x13, 0x14}),
              (std::vector<uint16_t>{0x10, 0x11, 0x12, 0x13, 0x14}));
}

TEST(IwfChunkStream, BrokenFramingThrowsBadMarker)
{
    // The file has one chunk, and its forced sibling flag disagrees with what follows it.
    File missingSibling;
    missingSibling.Add(Chunk(0x20)).siblingFlagOverride = 0;
    File wrongLength;
    Chunk& chunk = wrongLength.Add(Chunk(0x20));
    chunk.data.U32(1);
    // The data takes 4 bytes but the length says 2, so the footer is looked for two bytes too
    // early, in the middle of the data.
    chunk.contentLengthOverride = 2;
    File brokenFoot;
    brokenFoot.Add(Chunk(0x20)).breakFootMarker = true;
    File brokenSiblingHead;
    brokenSiblingHead.Add(Chunk(0x20));
    brokenSiblingHead.Add(Chunk(0x30)).breakHeadMarker = true;
    for (const File* file : {&missingSibling, &wrongLength, &brokenFoot, &brokenSiblingHead})
        EXPECT_EQ(ErrorOf([&] { Dispatched(*file, {0x20}); }), uint32_t(IwfError::BadMarker));
}

TEST(IwfChunkStream, TruncatedFramingThrowsTruncated)
{
    File file;
    file.Add(Chunk(0x20)).data.U32(5);
    std::vector<uint8_t> bytes = file.Serialize();
    // Each cut leaves the file header whole, so opening succeeds and the error must come from the
    // walk. No handler is registered, which shows that skipped chunks are checked as well, down to
    // the last byte.
    for (size_t cut : {size_t(30), size_t(41), bytes.size() - 1})
    {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + cut);
        IwfFileStream stream;
        stream.OpenFile(WriteFixture(prefix, std::to_string(cut)).c_str(), IwfStreamMode::Read);
        EXPECT_EQ(ErrorOf([&] { stream.ProcessChunks(nullptr); }), uint32_t(IwfError::Truncated))
            << cut;
    }
}

TEST(IwfChunkStream, AuthorFilterSkipsForeignChunksButNotEntities)
{
    File file;
    Chunk& mesh = file.Add(Chunk(0x20, "GILES"));
    mesh.AddChild(Chunk(0x30));
    file.Add(Chunk(0x80, "GILES"));
    file.Add(Chunk(0x20));
    // Without a filter, the authored 0x20 is skipped along with its child 0x30, although the child
    // has no author. The authored 0x80 still gets through, as does the 0x20 without an author.
    EXPECT_EQ(Dispatched(file, {0x20, 0x30, 0x80}), (std::vector<uint16_t>{0x80, 0x20}));
    EXPECT_EQ(Dispatched(file, {0x20, 0x30, 0x80}, "GILES"),
              (std::vector<uint16_t>{0x20, 0x30, 0x80, 0x20}));
    // Has the same length as the real author and differs in the last letter, so comparing lengths
    // alone would not be enough.
    EXPECT_EQ(Dispatched(file, {0x20, 0x30, 0x80}, "GILEZ"), (std::vector<uint16_t>{0x80, 0x20}));
}

TEST(IwfChunkStream, UnhandledChunksAreSkippedWithTheirChildren)
{
    File file;
    Chunk& unknown = file.Add(Chunk(0x77));
    unknown.data.U32(1);
    unknown.AddChild(Chunk(0x20));
    file.Add(Chunk(0x20));
    // The single 0x20 is the top-level one. Walking into the unknown chunk would have recorded
    // two.
    EXPECT_EQ(Dispatched(file, {0x20}), (std::vector<uint16_t>{0x20}));
}

TEST(IwfChunkStream, SecondRegistrationReplacesTheHandler)
{
    File file;
    file.Add(Chunk(0x20));
    Log first, second;
    IwfFileStream stream;
    EXPECT_TRUE(stream.RegisterHandler(0x20, Record, &first));
    EXPECT_TRUE(stream.RegisterHandler(0x20, Record, &second));
    stream.OpenFile(WriteFixture(file).c_str(), IwfStreamMode::Read);
    stream.ProcessChunks(nullptr);
    EXPECT_TRUE(first.types.empty());
    EXPECT_EQ(second.types, std::vector<uint16_t>{0x20});
}

TEST(IwfChunkStream, NestingDeeperThanTheLimitFailsCleanly)
{
    // Builds from the innermost chunk outwards, wrapping the result in a new parent each time:
    // depth 3 starts with one chunk and wraps it twice.
    auto nested = [](size_t depth)
    {
        Chunk chunk(0x10);
        for (size_t i = 1; i < depth; ++i)
        {
            Chunk parent(0x10);
            parent.AddChild(std::move(chunk));
            chunk = std::move(parent);
        }
        File file;
        file.Add(std::move(chunk));
        return file;
    };
    // Each level holds one chunk, so the number of handler calls equals the depth. The limit
    // itself is allowed and one level more is refused.
    EXPECT_EQ(Dispatched(nested(IwfChunkStream::maxDepth), {0x10}).size(),
              IwfChunkStream::maxDepth);
    EXPECT_EQ(ErrorOf([&] { Dispatched(nested(IwfChunkStream::maxDepth + 1), {0x10}); }),
              uint32_t(IwfError::TooDeep));
}

TEST(IwfChunkStream, ReadsStayInsideTheChunksOwnData)
{
    File file;
    Chunk& chunk = file.Add(Chunk(0x20));
    // Six bytes of own data: a 2-byte length of 3, the text, and a last byte of 5.
    chunk.data.U16(3).Raw("abc", 3).U8(5);
    chunk.AddChild(Chunk(0x30)); // bytes that follow the own data
    IwfFileStream stream;
    stream.OpenFile(WriteFixture(file).c_str(), IwfStreamMode::Read);
    ASSERT_TRUE(stream.NextChunk(nullptr, true));
    std::string text;
    // The 2 is the size of the length prefix in bytes. Prefix and text take 5 of the 6 bytes,
    // leaving 1.
    stream.ReadString(2, text);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(stream.RemainingData(), 1u);
    uint8_t two[2];
    // The child's bytes follow in the file, but one byte of own data remains, so asking for two
    // must fail.
    EXPECT_EQ(ErrorOf([&] { stream.ReadBytes(two, 2); }), uint32_t(IwfError::Truncated));
    EXPECT_EQ(ErrorOf([&] { stream.SkipBytes(2); }), uint32_t(IwfError::Truncated));
    EXPECT_EQ(ErrorOf([&] { stream.ReadBlock(nullptr); }), uint32_t(IwfError::NullDestination));
    // Still gives the 5, because the refused calls above consumed nothing.
    EXPECT_EQ(stream.ReadU8(), 5);
}

TEST(IwfChunkStream, ModesGuardTheOperations)
{
    IwfFileStream stream;
    EXPECT_EQ(ErrorOf([&] { stream.NextChunk(nullptr, true); }), uint32_t(IwfError::WrongMode));
    EXPECT_EQ(ErrorOf([&] { stream.ProcessChunks(nullptr); }), uint32_t(IwfError::WrongMode));
    EXPECT_EQ(ErrorOf([&] { stream.OnUnhandledChunk(IwfChunkHeader{}, nullptr); }),
              uint32_t(IwfError::WrongMode));

    // writing gives a file holding the header only, which reads back as an empty file
    std::string path = TempPath("written.iwf");
    stream.OpenFile(path.c_str(), IwfStreamMode::Write);
    EXPECT_EQ(stream.Mode(), IwfStreamMode::Write);
    stream.CloseFile();
    // Closing a stream that is already closed does nothing and doesn't throw.
    stream.CloseFile();
    EXPECT_EQ(stream.Mode(), IwfStreamMode::Closed);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, HeaderBytes(0x02000000));

    stream.OpenFile(path.c_str(), IwfStreamMode::Read);
    // Opening again without closing first is allowed.
    stream.OpenFile(path.c_str(), IwfStreamMode::Read);
    EXPECT_EQ(stream.Mode(), IwfStreamMode::Read);
    stream.ProcessChunks(nullptr);
}

TEST(IwfChunkStream, ChildReachingPastItsParentsFooterIsRefused)
{
    // each chunk's own data ends past its footer, on the next chunk; taken as children, the
    // chain's chunks would be visited 2^n times
    File chain;
    for (int i = 0; i < 20; ++i)
    {
        Chunk& chunk = chain.Add(Chunk(0x10));
        // A content length of 0 puts the footer right after the chunk's header, while the data
        // length claims 6 bytes beyond it. With 20 such chunks, following the claim would mean
        // about a million visits (2^20).
        chunk.contentLengthOverride = 0;
        chunk.dataLengthOverride = 6;
    }
    EXPECT_EQ(ErrorOf([&] { Dispatched(chain, {0x10}); }), uint32_t(IwfError::Truncated));
}

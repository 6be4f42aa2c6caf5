// D3DXCreateTextureFromFileExA in three steps: a plan from the file's header (size, levels,
// format, halvings to stay within the load's budget), the levels decoded and converted (on
// worker threads), then the texture made on the device and filled.
#include "platform/d3d9/s3tc_blocks.h"
#include "platform/d3d9/texture_fill.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/parallel_for.h"
#include "platform/d3dx9/texture/pixel_formats.h"
#include "platform/d3dx9/texture/resample.h"
#include "platform/d3dx9/texture/texture_image.h"
#include "platform/host/load_progress.h"
#include "platform/host/path_mapping.h"
#include "platform/host/whole_file.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace d3dx
{
namespace
{

bool IsFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file a texture name stands for. Names written elsewhere often carry folders of another
// machine ("C:\art\wall.tga" after the model's folder): then the base name is looked up in the
// deepest folder of the path that exists here.
std::string FindImageFile(const char* path)
{
    std::string mapped = host::MapPath(path);
    if (IsFile(mapped)) return mapped;
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    size_t cut = slashed.rfind('/');
    if (cut == std::string::npos) return mapped;
    const std::string base = slashed.substr(cut + 1);
    while (cut != std::string::npos)
    {
        const std::string folder = slashed.substr(0, cut);
        const std::string mappedFolder = folder.empty() ? "/" : host::MapPath(folder.c_str());
        if (IsFolder(mappedFolder)) return host::MapPath((mappedFolder + "/" + base).c_str());
        cut = cut == 0 ? std::string::npos : slashed.rfind('/', cut - 1);
    }
    return host::MapPath(base.c_str());
}

uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t p = 1;
    while (p < value && p < 0x80000000u)
        p *= 2;
    return p;
}

uint32_t ChosenSide(UINT requested, uint32_t fromFile)
{
    if (requested == 0 || requested == D3DX_DEFAULT) return RoundUpToPowerOfTwo(fromFile);
    if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) return fromFile;
    return requested;
}

void ApplyColourKey(RgbaImage& image, D3DCOLOR key)
{
    const uint8_t a = uint8_t(key >> 24), r = uint8_t(key >> 16), g = uint8_t(key >> 8);
    const uint8_t b = uint8_t(key);
    for (size_t i = 0; i < image.pixels.size(); i += 4)
    {
        uint8_t* p = &image.pixels[i];
        if (p[0] == r && p[1] == g && p[2] == b && p[3] == a) std::memset(p, 0, 4);
    }
}

// The arguments every texture of a call shares.
struct TextureArguments
{
    UINT width, height, mipLevels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    DWORD filter, mipFilter;
    D3DCOLOR colorKey;
};

// Block rows of one level that one thread encodes (and decodes as the device keeps them).
struct Band
{
    uint32_t level, firstRow, rows;
};

// One texture on its way from file to device.
struct TextureJob
{
    host::FileContents bytes;
    SourceImage header; // the file's size and format
    uint32_t width = 0, height = 0, levels = 0, halvings = 0;
    uint32_t fileLevels = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<std::vector<uint8_t>> levelBytes; // tightly packed rows of each level
    // block formats: each level's pixels until they are encoded (none for a stored level)
    std::vector<RgbaImage> toEncode;
    // each level's blocks decoded as the device keeps them, when it keeps them so
    bool keepsDecoded = false;
    std::vector<std::unique_ptr<uint8_t[]>> decodedLevels;
    std::atomic<uint32_t> tasksLeft{0}; // of those building the levels
    // the file decoded (the texture's size, levels and format final), then the levels built or
    // the building failed (result says which)
    std::atomic<bool> fileRead{false}, ready{false};
    // made on the device while the levels are built
    IDirect3DTexture9* texture = nullptr;
    HRESULT result = D3D_OK;
    std::string reason;

    TextureJob() = default;
    TextureJob(const TextureJob&) = delete;
    TextureJob& operator=(const TextureJob&) = delete;
    ~TextureJob()
    {
        if (texture) texture->Release();
    }

    bool Fail(HRESULT hr, std::string why)
    {
        result = hr, reason = std::move(why);
        return false;
    }
};

thread_local TextureBudget* currentBudget = nullptr;
thread_local std::string lastFailure;

// Reads the file and its header and decides the texture's size, levels and format.
bool PlanTexture(IDirect3DDevice9* device, const char* srcFile, const TextureArguments& args,
                 TextureJob& job)
{
    D3DCAPS9 caps{};
    const bool hasCaps = device->GetDeviceCaps(&caps) >= 0;
    ImageLimits limits;
    if (hasCaps && caps.MaxTextureWidth && caps.MaxTextureHeight)
        limits.maxSide = std::min(
            {limits.maxSide, uint32_t(caps.MaxTextureWidth), uint32_t(caps.MaxTextureHeight)});
    limits.headerOnly = true;
    const std::string path = FindImageFile(srcFile);
    if (const FileStatus status = host::ReadWholeFile(path.c_str(), job.bytes); !status)
        return job.Fail(D3DXERR_INVALIDDATA, path + ": " + status.reason());
    std::string reason;
    if (!DecodeImage(job.bytes.data(), job.bytes.size(), limits, job.header, reason))
        return job.Fail(D3DXERR_INVALIDDATA, reason);

    uint32_t w = ChosenSide(args.width, job.header.width);
    uint32_t h = ChosenSide(args.height, job.header.height);
    if (hasCaps)
    {
        while (caps.MaxTextureWidth && w > caps.MaxTextureWidth)
            w = std::max(1u, w / 2);
        while (caps.MaxTextureHeight && h > caps.MaxTextureHeight)
            h = std::max(1u, h / 2);
    }
    uint32_t fullChain = 1;
    for (uint32_t side = std::max(w, h); side > 1; side /= 2)
        ++fullChain;
    uint32_t levels = args.mipLevels;
    if (levels == 0 || levels == D3DX_DEFAULT) levels = fullChain;
    if (levels == D3DX_FROM_FILE) levels = UINT_MAX; // settled once the file's levels are read
    levels = std::clamp(levels, 1u, fullChain);
    if (currentBudget) job.halvings = currentBudget->Charge(w, h, levels);
    // a halved texture has a shorter chain
    fullChain = 1;
    for (uint32_t side = std::max(w, h); side > 1; side /= 2)
        ++fullChain;
    job.width = w, job.height = h, job.levels = std::min(levels, fullChain);
    job.format = args.format;
    if (job.format == D3DFMT_UNKNOWN || job.format == D3DFMT_FROM_FILE)
        job.format = job.header.format;
    if (!CanEncode(job.format)) job.format = D3DFMT_A8R8G8B8;
    job.keepsDecoded = IsBlockFormat(job.format) && d3d9::KeepsBlocksDecoded(device, job.format);
    // left unset: the bands write them whole (and take their page faults off this thread)
    if (job.keepsDecoded)
        for (uint32_t level = 0; level < job.levels; ++level)
            job.decodedLevels.emplace_back(new uint8_t[size_t(std::max(1u, job.width >> level)) *
                                                       std::max(1u, job.height >> level) * 4]);
    return true;
}

// Decodes the file and makes every level, those of a block format as pixels still to be encoded
// (by EncodeBand); calls fileRead once the file is decoded and levelMade(level) as each level is
// made, the next made from it meanwhile. Safe on any thread.
bool DecodeLevels(const TextureArguments& args, TextureJob& job,
                  const std::function<void()>& fileRead,
                  const std::function<void(uint32_t)>& levelMade)
{
    ImageLimits limits;
    limits.maxSide = std::max(job.header.width, job.header.height);
    limits.halvings = job.halvings;
    SourceImage source;
    std::string reason;
    if (!DecodeImage(job.bytes.data(), job.bytes.size(), limits, source, reason))
        return job.Fail(D3DXERR_INVALIDDATA, reason);
    job.bytes.Release();
    job.fileLevels = uint32_t(source.levels.size());
    if (args.mipLevels == D3DX_FROM_FILE)
        job.levels = std::min(job.levels, uint32_t(source.levels.size()));
    job.fileRead = true;
    fileRead();

    const DWORD imageFilter = args.filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : args.filter;
    const DWORD levelFilter = args.mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : args.mipFilter;
    // level by level: the file's own level when it has the right size, else one made from above
    const bool blocks = IsBlockFormat(job.format);
    job.levelBytes.resize(job.levels);
    job.toEncode.resize(job.levels);
    RgbaImage current;
    const RgbaImage* above = &current; // the level the next one is made from
    for (uint32_t level = 0; level < job.levels; ++level)
    {
        const uint32_t lw = std::max(1u, job.width >> level),
                       lh = std::max(1u, job.height >> level);
        const bool fromFile = level < source.levels.size() && source.levels[level].width == lw &&
                              source.levels[level].height == lh;
        if (level == 0)
        {
            current = std::move(source.levels[0]);
            if (args.colorKey) ApplyColourKey(current, args.colorKey);
            if (current.width != lw || current.height != lh)
                current = Resize(current, lw, lh, imageFilter);
        }
        else if (fromFile)
        {
            current = source.levels[level];
            if (args.colorKey) ApplyColourKey(current, args.colorKey);
        }
        else
        {
            current = NextMipLevel(*above, levelFilter);
        }
        std::vector<uint8_t>& out = job.levelBytes[level];
        const size_t rowBytes = RowBytes(job.format, lw);
        const bool copyStored = fromFile && !args.colorKey && level < source.storedLevels.size() &&
                                source.format == job.format;
        if (copyStored)
        {
            // the stored rows (or block rows) unchanged
            out = std::move(source.storedLevels[level]);
            above = &current;
            levelMade(level);
            continue;
        }
        out.resize(rowBytes * RowCount(job.format, lh));
        if (blocks)
        {
            job.toEncode[level] = std::move(current);
            above = &job.toEncode[level];
        }
        else
        {
            EncodeLevel(current, job.format, out.data(), rowBytes);
            above = &current;
        }
        levelMade(level);
    }
    return true;
}

// The bands of a level, none when it has nothing left to encode or decode (unless `counting`).
std::vector<Band> BandsOf(const TextureJob& job, uint32_t level, bool counting = false)
{
    std::vector<Band> bands;
    if (!IsBlockFormat(job.format)) return bands;
    if (!counting && job.toEncode[level].width == 0 && !job.keepsDecoded) return bands;
    const uint32_t blockRows = RowCount(job.format, std::max(1u, job.height >> level));
    const uint32_t bandRows = BlockRowsPerBand(std::max(1u, job.width >> level));
    for (uint32_t first = 0; first < blockRows; first += bandRows)
        bands.push_back({level, first, std::min(bandRows, blockRows - first)});
    return bands;
}

// Each block is encoded and decoded alone, so the bytes are the same for any banding.
void EncodeBand(TextureJob& job, const Band& band)
{
    const uint32_t lw = std::max(1u, job.width >> band.level);
    const uint32_t lh = std::max(1u, job.height >> band.level);
    const size_t pitch = RowBytes(job.format, lw);
    uint8_t* blocks = job.levelBytes[band.level].data();
    if (job.toEncode[band.level].width != 0)
        EncodeBlockRows(job.toEncode[band.level], job.format, band.firstRow, band.rows, blocks,
                        pitch);
    if (!job.keepsDecoded) return;
    const uint32_t top = band.firstRow * 4;
    d3d9::DecodeS3tcLevel(blocks + band.firstRow * pitch, pitch, job.format, lw,
                          std::min(lh - top, band.rows * 4),
                          job.decodedLevels[band.level].get() + size_t(top) * lw * 4);
}

// Makes the texture and has the device set its storage up (on the calling thread, while the
// workers build the levels).
HRESULT CreateTexture(IDirect3DDevice9* device, const TextureArguments& args, TextureJob& job)
{
    const HRESULT hr = device->CreateTexture(job.width, job.height, job.levels, args.usage,
                                             job.format, args.pool, &job.texture, nullptr);
    if (hr < 0 || !job.texture) return hr < 0 ? hr : D3DERR_INVALIDCALL;
    d3d9::ReserveTextureStorage(job.texture);
    return D3D_OK;
}

// Gives the built levels to the job's texture (made now if it was not made beforehand).
HRESULT MakeTexture(IDirect3DDevice9* device, const TextureArguments& args, TextureJob& job,
                    IDirect3DTexture9** texture)
{
    HRESULT hr = job.texture ? D3D_OK : CreateTexture(device, args, job);
    for (uint32_t level = 0; level < job.levels && hr >= 0; ++level)
    {
        const size_t rowBytes = RowBytes(job.format, std::max(1u, job.width >> level));
        const uint8_t* decoded =
            job.decodedLevels.empty() ? nullptr : job.decodedLevels[level].get();
        hr = d3d9::FillTextureLevel(job.texture, level, std::move(job.levelBytes[level]), rowBytes,
                                    decoded);
    }
    if (hr < 0) return hr;
    *texture = job.texture;
    job.texture = nullptr;
    return D3D_OK;
}

// Builds the jobs' levels on worker threads: each file is decoded, then its bands join the
// queue. Meanwhile the calling thread makes the textures on the device; then made(k) runs on it
// for each job in order as soon as the job's levels are ready (or its decoding failed), while
// the workers go on with the jobs after it.
void BuildTextures(IDirect3DDevice9* device, const TextureArguments& args,
                   const std::vector<TextureJob*>& jobs, const std::function<void(size_t)>& made)
{
    // at the most: each file's decoding and the bands of every level
    size_t tasks = 0;
    for (const TextureJob* job : jobs)
    {
        ++tasks;
        for (uint32_t level = 0; level < job->levels; ++level)
            tasks += BandsOf(*job, level, true).size();
    }
    TaskPool pool(tasks);
    for (TextureJob* job : jobs)
        pool.Add(
            [&args, &pool, job]
            {
                // the levels are ready once this task and every band it queued are done
                job->tasksLeft = 1;
                auto done = [job]
                {
                    if (--job->tasksLeft > 0) return;
                    job->toEncode.clear();
                    job->ready = true;
                };
                auto queueBands = [&pool, job, done](uint32_t level)
                {
                    for (const Band& band : BandsOf(*job, level))
                    {
                        ++job->tasksLeft;
                        pool.Add(
                            [job, band, done]
                            {
                                EncodeBand(*job, band);
                                done();
                            });
                    }
                };
                // on a worker no exception can reach the caller: running out of memory fails
                // the one texture
                try
                {
                    DecodeLevels(
                        args, *job, [&pool] { pool.Notify(); }, queueBands);
                }
                catch (const std::bad_alloc&)
                {
                    job->Fail(E_OUTOFMEMORY, "out of memory for the texture");
                }
                done();
            });
    // each texture is made as soon as its file is read (the level count of one with the file's
    // levels is known only then), and filled as soon as its levels are ready
    const size_t count = jobs.size();
    auto settled = [&](size_t k) { return jobs[k]->fileRead || jobs[k]->ready; };
    for (size_t created = 0, filled = 0; filled < count;)
    {
        pool.WaitUntil([&]
                       { return (created < count && settled(created)) || jobs[filled]->ready; });
        if (created < count && settled(created))
        {
            // one that fails is tried again, and reported, when it is filled
            if (jobs[created]->fileRead) CreateTexture(device, args, *jobs[created]);
            ++created;
            continue;
        }
        made(filled++);
    }
}

void FillInfo(const TextureJob& job, D3DXIMAGE_INFO* info)
{
    if (!info) return;
    *info = D3DXIMAGE_INFO{job.header.width,
                           job.header.height,
                           1,
                           job.fileLevels,
                           job.header.format,
                           D3DRTYPE_TEXTURE,
                           D3DXIMAGE_FILEFORMAT(job.header.fileFormat)};
}

} // namespace

TextureBudget::TextureBudget(uint64_t bytes) : remaining(bytes), outer(currentBudget)
{
    currentBudget = this;
}

TextureBudget::~TextureBudget()
{
    currentBudget = outer;
}

uint32_t TextureBudget::Charge(uint32_t& width, uint32_t& height, uint32_t levels)
{
    auto bytesOf = [&]
    {
        // the chain of a halved texture is shorter
        uint64_t total = 0;
        for (uint32_t level = 0; level < levels && (std::max(width, height) >> level) > 0; ++level)
            total += uint64_t(std::max(1u, width >> level)) * std::max(1u, height >> level) * 4;
        return total;
    };
    uint32_t halvings = 0;
    while (bytesOf() > remaining && (width > 1 || height > 1))
    {
        width = std::max(1u, width / 2), height = std::max(1u, height / 2);
        ++halvings;
    }
    remaining -= std::min(remaining, bytesOf());
    return halvings;
}

const std::string& LastFailureReason()
{
    return lastFailure;
}

void CreateTexturesFromFiles(IDirect3DDevice9* device, std::vector<TextureFileLoad>& loads,
                             UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey)
{
    const TextureArguments args{width, height, mipLevels, usage,   format,
                                pool,  filter, mipFilter, colorKey};
    // a window of files at a time, so that a scene of thousands of textures never holds more
    // than a few files and their levels at once
    const size_t window = std::max<size_t>(8, 2 * std::thread::hardware_concurrency());
    const uint64_t windowPixels = uint64_t(1) << 24;
    for (size_t first = 0, count = 0; first < loads.size(); first += count)
    {
        // a stopped load makes no more textures: those left say so
        if (!host::ReportLoadProgress(first, loads.size(), "loading textures"))
        {
            for (size_t i = first; i < loads.size(); ++i)
                loads[i].reason = host::kLoadCancelledReason;
            return;
        }
        const size_t most = std::min(window, loads.size() - first);
        std::vector<TextureJob> jobs(most);
        std::vector<char> planned(most, 0);
        // plans in order, so that the budget is shared out the same way on every run
        uint64_t pixels = 0;
        for (count = 0; count < most && pixels < windowPixels; ++count)
        {
            planned[count] =
                device && PlanTexture(device, loads[first + count].file.c_str(), args, jobs[count]);
            if (planned[count]) pixels += uint64_t(jobs[count].width) * jobs[count].height;
        }
        std::vector<TextureJob*> building;
        std::vector<size_t> slots;
        for (size_t i = 0; i < count; ++i)
            if (planned[i])
            {
                building.push_back(&jobs[i]);
                slots.push_back(i);
            }
        for (size_t i = 0; i < count; ++i)
            if (!planned[i])
            {
                loads[first + i].texture = nullptr;
                loads[first + i].result = device ? jobs[i].result : D3DERR_INVALIDCALL;
                loads[first + i].reason =
                    jobs[i].reason.empty() ? "the device cannot make the texture" : jobs[i].reason;
            }
        BuildTextures(device, args, building,
                      [&](size_t k)
                      {
                          TextureJob& job = jobs[slots[k]];
                          TextureFileLoad& load = loads[first + slots[k]];
                          load.texture = nullptr;
                          load.result = job.result;
                          load.reason = job.reason;
                          if (job.result < 0) return;
                          load.result = MakeTexture(device, args, job, &load.texture);
                          load.reason = load.result < 0 ? "the device cannot make the texture" : "";
                          job.levelBytes.clear();
                          job.decodedLevels.clear();
                      });
    }
    host::ReportLoadProgress(loads.size(), loads.size(), "loading textures");
}

} // namespace d3dx

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* srcFile, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette*/,
                                     IDirect3DTexture9** texture)
{
    using namespace d3dx;
    lastFailure.clear();
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !srcFile) return D3DERR_INVALIDCALL;
    const TextureArguments args{width, height, mipLevels, usage,   format,
                                pool,  filter, mipFilter, colorKey};
    TextureJob job;
    if (PlanTexture(device, srcFile, args, job)) BuildTextures(device, args, {&job}, [](size_t) {});
    if (job.result < 0)
    {
        lastFailure = job.reason;
        return job.result;
    }
    FillInfo(job, srcInfo);
    const HRESULT hr = MakeTexture(device, args, job, texture);
    if (hr < 0) lastFailure = "the device cannot make the texture";
    return hr;
}

// Start-up: the whole process of morlith-info on a 5 KB model against the floor, a program that
// only makes one SDL OpenGL 3.3 context and draws one frame (startup-floor). The two take turns;
// the median of the pairs' ratios counts.
#include "bench/process_run.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main()
{
    const std::string model =
        std::string(MORLITH_SOURCE_DIR) + "/tests/platform/d3dx9/xfile/models/test_cube_text.x";
    const std::vector<std::string> info = {bench::BinDir() + "/morlith-info", model};
    const std::vector<std::string> floor = {bench::BinDir() + "/startup-floor"};
    const std::vector<std::pair<std::string, std::string>> headless = {
        {"SDL_VIDEODRIVER", "offscreen"}};
    constexpr int rounds = 21;
    std::vector<double> ours, floors, ratios;
    // one untimed run of each: the same warm file cache for both
    bench::RunProcess(info, headless);
    bench::RunProcess(floor, headless);
    for (int round = 0; round < rounds; ++round)
    {
        const bench::ProcessRun a = bench::RunProcess(info, headless);
        const bench::ProcessRun b = bench::RunProcess(floor, headless);
        if (!a.exited || !b.exited)
        {
            std::printf("%s did not run\n", a.exited ? "startup-floor" : "morlith-info");
            bench::PrintTarget("startup-info-vs-floor", std::nan(""), "<=", 1.3);
            return 0;
        }
        ours.push_back(a.seconds);
        floors.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
    }
    std::printf("whole process, median of %d: morlith-info on %s (%ju bytes) %.1f ms, one GL "
                "context and one frame %.1f ms\n",
                rounds, std::filesystem::path(model).filename().c_str(),
                std::uintmax_t(std::filesystem::file_size(model)), bench::Median(ours) * 1e3,
                bench::Median(floors) * 1e3);
    bench::PrintTarget("startup-info-vs-floor", bench::Median(ratios), "<=", 1.3);
    return 0;
}

// Times whole processes the way Claude Code starts the status line: the status JSON written to a pipe
// on standard input, the output read to the end. Runs the two programs alternately, so both see the
// same machine load, and prints each one's median and the ratio of the medians.
//
// Usage: brimlow_spawn_timer <runs> <input file> <file removed before each run, or -> <reader> <brimlow>
#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double timedRun(const brimlow::SpawnOptions& options, const std::string& input, const std::string& removed) {
    if (removed != "-") {
        ::unlink(removed.c_str());
    }
    const auto start = Clock::now();
    const brimlow::RunResult result = brimlow::runWithDeadline(options, input, std::chrono::seconds(10));
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (result.timedOut || !result.status.exited || result.status.code != 0) {
        std::fprintf(stderr, "%s did not finish cleanly\n", options.executable.c_str());
        std::exit(1);
    }
    return milliseconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <runs> <input file> <removed file> <reader> <brimlow>\n", argv[0]);
        return 64;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::optional<std::string> input = brimlow::readWholeFile(argv[2]);
    if (!input) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 66;
    }
    const std::string removed = argv[3];
    const brimlow::SpawnOptions reader{argv[4], {}, std::nullopt, std::nullopt};
    const brimlow::SpawnOptions statusline{argv[5], {"--statusline"}, std::nullopt, std::nullopt};

    for (int i = 0; i < std::min(runs, 20); ++i) {
        timedRun(reader, *input, removed);
        timedRun(statusline, *input, removed);
    }
    std::vector<double> readerTimes;
    std::vector<double> statuslineTimes;
    for (int i = 0; i < runs; ++i) {
        readerTimes.push_back(timedRun(reader, *input, removed));
        statuslineTimes.push_back(timedRun(statusline, *input, removed));
    }
    const double readerMedian = median(readerTimes);
    const double statuslineMedian = median(statuslineTimes);
    std::printf(
        "median of %d runs: stdin reader %.3f ms, brimlow --statusline %.3f ms, ratio %.2f (target <= 2)\n",
        runs, readerMedian, statuslineMedian, statuslineMedian / readerMedian);
    return 0;
}

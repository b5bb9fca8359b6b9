// Cost of building the category tree: category rows in, finished item model
// out (tree build plus model reset), at three sizes, to show how the build
// grows with the number of categories. The program builds the tree once
// after it has loaded the category rows, not over and over, so every timed
// run starts with the processor's caches cleared of the rows: otherwise the
// small sizes would run from the caches and the large ones from memory, and
// the figures would compare cache speed with memory speed instead of the
// build's growth. The sizes take turns, one run of each per round, so that
// other work on the machine and the state of the memory allocator weigh on
// every size alike. For reference, the cost of only reading every row's id
// and parent text, which any build has to do, at the same sizes: it shows
// how much of the growth comes from the rows no longer fitting in the
// processor's caches rather than from the build.

#include "folianta/main/TGroupTreeModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int DeepestLevel = TGroupTree::DeepestParentLevel + 1;

// Every run's time in seconds, per measurement and number of categories. The
// summary gives the fastest run, the one least disturbed by other work on the
// machine, and the median run.
std::map<std::string, std::map<int, std::vector<double>>> g_seconds;

// Categories of random shape in creation order, every one reachable and none
// deeper than the tree shows. New categories mostly go below the one made
// just before, which grows deep branches, or below any earlier one, which
// grows wide ones; a few start a new top-level branch.
QList<TGroupRow> randomRows(int count)
{
    std::mt19937 random(20240601u + unsigned(count));
    std::uniform_int_distribution<int> percent(0, 99);
    QList<TGroupRow> rows;
    rows.reserve(count);
    std::vector<int> depth;
    depth.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int roll = percent(random);
        int parent = -1;
        if (i > 0 && roll >= 3)
            parent = roll < 60 ? i - 1 : std::uniform_int_distribution<int>(0, i - 1)(random);
        if (parent >= 0 && depth[parent] >= DeepestLevel)
            parent = -1;
        depth.push_back(parent < 0 ? 0 : depth[parent] + 1);
        rows.append({QString::number(i), QStringLiteral("分类%1").arg(i), QString::number(parent)});
    }
    return rows;
}

// Writes over a buffer larger than the processor's caches, so that the next
// run reads its rows from memory.
void evictCaches()
{
    static std::vector<char> buffer(64 << 20);
    static char round = 0;
    ++round;
    for (std::size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = round;
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
}

constexpr int Sizes[] = {1000, 10000, 100000};
constexpr int Rounds = 500;

double buildOnce(const QList<TGroupRow> &rows)
{
    auto model = std::make_unique<TGroupTreeModel>();
    evictCaches();
    const auto start = std::chrono::steady_clock::now();
    model->Rebuild(rows);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

double readOnce(const QList<TGroupRow> &rows)
{
    evictCaches();
    const auto start = std::chrono::steady_clock::now();
    unsigned sum = 0;
    for (const TGroupRow &row : rows) {
        for (QChar c : row.id)
            sum += c.unicode();
        for (QChar c : row.parent)
            sum += c.unicode();
    }
    benchmark::DoNotOptimize(sum);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

// One iteration is one round: a build and a reading of the rows at every
// size. Its time is the sum of the builds; the summary gives each size.
void buildGroupTree(benchmark::State &state)
{
    std::vector<QList<TGroupRow>> rows;
    for (int count : Sizes)
        rows.push_back(randomRows(count));
    for (auto _ : state) {
        double builds = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double build = buildOnce(rows[i]);
            g_seconds["build"][Sizes[i]].push_back(build);
            g_seconds["read"][Sizes[i]].push_back(readOnce(rows[i]));
            builds += build;
        }
        state.SetIterationTime(builds);
    }
    TGroupTreeModel model;
    model.Rebuild(rows.back());
    const TGroupTree &tree = model.tree();
    int deepest = 0;
    for (int i = 0; i < tree.Count(); ++i)
        deepest = std::max(deepest, tree.GetNodeFromIndex(i)->level());
    state.counters["largest_nodes"] = tree.Count();
    state.counters["largest_deepest_level"] = deepest;
}

BENCHMARK(buildGroupTree)->Iterations(Rounds)->UseManualTime()->Unit(benchmark::kMillisecond);

void printSummary(const char *title, const std::map<int, std::vector<double>> &runs)
{
    std::map<int, double> fastest;
    std::map<int, double> median;
    for (auto [count, times] : runs) {
        std::sort(times.begin(), times.end());
        fastest[count] = times.front();
        median[count] = times[times.size() / 2];
    }
    std::printf("\n%s:\n  %10s %12s %12s\n", title, "categories", "fastest ms", "median ms");
    for (const auto &[count, seconds] : fastest)
        std::printf("  %10d %12.3f %12.3f\n", count, seconds * 1000.0, median[count] * 1000.0);
    if (fastest.count(10000) && fastest.count(100000))
        std::printf("  100000 / 10000 ratio: fastest %.2f, median %.2f (linear growth gives 10)\n",
                    fastest[100000] / fastest[10000], median[100000] / median[10000]);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_seconds.count("build"))
        printSummary("Tree build, rows to finished model", g_seconds["build"]);
    if (g_seconds.count("read"))
        printSummary("Reference: reading each row's id and parent", g_seconds["read"]);
    return 0;
}

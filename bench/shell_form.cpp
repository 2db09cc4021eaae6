// Cost of naming a path as a shell shows it: a Latin-1 path (its accented letters are no UTF-8)
// of 512 to 4,096 bytes, the longest a path can be. The time grows linearly with the length.

#include "QtBenchmarkMain.h"

#include "platform/core/SafeFile.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

// "/home/café à la crème/café à la crème/..." in Latin-1, cut to the given length.
QByteArray latin1Path(qsizetype length)
{
    QByteArray path("/home");
    while (path.size() < length)
        path += "/caf\xe9 \xe0 la cr\xe8me";
    path.truncate(length);
    return path;
}

void BM_ShellFormOfLatin1Path(benchmark::State &state)
{
    const QByteArray path = latin1Path(qsizetype(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::SafeFile::shownPathOfBytes(path));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ShellFormOfLatin1Path)->RangeMultiplier(2)->Range(512, 4096)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

// Cost of drawing one history window: the graph of the window with the most curves of the bundle's
// history table, every buffer full (48 hours, 2,880 slots), showing the whole span, with a marker;
// painted offscreen into an image the size of the view. Also the layout alone (no painting), and
// the legend.

#include "QtBenchmarkMain.h"

#include "app/history/HistoryConfiguration.h"
#include "app/history/HistoryGraphView.h"
#include "app/history/HistoryLegendView.h"
#include "app/history/HistoryWindowController.h"
#include "platform/Clock.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDefaults.h"
#include "platform/Defaults.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace {

constexpr quint64 kSlots = 2880;

// Builds a history window for the target with the most datasets, with one full buffer per dataset.
struct Scene
{
    Scene()
    {
        // Defaults are faked before the controller is made.
        platform::Defaults::setShared(std::make_unique<platform::FakeDefaults>());
        // A fixed start time, so every run draws the same times.
        auto fake = std::make_unique<platform::FakeClock>(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        clock = fake.get();
        platform::Clock::setShared(std::move(fake));

        // The target with the most curves.
        const std::optional<HistoryConfiguration> configuration = HistoryConfiguration::fromBundle();
        // std::map keeps targets in key order. With the strict > below, the first target in that
        // order wins a tie.
        std::map<QString, QList<HistoryDataset>> byTarget;
        if (configuration) {
            for (const HistoryDataset &d : configuration->datasets())
                byTarget[d.target].append(d);
        }
        QList<HistoryDataset> datasets;
        for (const auto &[target, list] : byTarget) {
            if (list.size() > datasets.size())
                datasets = list;
        }
        // With no configuration or no datasets, the window is made for "None" and gets no buffers,
        // so curves() is 0.
        controller = std::make_unique<HistoryWindowController>(datasets.isEmpty() ? QStringLiteral("None")
                                                                                   : datasets.first().target);
        std::vector<std::shared_ptr<QVSCircularHistoryBuffer>> buffers;
        for (const HistoryDataset &d : std::as_const(datasets)) {
            buffers.push_back(QVSCircularHistoryBuffer::initWithCapacity(kSlots, 60.0));
            controller->addHistoryBuffer(buffers.back(), d.color, d.key);
        }
        // All buffers are filled in step, one clock advance per slot, so they share their times.
        // For c = 0 and i = 0 the value is 4.0 + 0.3 * sin(0) = 4.0.
        for (quint64 i = 0; i < kSlots; ++i) {
            clock->advance(60.0);
            for (std::size_t c = 0; c < buffers.size(); ++c)
                buffers[c]->addPresentValue(4.0 + 0.1 * double(c) + 0.3 * std::sin(double(i) / 90.0 + double(c)));
        }
        controller->setHistoryUnit(QStringLiteral("V"));
        controller->setValuePrecision(3);
        // 172800 seconds equals kSlots * 60, so the whole span of the buffers is shown.
        controller->setSelectedTimeInterval(172800);
        controller->historyWindow()->resize(560, 320);
        // The layout is activated so the graph view already has its final size when the benchmarks
        // size their images from it.
        controller->historyWindow()->layout()->activate();
        controller->graphView()->setMarkedBufferFraction(0.5);
    }
    // The controller goes first, while the fake clock and defaults are still installed.
    ~Scene()
    {
        controller.reset();
        platform::Clock::setShared(nullptr);
        platform::Defaults::setShared(nullptr);
    }
    int curves() const { return int(controller->historyBuffers().size()); }

    platform::FakeClock *clock = nullptr;
    std::unique_ptr<HistoryWindowController> controller;
};

void BM_PaintHistoryGraph(benchmark::State &state)
{
    Scene scene;
    HistoryGraphView *graph = scene.controller->graphView();
    QImage image(graph->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared each time, so every render starts from the same white image.
        image.fill(Qt::white);
        graph->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["curves"] = scene.curves();
    state.counters["slots"] = double(kSlots);
}
BENCHMARK(BM_PaintHistoryGraph)->Unit(benchmark::kMillisecond);

void BM_LayoutHistoryGraph(benchmark::State &state)
{
    Scene scene;
    for (auto _ : state) {
        // currentLayout computes geometry only, so this measures the layout cost without painting.
        HistoryGraphGeometry::GraphLayout layout = scene.controller->graphView()->currentLayout();
        benchmark::DoNotOptimize(layout);
    }
    state.counters["curves"] = scene.curves();
}
BENCHMARK(BM_LayoutHistoryGraph)->Unit(benchmark::kMillisecond);

void BM_PaintHistoryWindow(benchmark::State &state)
{
    Scene scene;
    QWidget *window = scene.controller->historyWindow();
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        window->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["curves"] = scene.curves();
}
BENCHMARK(BM_PaintHistoryWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}

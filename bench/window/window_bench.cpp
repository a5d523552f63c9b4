// The forecast window on a private X server (Xvfb with trayer), in this process:
// - BM_TimerShowToPainted: from TimerShow firing (its handler) until the window has been
//   mapped and its first paint flushed to the X server; the window is hidden between runs.
// - BM_ShowDaily: reading a cached daily document and copying it, pictures included, into
//   the nine columns.
// The very first showing, which also creates the native window, is printed on its own.
#include "window_kit/app_state.h"
#include "window_kit/fonts.h"
#include "app/main_form.h"
#include "app/windows.h"
#include "base/clock.h"
#include "base/value_escaping.h"
#include "forecast_window/forecast_window.h"
#include "tests/support/test_program.h"
#include "tests/support/x_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// Notes when the window's backing store is flushed, which follows its paint.
class PaintWatch : public QObject
{
public:
    bool flushed = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            flushed = true;
        return false;
    }
};

PaintWatch* watch = nullptr;

double ShowOnce(TfmHint* hint)
{
    hint->hide();
    QApplication::processEvents();
    watch->flushed = false;
    QElapsedTimer clock;
    clock.start();
    hint->TimerShowTimer();
    // The event that painted returns from processEvents only once its handling is done.
    while (!watch->flushed && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

void BM_TimerShowToPainted(benchmark::State& state)
{
    TfmHint* hint = Windows().fmHint;
    for (auto _ : state)
        state.SetIterationTime(ShowOnce(hint));
}
BENCHMARK(BM_TimerShowToPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShowDaily(benchmark::State& state)
{
    TfmHint* hint = Windows().fmHint;
    TCityInfo* city = hint->SelectedCity();
    std::ifstream in(NIMBREL_FIXTURES_DIR "/xoap_daily_metric.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string document = text.str();
    for (auto _ : state)
        hint->ShowDaily(*city, document);
}
BENCHMARK(BM_ShowDaily)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    XSession session;
    if (!session.Ok()) {
        std::fprintf(stderr, "Xvfb with trayer did not start\n");
        return 1;
    }
    session.UseForThisProcess();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();

    // A program folder with the built pictures and a city whose forecast is cached.
    const QString folder = XSession::MakeProgramFolder(session.TempDir(), NIMBREL_PROGRAM_DIR);
    std::ifstream in(NIMBREL_FIXTURES_DIR "/xoap_daily_metric.xml", std::ios::binary);
    std::stringstream document;
    document << in.rdbuf();
    const std::string ini =
        "[Settings]\r\nFirstRun=0\r\nLastCity=0\r\n\r\n[CityInfos]\r\nCount=1\r\n"
        "\r\n[CityInfo0]\r\nCity=Moscow\r\nBoundary=Russia\r\nLink=RSXX0063\r\n"
        "Site=W\r\nXML=" +
        EscapeValue(document.str()) + "\r\n";
    QFile f(folder + QStringLiteral("data.ini"));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(ini.data(), qint64(ini.size()));
    f.close();
    test::TestProgram program;
    program.StartIn(folder);
    PaintWatch paints;
    watch = &paints;
    Windows().fmHint->installEventFilter(&paints);

    std::printf("first showing (creates the native window): %.2f ms\n",
                ShowOnce(Windows().fmHint) * 1000);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    program.Stop();
    ReleaseSharedState();
    return 0;
}

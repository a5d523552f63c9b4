// nimbrel-weather-service: the local weather service that Nimbrel, its tests and its run
// command talk to. See usage() for the flags.

#include "civil_time.h"
#include "fault_switches.h"
#include "gazetteer.h"
#include "live_source.h"
#include "request_log.h"
#include "sample_documents.h"
#include "upstream.h"
#include "service_server.h"
#include "warnings_source.h"
#include "weather_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <getopt.h>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

using namespace nimbrel::service;

namespace {

void usage(std::FILE* out)
{
    std::fputs("usage: nimbrel-weather-service [options]\n"
               "  --host ADDRESS     address to listen on (default 127.0.0.1)\n"
               "  --port N           port (default 8765; 0 takes a free port)\n"
               "  --socket PATH      listen on a Unix-domain socket at PATH (mode 0600) instead\n"
               "  --port-file FILE   write the port bound into FILE once listening\n"
               "  --print-port       print the port bound (or the socket's path) as one line on\n"
               "                     stdout once listening\n"
               "  --idle-exit SECONDS  end once no request came for this long (0: never, the\n"
               "                     default); a socket's name goes first\n"
               "  --exit-with-parent end when the process that started this one ends\n"
               "  --log FILE         append one JSON line per request to FILE\n"
               "  --faults FILE      fault switches to start with (JSON)\n"
               "  --date YYYY-MM-DD  report this date, with the real time of day\n"
               "  --now \"YYYY-MM-DD hh:mm[:ss]\"  stop the clock at this moment\n"
               "  --threads N        worker threads (default 64)\n"
               "  --write-samples DIR  write one document of each kind into DIR and exit\n"
               "  --source demo|live generated weather (default) or real weather from the\n"
               "                     public sources below\n"
               "  --forecast-url URL, --geocoding-url URL, --met-url URL  their base addresses\n"
               "  --nws-url URL, --meteoalarm-url URL, --metalerts-url URL  the warning\n"
               "                     sources' base addresses\n"
               "  --cache-dir DIR    where live mode keeps its places (default\n"
               "                     $XDG_CACHE_HOME/nimbrel or ~/.cache/nimbrel)\n"
               "  --test-controls    serve the control addresses below and keep the last\n"
               "                     requests for /__control/log; for tests only: whoever\n"
               "                     reaches the service can then read and steer it\n"
               "Control addresses: /__control/health, /__control/faults (GET, POST JSON),\n"
               "/__control/faults/set?kind=K&..., /__control/faults/clear[?kind=K],\n"
               "/__control/log (GET; DELETE or /__control/log/clear empties it),\n"
               "/__control/clock[?now=...|date=...|real=1].\n",
               out);
}

[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "nimbrel-weather-service: " << message << "\n";
    std::exit(2);
}

int writeSamples(const std::string& dir)
{
    for (const SampleDocument& sample : sampleDocuments()) {
        ServiceClock clock;
        clock.fixMoment(*parseLocalTime(sample.moment));
        const ServiceReply reply =
            WeatherService(Gazetteer::builtIn(), clock).answer(sample.target);
        std::ofstream file(dir + "/" + sample.fileName, std::ios::binary);
        file << reply.body;
        if (!file)
            fail("cannot write " + dir + "/" + sample.fileName);
    }
    return 0;
}

// A program that starts the service as its helper wants it gone with itself, also when it is
// killed. The parent may have ended before the request took effect: then it is adopted.
void exitWithParent(pid_t parentAtStart)
{
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        fail("cannot ask to end with the parent process");
    if (getppid() != parentAtStart)
        std::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    const pid_t parentAtStart = getppid();
    std::string host = "127.0.0.1";
    int port = 8765;
    int threads = 64;
    bool printPort = false;
    bool testControls = false;
    double idleExitSeconds = 0;
    std::string socketPath;
    std::string portFile, logPath, faultsPath, date, now, samplesDir;
    std::string source = "demo";
    LiveOptions live = defaultLiveOptions();
    live.upstream.proxy = takeProxyFromEnvironment();
    WarningsOptions warningOptions;
    enum Option {
        Host = 256,
        Port,
        PortFile,
        PrintPort,
        ExitWithParent,
        Log,
        Faults,
        Date,
        Now,
        WriteSamples,
        Source,
        ForecastUrl,
        GeocodingUrl,
        MetUrl,
        CacheDir,
        Threads,
        Socket,
        IdleExit,
        TestControls,
        NwsUrl,
        MeteoalarmUrl,
        MetalertsUrl,
    };
    static const option options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"host", required_argument, nullptr, Host},
        {"port", required_argument, nullptr, Port},
        {"port-file", required_argument, nullptr, PortFile},
        {"print-port", no_argument, nullptr, PrintPort},
        {"exit-with-parent", no_argument, nullptr, ExitWithParent},
        {"log", required_argument, nullptr, Log},
        {"faults", required_argument, nullptr, Faults},
        {"date", required_argument, nullptr, Date},
        {"now", required_argument, nullptr, Now},
        {"write-samples", required_argument, nullptr, WriteSamples},
        {"source", required_argument, nullptr, Source},
        {"forecast-url", required_argument, nullptr, ForecastUrl},
        {"geocoding-url", required_argument, nullptr, GeocodingUrl},
        {"met-url", required_argument, nullptr, MetUrl},
        {"cache-dir", required_argument, nullptr, CacheDir},
        {"threads", required_argument, nullptr, Threads},
        {"socket", required_argument, nullptr, Socket},
        {"idle-exit", required_argument, nullptr, IdleExit},
        {"test-controls", no_argument, nullptr, TestControls},
        {"nws-url", required_argument, nullptr, NwsUrl},
        {"meteoalarm-url", required_argument, nullptr, MeteoalarmUrl},
        {"metalerts-url", required_argument, nullptr, MetalertsUrl},
        {nullptr, 0, nullptr, 0},
    };
    // Errors are reported here, in the service's own words; a leading ':' tells a missing
    // value apart from an unknown option.
    opterr = 0;
    for (int opt; (opt = getopt_long(argc, argv, ":h", options, nullptr)) != -1;) {
        switch (opt) {
        case 'h':
            usage(stdout);
            return 0;
        case Host:
            host = optarg;
            break;
        case Port:
            port = std::atoi(optarg);
            break;
        case PortFile:
            portFile = optarg;
            break;
        case PrintPort:
            printPort = true;
            break;
        case ExitWithParent:
            exitWithParent(parentAtStart);
            break;
        case Log:
            logPath = optarg;
            break;
        case Faults:
            faultsPath = optarg;
            break;
        case Date:
            date = optarg;
            break;
        case Now:
            now = optarg;
            break;
        case WriteSamples:
            samplesDir = optarg;
            break;
        case Source:
            source = optarg;
            if (source != "demo" && source != "live")
                fail("--source wants demo or live");
            break;
        case ForecastUrl:
            live.forecastUrl = optarg;
            break;
        case GeocodingUrl:
            live.geocodingUrl = optarg;
            break;
        case MetUrl:
            live.metUrl = optarg;
            break;
        case CacheDir:
            live.cacheDir = optarg;
            break;
        case Threads:
            threads = std::max(1, std::atoi(optarg));
            break;
        case Socket:
            socketPath = optarg;
            break;
        case IdleExit:
            idleExitSeconds = std::max(0.0, std::atof(optarg));
            break;
        case TestControls:
            testControls = true;
            break;
        case NwsUrl:
            warningOptions.nwsUrl = optarg;
            break;
        case MeteoalarmUrl:
            warningOptions.meteoalarmUrl = optarg;
            break;
        case MetalertsUrl:
            warningOptions.metalertsUrl = optarg;
            break;
        case ':':
            fail(std::string(argv[optind - 1]) + " needs a value");
        default:
            usage(stderr);
            fail("unknown option " + (optopt != 0 ? std::string("-") + char(optopt)
                                                   : std::string(argv[optind - 1])));
        }
    }
    if (optind < argc) {
        usage(stderr);
        fail("unknown option " + std::string(argv[optind]));
    }

    if (!samplesDir.empty())
        return writeSamples(samplesDir);

    ServiceClock clock;
    if (!date.empty()) {
        const auto t = parseLocalTime(date);
        if (!t || date.size() != 10)
            fail("--date wants YYYY-MM-DD");
        clock.fixDate(t->year, t->month, t->day);
    }
    if (!now.empty()) {
        const auto t = parseLocalTime(now);
        if (!t)
            fail("--now wants \"YYYY-MM-DD hh:mm[:ss]\"");
        clock.fixMoment(*t);
    }

    FaultSwitches faults;
    if (!faultsPath.empty()) {
        std::ifstream file(faultsPath);
        if (!file)
            fail("cannot read " + faultsPath);
        try {
            faults.load(nlohmann::json::parse(file));
        } catch (const std::exception& e) {
            fail(faultsPath + ": " + e.what());
        }
    }

    const Gazetteer& gazetteer = Gazetteer::builtIn();
    WeatherService service(gazetteer, clock);
    std::unique_ptr<LiveSource> liveSource;
    std::unique_ptr<WarningsSource> warningsSource;
    if (source == "live") {
        // --now, --date and the clock control pin the live documents' moment too.
        live.now = [&clock] { return clock.instant(); };
        // A service that ends when quiet finds its sources' answers again when started anew.
        if (!live.cacheDir.empty()) {
            live.upstream.answerCacheDir = live.cacheDir + "/answers";
            live.upstream.answerLifetime = live.forecastLifetime;
        }
        liveSource = std::make_unique<LiveSource>(gazetteer, live);
        service.useLiveSource(liveSource.get());
        // The forecast sources' addresses serve rain soon too.
        warningOptions.forecastUrl = live.forecastUrl;
        warningOptions.metUrl = live.metUrl;
        warningOptions.upstream = live.upstream;
        // Warnings and rain soon keep their own, shorter promises: always asked anew.
        warningOptions.upstream.answerCacheDir.clear();
        warningsSource = std::make_unique<WarningsSource>(
            [places = liveSource.get()](const std::string& link) { return places->placeOf(link); },
            warningOptions);
        service.useWarningsSource(warningsSource.get());
    }
    RequestLog log(logPath, testControls);

    // Signals go to one thread that stops the server; the workers never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    ServiceServer server(service, faults, log, clock, threads, testControls);
    int bound = 0;
    if (!socketPath.empty()) {
        std::string error;
        if (!server.bindUnix(socketPath, error))
            fail(error);
    } else if ((bound = server.bind(host, port)) <= 0) {
        fail("cannot listen on " + host + ":" + std::to_string(port));
    }
    if (!portFile.empty() && socketPath.empty()) {
        const std::string temp = portFile + ".tmp";
        std::ofstream(temp) << bound << "\n";
        std::rename(temp.c_str(), portFile.c_str());
    }
    // The port line is the first line on stdout, so a starting program reads just that.
    if (printPort && socketPath.empty())
        std::printf("%d\n", bound);
    else if (printPort)
        std::printf("%s\n", socketPath.c_str());
    const std::string where = socketPath.empty()
                                  ? "http://" + host + ":" + std::to_string(bound) + "/"
                                  : "the socket " + socketPath;
    std::printf("nimbrel-weather-service: %zu cities, listening on %s (%s)\n",
                gazetteer.cities().size(), where.c_str(), clock.describe().c_str());
    std::fflush(stdout);

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        server.stop();
    });
    stopper.detach();
    std::thread idle;
    if (idleExitSeconds > 0)
        idle = std::thread([&] {
            server.stopWhenQuiet(std::chrono::milliseconds(std::lround(idleExitSeconds * 1000)));
        });
    const bool served = server.run();
    server.stop(); // ends the idle watch when a signal stopped the server
    if (idle.joinable())
        idle.join();
    return served ? 0 : 1;
}

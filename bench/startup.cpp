// ardelo-bench-startup [--prefix=NAME] [--bare=BARE] [--max-rounds=MAX] PROGRAM RUNS LABEL=FOLDER...
// starts PROGRAM in each FOLDER (which holds its banco.db) on the X display
// of $DISPLAY and measures, from outside as a user meets it, the time from
// the start until its main window titled "Ardelo" is mapped, the CPU time
// the process (all its threads) used until then, the peak resident memory
// (VmHWM) and the shared objects mapped at that moment; the process is
// stopped the moment its window is mapped, so that all of them are read at
// the same point. With --bare, the bare window BARE
// (ardelo-bench-bare-window) is started the same way in the same folders:
// the floor the program is held to. The starts are interleaved, every
// program in every folder once per round, in the opposite order each round,
// so that the figures compared meet the same machine; one warm-up round is
// not counted. Each program gets nothing but the display (DISPLAY,
// XAUTHORITY, XDG_RUNTIME_DIR): no arguments, no other environment.
//
// RUNS rounds at least. With --bare, the figure held to its budget is the
// median of the rounds' own ratios, the program's start over the bare
// window's started just before or after it in the same folder: on a loaded
// machine the wall time also counts the waits for a CPU, and two starts
// side by side meet the same load, where the medians of each side's starts
// meet loads minutes apart. Rounds go on (up to MAX, 4 x RUNS unless given)
// until that median is known within 1 % in every folder: its 95 %
// confidence interval (distribution-free, from the order of the ratios)
// lies within 1 % of it on either side.
//
// Prints Google Benchmark JSON with the medians (and the rounds counted),
// NAME before each name:
//   Startup/{program,bare}/LABEL (ms, wall clock),
//   StartupCpu/{program,bare}/LABEL (ms of CPU time),
//   StartupRatio/LABEL and StartupCpuRatio/LABEL (with --bare: the median
//   of the rounds' ratios, program to bare window),
//   PeakMemory/{program,bare}/LABEL (MB), SharedObjects/{program,bare}/LABEL (count);
// and on standard error the rounds taken, the ratios and the shared objects
// the program maps beyond the bare window's.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string windowTitle(Display* display, Window window)
{
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &items, &remaining, &data)
            == Success
        && data) {
        std::string title(reinterpret_cast<char*>(data), items);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::string title(name);
        XFree(name);
        return title;
    }
    return {};
}

long peakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The shared objects mapped into the process (libraries and plugins).
std::set<std::string> sharedObjects(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> objects;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        const std::size_t so = path.find(".so");
        if (so != std::string::npos && (so + 3 == path.size() || path[so + 3] == '.'))
            objects.insert(path);
    }
    return objects;
}

// The CPU time the process has used so far, all its threads together; -1
// when it cannot be read.
double cpuMilliseconds(pid_t pid)
{
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return -1;
    return used.tv_sec * 1e3 + used.tv_nsec / 1e6;
}

struct Run {
    double milliseconds;
    double cpuMilliseconds;
    long peakKb;
    std::set<std::string> objects;
};

// Waits for the next X event; false on timeout or when the program ended
// (a start-up failure maps no main window).
bool waitForEvent(Display* display, Clock::time_point deadline, pid_t pid)
{
    while (!XPending(display)) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero() || waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        const auto micro = std::min<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(left).count(), 50000);
        timeval timeout{static_cast<time_t>(micro / 1000000), static_cast<suseconds_t>(micro % 1000000)};
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &timeout);
    }
    return true;
}

std::optional<Run> startOnce(Display* display, const char* program, const char* folder)
{
    // Only what reaching the X server takes.
    std::vector<std::string> environment{std::string("DISPLAY=") + std::getenv("DISPLAY")};
    for (const char* name : {"XAUTHORITY", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder) != 0)
            _exit(127);
        char* const argv[] = {const_cast<char*>(program), nullptr};
        execve(program, argv, envp.data());
        _exit(127);
    }
    std::optional<Run> run;
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    while (!run && waitForEvent(display, deadline, pid)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify)
            continue;
        if (windowTitle(display, event.xmap.window) != "Ardelo")
            continue;
        const Clock::time_point mapped = Clock::now();
        // Held where it is: what it does after the window is mapped counts
        // in none of the figures.
        kill(pid, SIGSTOP);
        run = Run{std::chrono::duration<double, std::milli>(mapped - start).count(), cpuMilliseconds(pid),
                  peakResidentKb(pid), sharedObjects(pid)};
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XSync(display, True);   // drop the events of this run's windows
    return run;
}

template <class T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of `values` and the 95 % confidence interval about it, from
// the order statistics alone (no shape of the distribution assumed).
struct MedianEstimate {
    double median = 0;
    double low = 0;
    double high = 0;
    bool within(double share) const { return low >= median * (1 - share) && high <= median * (1 + share); }
};

MedianEstimate estimateMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const double n = double(values.size());
    const double half = 0.98 * std::sqrt(n);   // 1.96 standard errors of the rank
    const auto at = [&](double rank) {
        return values[std::size_t(std::clamp(rank, 0.0, n - 1))];
    };
    return {values[values.size() / 2], at(std::floor(n / 2 - half)), at(std::ceil(n / 2 + half))};
}

} // namespace

struct Job {
    std::string side;    // "program" or "bare"
    std::string label;
    std::string program;
    std::string folder;
    std::vector<double> times;
    std::vector<double> cpuTimes;
    std::vector<long> peaks;
    std::vector<double> objectCounts;
    std::set<std::string> objects;
};

int main(int argc, char** argv)
{
    std::string prefix;
    std::string bare;
    int maxRounds = 0;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--prefix=", 0) == 0)
            prefix = arg.substr(9);
        else if (arg.rfind("--bare=", 0) == 0)
            bare = arg.substr(7);
        else if (arg.rfind("--max-rounds=", 0) == 0)
            maxRounds = std::atoi(arg.c_str() + 13);
        else
            positional.push_back(arg);
    }
    if (positional.size() < 3) {
        std::fprintf(stderr, "usage: %s [--prefix=NAME] [--bare=BARE] [--max-rounds=MAX] PROGRAM RUNS LABEL=FOLDER...\n",
                     argv[0]);
        return 2;
    }
    // The programs are started from inside the folders: resolve them first.
    const auto resolve = [](const std::string& path) -> std::optional<std::string> {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved))
            return std::nullopt;
        return std::string(resolved);
    };
    const int runs = std::max(1, std::atoi(positional[1].c_str()));
    maxRounds = std::max(runs, maxRounds > 0 ? maxRounds : 4 * runs);
    std::vector<Job> jobs;
    for (std::size_t i = 2; i < positional.size(); ++i) {
        const std::size_t equals = positional[i].find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "%s: not LABEL=FOLDER\n", positional[i].c_str());
            return 2;
        }
        for (const auto& [side, program] : {std::pair<std::string, std::string>{"program", positional[0]}, {"bare", bare}}) {
            if (program.empty())
                continue;
            const std::optional<std::string> resolved = resolve(program);
            if (!resolved) {
                std::fprintf(stderr, "no program at %s\n", program.c_str());
                return 2;
            }
            jobs.push_back(Job{side, positional[i].substr(0, equals), *resolved, positional[i].substr(equals + 1), {}, {}, {}, {}, {}});
        }
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    // The program's and the bare window's jobs in the same folder.
    std::vector<std::pair<const Job*, const Job*>> pairs;
    for (const Job& job : jobs)
        for (const Job& other : jobs)
            if (job.side == "program" && other.side == "bare" && other.label == job.label)
                pairs.emplace_back(&job, &other);
    // Each round's ratio of the program's start to the bare window's.
    const auto roundRatios = [](const std::vector<double>& program, const std::vector<double>& floor) {
        std::vector<double> each;
        for (std::size_t r = 0; r < program.size() && r < floor.size(); ++r)
            each.push_back(program[r] / floor[r]);
        return each;
    };
    const auto wallRatio = [&](const std::pair<const Job*, const Job*>& pair) {
        return estimateMedian(roundRatios(pair.first->times, pair.second->times));
    };
    const auto cpuRatio = [&](const std::pair<const Job*, const Job*>& pair) {
        return estimateMedian(roundRatios(pair.first->cpuTimes, pair.second->cpuTimes));
    };
    const auto settled = [&] {
        for (const auto& pair : pairs)
            if (!wallRatio(pair).within(0.01))
                return false;
        return true;
    };

    int counted = 0;
    for (int round = 0; round <= maxRounds; ++round) {
        if (counted >= runs && settled())
            break;
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            Job& job = jobs[round % 2 == 0 ? k : jobs.size() - 1 - k];
            const std::optional<Run> run = startOnce(display, job.program.c_str(), job.folder.c_str());
            if (!run) {
                std::fprintf(stderr, "%s did not map a window titled \"Ardelo\" in %s\n", job.program.c_str(), job.folder.c_str());
                return 1;
            }
            if (round == 0)
                continue;   // warm-up
            job.times.push_back(run->milliseconds);
            job.cpuTimes.push_back(run->cpuMilliseconds);
            job.peaks.push_back(run->peakKb);
            job.objectCounts.push_back(double(run->objects.size()));
            job.objects = run->objects;
        }
        if (round > 0)
            ++counted;
    }
    XCloseDisplay(display);

    std::fprintf(stderr, "%d rounds%s", counted, pairs.empty() ? "\n" : settled() ? ", ratios settled:" : ", ratios not settled:");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Job& program = *pairs[i].first;
        const Job& floor = *pairs[i].second;
        const MedianEstimate wall = wallRatio(pairs[i]);
        const MedianEstimate cpu = cpuRatio(pairs[i]);
        std::fprintf(stderr, " %s wall x%.3f (x%.3f-x%.3f; medians x%.3f), CPU x%.3f (x%.3f-x%.3f)%s", program.label.c_str(),
                     wall.median, wall.low, wall.high, median(program.times) / median(floor.times), cpu.median, cpu.low,
                     cpu.high, i + 1 < pairs.size() ? ";" : "\n");
    }

    // What the program maps beyond the bare window, in the same folder.
    for (const Job& job : jobs) {
        if (job.side != "program")
            continue;
        for (const Job& other : jobs) {
            if (other.side != "bare" || other.label != job.label)
                continue;
            std::ostringstream extra;
            for (const std::string& object : job.objects)
                if (!other.objects.count(object))
                    extra << " " << object.substr(object.rfind('/') + 1);
            std::ostringstream missing;
            for (const std::string& object : other.objects)
                if (!job.objects.count(object))
                    missing << " " << object.substr(object.rfind('/') + 1);
            std::fprintf(stderr, "%s: shared objects beyond the bare window's:%s; only the bare window's:%s\n",
                         job.label.c_str(), extra.str().empty() ? " none" : extra.str().c_str(),
                         missing.str().empty() ? " none" : missing.str().c_str());
        }
    }

    std::printf("{\n  \"benchmarks\": [\n");
    bool first = true;
    const auto entry = [&](const std::string& name, double value, const char* unit, const std::vector<double>* all) {
        std::printf("%s    {\"name\": \"%s\", \"run_type\": \"aggregate\", \"aggregate_name\": \"median\", "
                    "\"repetitions\": %d, \"real_time\": %.3f, ",
                    first ? "" : ",\n", name.c_str(), counted, value);
        if (all)
            std::printf("\"min\": %.3f, \"max\": %.3f, ", *std::min_element(all->begin(), all->end()),
                        *std::max_element(all->begin(), all->end()));
        std::printf("\"time_unit\": \"%s\"}", unit);
        first = false;
    };
    for (const Job& job : jobs) {
        entry(prefix + "Startup/" + job.side + "/" + job.label, median(job.times), "ms", &job.times);
        entry(prefix + "StartupCpu/" + job.side + "/" + job.label, median(job.cpuTimes), "ms", &job.cpuTimes);
        entry(prefix + "PeakMemory/" + job.side + "/" + job.label, median(job.peaks) / 1024.0, "MB", nullptr);
        entry(prefix + "SharedObjects/" + job.side + "/" + job.label, median(job.objectCounts), "count", nullptr);
    }
    for (const auto& pair : pairs) {
        entry(prefix + "StartupRatio/" + pair.first->label, wallRatio(pair).median, "ratio", nullptr);
        entry(prefix + "StartupCpuRatio/" + pair.first->label, cpuRatio(pair).median, "ratio", nullptr);
    }
    std::printf("\n  ]\n}\n");
    return 0;
}

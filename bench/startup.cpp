// ardelo-bench-startup PROGRAM FOLDER RUNS LABEL: starts PROGRAM in FOLDER
// (which holds its banco.db) RUNS times on the X display of $DISPLAY and
// measures, from outside as a user meets it, the time from the start until
// its main window titled "Ardelo" is mapped, and the peak resident memory
// (VmHWM) at that moment. One warm-up run is not counted. The program gets
// nothing but the display (DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR): no
// arguments, no other environment.
// Prints Google Benchmark JSON with the medians:
//   Startup/program/LABEL (ms), PeakMemory/program/LABEL (MB).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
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

struct Run {
    double milliseconds;
    long peakKb;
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
        run = Run{std::chrono::duration<double, std::milli>(mapped - start).count(), peakResidentKb(pid)};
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PROGRAM FOLDER RUNS LABEL\n", argv[0]);
        return 2;
    }
    // The program is started from inside FOLDER: resolve it first.
    char resolved[PATH_MAX];
    if (!realpath(argv[1], resolved)) {
        std::fprintf(stderr, "no program at %s\n", argv[1]);
        return 2;
    }
    const char* program = resolved;
    const char* folder = argv[2];
    const int runs = std::max(1, std::atoi(argv[3]));
    const char* label = argv[4];

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    std::vector<double> times;
    std::vector<long> peaks;
    for (int i = 0; i <= runs; ++i) {
        const std::optional<Run> run = startOnce(display, program, folder);
        if (!run) {
            std::fprintf(stderr, "%s did not map a window titled \"Ardelo\" in %s\n", program, folder);
            return 1;
        }
        if (i == 0)
            continue;   // warm-up
        times.push_back(run->milliseconds);
        peaks.push_back(run->peakKb);
    }
    XCloseDisplay(display);

    std::printf("{\n  \"benchmarks\": [\n");
    std::printf("    {\"name\": \"Startup/program/%s\", \"run_type\": \"aggregate\", \"aggregate_name\": \"median\", "
                "\"repetitions\": %d, \"real_time\": %.3f, \"min\": %.3f, \"max\": %.3f, \"time_unit\": \"ms\"},\n",
                label, runs, median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    std::printf("    {\"name\": \"PeakMemory/program/%s\", \"run_type\": \"aggregate\", \"aggregate_name\": \"median\", "
                "\"repetitions\": %d, \"real_time\": %.2f, \"time_unit\": \"MB\"}\n",
                label, runs, median(peaks) / 1024.0);
    std::printf("  ]\n}\n");
    return 0;
}

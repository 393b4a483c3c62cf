/*
 * Shows file panels and opens web addresses by running helper programs as child processes and
 * posting how they ended. Panels are queued by runFileDialog and shown one after another by a
 * single thread in runDialogs; openURL starts its program at once and leaves the child to a
 * watching thread. Both kinds of thread come from startWatch, and the mutex guards the queue, the
 * thread list and dialogRunning. To shut down, the destructor sets stopping, makes stopPipe
 * readable to wake the polling threads, joins them and only then closes the pipe.
 */
#include "Platform/Desktop/DesktopRunner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

extern char** environ;

namespace dax::platform {

namespace {

// True when name is an executable file in one of PATH's folders (an empty
// entry is the working folder), as posix_spawnp will look for it.
bool isOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        // A PATH of "/bin::/opt" yields "/bin", an empty entry tried as "./name", and "/opt".
        const size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info;
        // Folders usually carry the execute bit too, so the check for a regular file is needed
        // besides access.
        if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// Starts args[0], looked up on PATH, with args as its argument vector: its
// input from /dev/null, its output into a new pipe whose reading end goes to
// *output (or to /dev/null when output is null), its errors to /dev/null,
// every other descriptor of ours closed, the signal mask cleared and broken
// pipes fatal again. Returns the child's id, or -1 with errno set.
pid_t spawnChild(const std::vector<std::string>& args, int* output)
{
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps the pipe out of children started by other threads meanwhile; a stray
    // copy of the writing end would hold back the end of file the reader waits for.
    if (output && pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added. The pipe has to be duplicated
    // onto descriptor 1 before everything from 3 up is closed, and the duplicate does not inherit
    // close-on-exec.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, fatal;
    sigemptyset(&none);
    sigemptyset(&fatal);
    // An ignored signal stays ignored across exec, so a host that ignores SIGPIPE would otherwise
    // pass that on to the child.
    sigaddset(&fatal, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &fatal);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // These pointers borrow from args, which outlives the spawn call.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    // The call returns its error number instead of setting errno, hence the assignment on failure
    // below.
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Our copy of the writing end must go, or reading would never reach end of file after the
    // child exits.
    if (output)
        close(pipeFds[1]);
    if (rc != 0) {
        if (output)
            close(pipeFds[0]);
        // Set last, since close may overwrite errno.
        errno = rc;
        return -1;
    }
    if (output)
        *output = pipeFds[0];
    return pid;
}

// A descriptor that becomes readable when the child ends, or -1 where the
// kernel has none (called directly: the C library's wrapper is recent).
int openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void reapAfterKill(pid_t pid)
{
    // The kill alone would leave a zombie; the wait collects it and is retried when a signal
    // interrupts it.
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Where a panel opens: the folder, and the name when one is given. A text
// that starts with "-" could read as an option to the program.
std::string startPath(const FileDialogSpec& spec, bool withName)
{
    // Folder "/home/a" with name "b.wav" gives "/home/a/b.wav"; without a name it gives
    // "/home/a/", the slash marking it as a folder to open in.
    std::string start = spec.folder;
    if (withName && !spec.fileName.empty())
        start = start.empty() ? spec.fileName : (start.back() == '/' ? start : start + "/") + spec.fileName;
    else if (!start.empty() && start.back() != '/')
        start += "/";
    // A folder "-x" becomes "./-x/".
    if (!start.empty() && start[0] == '-')
        start = "./" + start;
    return start;
}

std::string patternList(const FileDialogSpec& spec)
{
    std::string patterns;
    // Types "wav" and "aif" give "*.wav *.aif"; no types give an empty text, and the caller then
    // passes no filter.
    for (const std::string& type : spec.fileTypes)
        patterns += (patterns.empty() ? "*." : " *.") + type;
    return patterns;
}

} // namespace

DesktopRunner::DesktopRunner()
{
    // After a failure both ends are -1, which poll skips, so children can still be waited for.
    if (pipe2(stopPipe, O_CLOEXEC) != 0)
        stopPipe[0] = stopPipe[1] = -1;
}

DesktopRunner::~DesktopRunner()
{
    {
        // Set before the wake-up below, so that a woken thread already sees it; clearing the queue
        // keeps further panels from opening.
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        dialogs.clear();
    }
    if (stopPipe[1] >= 0) {
        // Nobody reads this byte, so the pipe stays readable and one write wakes every thread that
        // polls it, now or later.
        const char stop = 's';
        while (write(stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
    }
    std::list<Watch> running;
    {
        // The threads are joined without the lock, because each takes it to mark itself finished
        // and would deadlock otherwise. Swapping a std::list keeps its elements in place, so the
        // references the threads hold stay valid.
        std::lock_guard<std::mutex> guard(lock);
        running.swap(watches);
    }
    for (Watch& w : running)
        if (w.thread.joinable())
            w.thread.join();
    for (int fd : stopPipe)
        if (fd >= 0)
            close(fd);
}

bool DesktopRunner::takeEvent(bool wait, DesktopEvent& out)
{
    // Without an event source this returns false at once, even when asked to wait.
    DesktopEventSource* source = desktopEventSource();
    return source && source->takeEvent(wait, out);
}

void DesktopRunner::sendEvent(const DesktopEvent& event)
{
    if (event.dispatch)
        event.dispatch(event.context, event.arg);
}

void DesktopRunner::requestQuit() {}

std::string DesktopRunner::dialogProgram()
{
    // zenity is preferred when both are installed. The name returned also decides which argument
    // syntax dialogArguments builds.
    if (isOnPath("zenity"))
        return "zenity";
    if (isOnPath("kdialog"))
        return "kdialog";
    return {};
}

std::string DesktopRunner::fileDialogProblem()
{
    if (!dialogProgram().empty())
        return {};
    return "neither zenity nor kdialog was found on PATH";
}

std::vector<std::string> DesktopRunner::dialogArguments(const std::string& program, const FileDialogSpec& spec)
{
    const bool isFolder = spec.mode == FileDialogMode::kFolder;
    const bool isSave = spec.mode == FileDialogMode::kSave;
    // Multiple choice counts only when opening files; for saving and for folders the flag is
    // ignored.
    const bool isMultiple = spec.mode == FileDialogMode::kOpen && spec.multiple;
    const std::string start = startPath(spec, !isFolder);
    const std::string patterns = isFolder ? std::string() : patternList(spec);
    std::vector<std::string> args{program};
    if (program == "kdialog") {
        if (!spec.title.empty()) {
            args.push_back("--title");
            args.push_back(spec.title);
        }
        args.push_back(isFolder ? "--getexistingdirectory" : isSave ? "--getsavefilename" : "--getopenfilename");
        // kdialog takes the start path and the filter by position, so a start must be given even
        // when none is set.
        args.push_back(start.empty() ? "." : start);
        if (!patterns.empty())
            args.push_back(patterns);
        if (isMultiple) {
            args.push_back("--multiple");
            // Makes kdialog print one path per line, as parseDialogOutput expects.
            args.push_back("--separate-output");
        }
        return args;
    }
    args.push_back("--file-selection");
    if (!spec.title.empty())
        args.push_back("--title=" + spec.title);
    if (isSave) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (isFolder)
        args.push_back("--directory");
    if (isMultiple) {
        args.push_back("--multiple");
        // zenity separates paths with "|" by default; a newline gives both programs the same
        // output form.
        args.push_back("--separator=\n");
    }
    if (!start.empty())
        args.push_back("--filename=" + start);
    if (!patterns.empty())
        args.push_back("--file-filter=" + patterns);
    return args;
}

std::vector<std::string> DesktopRunner::parseDialogOutput(const std::string& output)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        // Empty lines are skipped and a last line without a newline still counts: "/a\n\n/b" gives
        // "/a" and "/b".
        if (end > start)
            paths.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

void DesktopRunner::runFileDialog(uint32_t id, const FileDialogSpec& spec, FileDialogDone done, void* context)
{
    std::lock_guard<std::mutex> guard(lock);
    // A panel asked for during shutdown is dropped without a result being posted.
    if (stopping)
        return;
    dialogs.push_back(PendingDialog{id, spec, done, context});
    if (dialogRunning)
        return;
    // While this is set, the running thread picks up later panels, so panels never show side by
    // side.
    dialogRunning = true;
    // startWatch expects the lock to be held. The new thread waits for it in runDialogs until this
    // method returns.
    if (startWatch([this] { runDialogs(); }))
        return;
    // No thread to show it: the panels asked for end as not shown.
    dialogRunning = false;
    for (PendingDialog& d : dialogs) {
        FileDialogResult result;
        result.problem = "no thread could be started for the panel";
        postFileDialogResult(d.done, d.context, d.id, std::move(result));
    }
    dialogs.clear();
}

void DesktopRunner::runDialogs()
{
    for (;;) {
        PendingDialog next;
        {
            std::lock_guard<std::mutex> guard(lock);
            // The queue is found empty and dialogRunning cleared under one hold of the lock. A
            // panel queued at that moment is thus either taken by this thread or starts a new one;
            // it cannot be left behind.
            if (dialogs.empty() || stopping) {
                dialogRunning = false;
                changed.notify_all();
                return;
            }
            next = std::move(dialogs.front());
            dialogs.pop_front();
        }
        // Shown without the lock, so more panels can be queued while the user decides.
        FileDialogResult result = showDialog(next.spec);
        if (!stopping)
            postFileDialogResult(next.done, next.context, next.id, std::move(result));
    }
}

FileDialogResult DesktopRunner::showDialog(const FileDialogSpec& spec)
{
    FileDialogResult result;
    const std::string program = dialogProgram();
    if (program.empty()) {
        result.problem = fileDialogProblem();
        return result;
    }
    int output = -1;
    const pid_t pid = spawnChild(dialogArguments(program, spec), &output);
    if (pid < 0) {
        result.problem = "could not start " + program;
        return result;
    }
    std::string text;
    bool stopped = false;
    char buffer[4096];
    // Waits on the program's output and the stop pipe together, so an open panel does not hold up
    // the destructor.
    pollfd fds[2] = {{output, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents) {
            stopped = true;
            break;
        }
        // Also reached when the program closes its output: poll then reports a hang-up and read
        // returns 0, which ends the loop.
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(output);
    int status = 0;
    // The wait has no time limit, so any outcome but kEnded means the runner is stopping, and the
    // panel is killed instead of being left on screen.
    if (stopped || waitForChild(pid, status, std::chrono::milliseconds(-1)) != ChildWait::kEnded) {
        reapAfterKill(pid);
        return result;
    }
    // Exit status 0 with a path is a choice; anything else is a cancel.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        result.paths = parseDialogOutput(text);
    return result;
}

std::string DesktopRunner::addressStartProblem(int error)
{
    if (error == ENOENT)
        return "no program to open web pages was found (xdg-open is missing)";
    return std::string("xdg-open could not be started (") + std::strerror(error) + ")";
}

std::string DesktopRunner::addressProgramProblem(int status)
{
    // A status of -1 means that someone else reaped the child; with nothing known against it, it
    // counts as success.
    if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return {};
    if (WIFSIGNALED(status))
        return "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
    // 3 is xdg-open's "a required tool could not be found".
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return "xdg-open found no program to open web pages";
    // Only a normal exit gets this far, since waitpid is called without asking for stopped
    // children.
    return "xdg-open could not open it (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

void DesktopRunner::openURL(uint32_t id, const std::string& url, URLOpenDone done, void* context)
{
    // The address is passed as one argument with no shell between, so it needs no quoting.
    const pid_t pid = spawnChild({"xdg-open", url}, nullptr);
    if (pid < 0) {
        postURLOpenResult(done, context, id, URLOpenResult{addressStartProblem(errno)});
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    const std::chrono::milliseconds grace = addressProgramGrace;
    // The values are captured by copy, because the thread outlives this call.
    if (startWatch([=, this] { watchAddressProgram(pid, grace, id, done, context); }))
        return;
    // Without a thread the program still opens the page; it is only not
    // reaped before the process ends, and its end is not known.
    postURLOpenResult(done, context, id, URLOpenResult{});
}

void DesktopRunner::watchAddressProgram(pid_t pid, std::chrono::milliseconds grace, uint32_t id, URLOpenDone done,
                                        void* context)
{
    // When the runner stops first, the program goes on (it may be the browser
    // itself) and is no longer watched.
    int status;
    // A program that ends within the grace time is judged by its status. One still running then is
    // reported as having worked, since it may be the browser itself.
    const ChildWait first = waitForChild(pid, status, grace);
    if (first == ChildWait::kStopped)
        return;
    URLOpenResult result;
    if (first == ChildWait::kEnded)
        result.problem = addressProgramProblem(status);
    if (!stopping)
        postURLOpenResult(done, context, id, std::move(result));
    // Its result is already posted; this second wait only reaps the child when it ends, so it does
    // not stay a zombie.
    if (first == ChildWait::kRunning)
        waitForChild(pid, status, std::chrono::milliseconds(-1));
}

DesktopRunner::ChildWait DesktopRunner::waitForChild(pid_t pid, int& status, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    status = -1;
    const bool limited = limit.count() >= 0;
    // Without a limit the deadline is never used, as left returns -1 before reading it.
    const Clock::time_point deadline = Clock::now() + (limited ? limit : std::chrono::milliseconds(0));
    // The milliseconds poll may wait: -1 without a limit.
    auto left = [&]() -> int {
        if (!limited)
            return -1;
        // Rounded up: with 0.4 ms to go, poll waits 1 ms, whereas rounding down would give 0 and
        // report the time as over too early.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return ms > 0 ? int(ms) : 0;
    };
    auto reap = [&] {
        pid_t r;
        // Called once the process descriptor is readable, so the child has ended and this returns
        // without a real wait.
        while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // Reaped by someone else (a host that reaps every child): it ended
        // with a status we cannot know.
        if (r != pid)
            status = -1;
        return ChildWait::kEnded;
    };
    const int pidfd = openProcessDescriptor(pid);
    if (pidfd >= 0) {
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        int ready;
        // left is worked out anew after each interruption, so signals do not stretch the limit.
        while ((ready = poll(fds, 2, left())) < 0 && errno == EINTR) {
        }
        close(pidfd);
        if (ready >= 0) {
            // The child is checked first: if it ended just as the runner stops, it is still reaped
            // and its status kept.
            if (fds[0].revents)
                return reap();
            return ready == 0 ? ChildWait::kRunning : ChildWait::kStopped;
        }
    }
    // Kernels without process descriptors (or a failed poll): look every
    // 50 ms.
    for (;;) {
        // Returns 0 while the child still runs, which falls through to the pause below.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return ChildWait::kEnded;
        if (r < 0 && errno != EINTR) {
            status = -1;
            return ChildWait::kEnded;
        }
        const int wait = left();
        if (wait == 0)
            return ChildWait::kRunning;
        pollfd stop = {stopPipe[0], POLLIN, 0};
        // Pausing in poll on the stop pipe lets a stop cut the pause short. A limit of 120 ms is
        // spent as about 50, 50 and 20 ms.
        if (poll(&stop, 1, wait < 0 ? 50 : std::min(wait, 50)) > 0)
            return ChildWait::kStopped;
    }
}

bool DesktopRunner::startWatch(std::function<void()> body)
{
    // The caller must hold the lock, as the list of watches is changed here.
    joinFinishedWatches();
    // Elements of a std::list do not move, so the thread may keep its reference to w while others
    // are added or erased.
    Watch& w = watches.emplace_back();
    try {
        w.thread = std::thread([this, &w, body = std::move(body)] {
            body();
            // Taken only after body returns. Marking itself finished is the thread's last use of
            // w, which may be erased once the lock is free.
            std::lock_guard<std::mutex> guard(lock);
            w.finished = true;
            changed.notify_all();
        });
    } catch (const std::system_error&) {
        // The thread never started, so its entry is still the last one and can be dropped.
        watches.pop_back();
        return false;
    }
    return true;
}

void DesktopRunner::joinFinishedWatches()
{
    // Needs the lock held, because finished is written under it.
    for (auto it = watches.begin(); it != watches.end();) {
        if (!it->finished) {
            ++it;
            continue;
        }
        // A finished thread only returns: joining it under the lock is safe.
        if (it->thread.joinable())
            it->thread.join();
        it = watches.erase(it);
    }
}

void DesktopRunner::waitIdle()
{
    std::unique_lock<std::mutex> guard(lock);
    // The wait releases the lock while it sleeps, which the threads need in order to finish and
    // notify. A watched address program counts as busy until it ends, even after its result was
    // posted.
    changed.wait(guard, [this] {
        if (dialogRunning || !dialogs.empty())
            return false;
        for (const Watch& w : watches)
            if (!w.finished)
                return false;
        return true;
    });
    joinFinishedWatches();
}

} // namespace dax::platform

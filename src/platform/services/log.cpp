/*
 * Sends each log line to a size-limited file, to standard error and to registered sinks, in that
 * order and under one mutex. The mutex is taken again by nested calls, such as openFile calling
 * closeFile, so it has to be recursive. LogCapture is a sink that collects lines in memory for
 * later queries. Apart from these, the crash handler writes a backtrace through its own descriptor
 * and takes no lock, since a fatal signal may arrive while a thread holds the mutex; in a browser
 * build it does nothing.
 */
#include "platform/services/log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#ifndef __EMSCRIPTEN__
#include <execinfo.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nn::platform {

namespace {

// Loops over short writes and EINTR; gives up silently on other errors because there is nowhere
// left to report them.
void writeAll(int fd, const char* data, size_t size) {
    // After a short write the rest is sent: with 60 of 100 bytes taken, data moves on by 60 and
    // size drops to 40. It uses nothing but write(), so the crash handler can call it as well.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void writeAll(int fd, std::string_view text) {
    writeAll(fd, text.data(), text.size());
}

} // namespace

// Keeps one log entry on one line, whatever the text holds. Bytes from 0x80 up pass unchanged, so
// UTF-8 survives.
std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // char may be signed, and a UTF-8 byte would then be negative and fall below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            // The two halves of the byte become hex digits: 0x1b gives 1 and 11, written as \x1b.
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        }
    }
    return out;
}

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    // Reached only by a value that matches no case.
    return "info";
}

std::string formatUtcTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(millis / 1000);
    auto fraction = static_cast<int>(millis % 1000);
    // Division rounds toward zero, so times before the epoch need a borrow: -1 ms gives 0 seconds
    // and -1, which becomes second -1 and fraction 999.
    if (fraction < 0) {
        fraction += 1000;
        --seconds;
    }
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
    return text;
}

Log::Log() = default;

Log::~Log() {
    closeFile();
}

// Returns the id that removeSink needs. Ids count upward and are not handed out again after a
// removal.
int Log::addSink(Sink sink) {
    std::lock_guard lock(mutex_);
    const int id = nextSinkId_++;
    sinks_.push_back(std::make_shared<SinkEntry>(SinkEntry{id, std::move(sink)}));
    return id;
}

// The mark takes effect at once, even for a line being dispatched, since write() tests it before
// each call. An unknown id does nothing.
void Log::removeSink(int id) {
    std::lock_guard lock(mutex_);
    for (auto& entry : sinks_) {
        if (entry->id == id) {
            entry->removed = true;
        }
    }
    // While sinks are being called, indices must stay put; the dispatch loop sweeps afterwards.
    if (dispatchDepth_ == 0) {
        std::erase_if(sinks_, [](const auto& entry) { return entry->removed; });
    }
}

void Log::info(std::string_view line) {
    write(LogLevel::Info, line);
}
void Log::warning(std::string_view line) {
    write(LogLevel::Warning, line);
}
void Log::error(std::string_view line) {
    write(LogLevel::Error, line);
}

// File and standard error come before the sinks, so the line is already recorded if a sink fails.
// Sinks run with the mutex held: a slow one holds up other threads that log.
void Log::write(LogLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    writeFileLine(level, line);
    writeStderrLine(level, line);

    // Above 1 when a sink itself logs and enters write() again; only the outermost call may sweep,
    // as the outer loops still use their indices.
    ++dispatchDepth_;
    // Fixed before the loop, so a sink added during the dispatch first sees the next line.
    const size_t count = sinks_.size();
    for (size_t i = 0; i < count; ++i) {
        // A copy of the pointer, because a sink may add another and make the vector reallocate
        // while this entry is running.
        const std::shared_ptr<SinkEntry> entry = sinks_[i];
        if (!entry->removed && entry->sink) {
            entry->sink(level, line);
        }
    }
    if (--dispatchDepth_ == 0) {
        std::erase_if(sinks_, [](const auto& entry) { return entry->removed; });
    }
}

// Expects the mutex to be held. The file receives every level, whatever the verbose setting, which
// affects standard error only.
void Log::writeFileLine(LogLevel level, std::string_view line) {
    if (fileFd_ < 0) {
        return;
    }
    std::string text = formatUtcTimestamp(std::chrono::system_clock::now());
    text += ' ';
    text += logLevelName(level);
    text += ": ";
    text += escapeControls(line);
    text += '\n';
    // With a limit of 1000 and 980 bytes written, a 20-byte line still fits and a 30-byte one
    // starts a new file. The second condition lets a line longer than the limit go whole into an
    // empty file instead of rotating again.
    if (fileBytes_ + text.size() > fileLimit_ && fileBytes_ > 0) {
        // Full: it moves aside and a new one starts, so a fault repeated for ever cannot fill the disk.
        const int full = fileFd_;
        fileFd_ = -1;
        ::close(full);
        rotate();
        fileFd_ = ::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        fileBytes_ = 0;
        if (fileFd_ < 0) return;
    }
    writeAll(fileFd_, text);
    fileBytes_ += text.size();
}

// The older copy moves first, or the current log would overwrite it; what was in ".2" is replaced.
// A missing file is no failure, as on a first run. On false, errno still tells openFile why.
bool Log::rotate() {
    std::filesystem::path previous = filePath_, older = filePath_;
    previous += ".1";
    older += ".2";
    if (std::rename(previous.c_str(), older.c_str()) != 0 && errno != ENOENT) return false;
    return std::rename(filePath_.c_str(), previous.c_str()) == 0 || errno == ENOENT;
}

// Takes effect when the next line is written; nothing is rotated here.
void Log::setFileLimit(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    fileLimit_ = bytes;
}

void Log::writeStderrLine(LogLevel level, std::string_view line) {
    if (!stderrEnabled_ || (level == LogLevel::Info && !verbose_)) {
        return;
    }
    std::string text(logLevelName(level));
    text += ": ";
    text += escapeControls(line);
    text += '\n';
    // One write per line so lines from several threads or processes do not interleave.
    writeAll(STDERR_FILENO, text);
}

// Starts a new log and keeps the previous run's as ".1". Problems go straight to standard error
// because no log file is open at this point.
bool Log::openFile(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    closeFile();

    // Ignored because a folder that could not be made shows up as a failed open below, which is
    // reported.
    std::error_code ignored;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ignored);
    }

    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    // Set before rotate(), which builds its names from it.
    filePath_ = file;
    if (rotate()) {
        flags |= O_TRUNC;
    } else {
        // Keep appending rather than truncate the only copy of the previous run's log.
        const std::string message =
            "warning: cannot keep previous log as " + file.string() + ".1: " + std::strerror(errno) + "\n";
        writeAll(STDERR_FILENO, message);
    }

    fileFd_ = ::open(file.c_str(), flags, 0644);
    if (fileFd_ < 0) {
        const std::string message =
            "error: cannot open log file " + file.string() + ": " + std::strerror(errno) + "\n";
        writeAll(STDERR_FILENO, message);
        return false;
    }
    struct stat st {};
    // When appending to a kept log, its present size counts toward the limit; after truncation
    // this is 0.
    fileBytes_ = ::fstat(fileFd_, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    return true;
}

void Log::closeFile() {
    std::lock_guard lock(mutex_);
    if (fileFd_ >= 0) {
        ::close(fileFd_);
        fileFd_ = -1;
    }
}

void Log::enableStderr(bool enabled) {
    std::lock_guard lock(mutex_);
    stderrEnabled_ = enabled;
}

void Log::setVerbose(bool verbose) {
    std::lock_guard lock(mutex_);
    verbose_ = verbose;
}

// The sink holds this object's address, so a capture must stay where it was built, and the log
// must outlive it. Lines are stored as passed, without the escaping used for file and standard
// error.
LogCapture::LogCapture(Log& log)
    : log_(log), sinkId_(log.addSink(
                     [this](LogLevel level, std::string_view line) { lines_.emplace_back(level, line); })) {}

// Once this returns the sink is not called again; removeSink waits on the mutex for a dispatch
// running on another thread.
LogCapture::~LogCapture() {
    log_.removeSink(sinkId_);
}

// Refers to the live list, which grows with later lines and empties on clear(); errors() and
// warnings() return copies.
const std::vector<std::pair<LogLevel, std::string>>& LogCapture::lines() const {
    return lines_;
}

std::vector<std::string> LogCapture::errors() const {
    std::vector<std::string> result;
    for (const auto& [level, line] : lines_) {
        if (level == LogLevel::Error) {
            result.push_back(line);
        }
    }
    return result;
}

std::vector<std::string> LogCapture::warnings() const {
    std::vector<std::string> result;
    for (const auto& [level, line] : lines_) {
        if (level == LogLevel::Warning) {
            result.push_back(line);
        }
    }
    return result;
}

// Compares the whole line, so a matching part is not enough.
bool LogCapture::hasError(std::string_view exact) const {
    return std::any_of(lines_.begin(), lines_.end(), [exact](const auto& entry) {
        return entry.first == LogLevel::Error && entry.second == exact;
    });
}

void LogCapture::clear() {
    lines_.clear();
}

#ifdef __EMSCRIPTEN__

// A browser has no signals to catch: a fault of the game stops it, and the page shows why.
bool installCrashHandler(const std::filesystem::path&) {
    return true;
}

void takeCrashStack() {}

#else

namespace {

// Global because a signal handler receives no context of its own; -1 while no crash log is open.
int crashFd = -1;
// Its own stack, so a stack overflow can still be reported.
alignas(16) char crashStack[64 * 1024];

// Returns literals only, so nothing is allocated inside the signal handler.
const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void writeCrashReport(int fd, int signal) {
    writeAll(fd, "fatal: crashed with ");
    writeAll(fd, signalName(signal));
    writeAll(fd, "; backtrace:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes straight to the descriptor. backtrace_symbols would allocate its result, which could
    // deadlock if the crash happened inside malloc.
    backtrace_symbols_fd(frames, count, fd);
}

// The file comes first, then standard error. The signal stays blocked while its handler runs, so
// the one raised at the end is delivered when this returns.
void onFatalSignal(int signal) {
    const int savedErrno = errno;
    if (crashFd >= 0) {
        writeCrashReport(crashFd, signal);
    }
    writeCrashReport(STDERR_FILENO, signal);
    errno = savedErrno;
    // SA_RESETHAND restored the default action, so this ends the process with the original signal.
    raise(signal);
}

} // namespace

// Affects the calling thread only. There is a single buffer, so no two threads may have it as
// their signal stack at once.
void takeCrashStack() {
    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof crashStack;
    sigaltstack(&stack, nullptr);
}

bool installCrashHandler(const std::filesystem::path& logFile) {
    // Opened before anything is replaced, so a failure leaves an earlier handler and its file
    // working. Appending keeps what the file already holds.
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        const std::string message =
            "error: cannot open crash log " + logFile.string() + ": " + std::strerror(errno) + "\n";
        writeAll(STDERR_FILENO, message);
        return false;
    }
    if (crashFd >= 0) {
        ::close(crashFd);
    }
    crashFd = fd;

    // backtrace() loads its unwinder on first use, which allocates; do that now, not in the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    // A signal stack is a thread's own: one set up on a helper thread would leave with it, and the
    // thread that stays would overflow with nowhere to report from.
    if (::gettid() == ::getpid()) takeCrashStack();

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    // SA_RESETHAND also means that the same fault inside the handler ends the process instead of
    // looping. SA_ONSTACK has an effect only on a thread that has set up a signal stack.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(signal, &action, nullptr);
    }
    return true;
}

#endif

} // namespace nn::platform

#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nn::platform {

enum class LogLevel { Info, Warning, Error };

// "info", "warning", "error".
std::string_view logLevelName(LogLevel level);

// ISO-8601 UTC with milliseconds, e.g. 2024-05-01T12:34:56.789Z.
std::string formatUtcTimestamp(std::chrono::system_clock::time_point when);

// Control characters as escapes (\n, \t, \x1b...), so that text from outside cannot start a line of its
// own or steer a terminal.
std::string escapeControls(std::string_view text);

// The engine log. Sinks receive each message exactly as written (no prefix), so tests and the
// in-game console can match the game's lines verbatim. Thread-safe; sinks run under the log's lock,
// may log again, and may add or remove sinks.
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view line)>;

    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    int addSink(Sink sink);
    void removeSink(int id);

    void info(std::string_view line);
    void warning(std::string_view line);
    void error(std::string_view line);
    void write(LogLevel level, std::string_view line);

    // The file and stderr get each line with its control characters escaped: one message, one line.
    // Moves an existing <file> to <file>.1 (the previous run's log; an older <file>.1 to <file>.2) and
    // starts a new one; so does a file that grows past the limit, so the log never takes more than three
    // times it. Every line is written with a single unbuffered write(), so nothing is lost when the process
    // dies. Returns false on failure and says so on stderr.
    bool openFile(const std::filesystem::path& file);
    void closeFile();
    static constexpr std::size_t kDefaultFileLimit = 4 << 20;
    void setFileLimit(std::size_t bytes);

    // Lines to stderr with an "error: "/"warning: "/"info: " prefix; info only when verbose.
    void enableStderr(bool enabled);
    void setVerbose(bool verbose);

private:
    struct SinkEntry {
        int id;
        Sink sink;
        bool removed = false;
    };

    void writeFileLine(LogLevel level, std::string_view line);
    void writeStderrLine(LogLevel level, std::string_view line);

    std::recursive_mutex mutex_;
    // Shared so a sink being called stays alive if a nested call adds sinks and the vector grows.
    std::vector<std::shared_ptr<SinkEntry>> sinks_;
    int nextSinkId_ = 1;
    int dispatchDepth_ = 0;
    bool rotate(); // <file>.1 to <file>.2, <file> to <file>.1; false when the file cannot be kept aside
    int fileFd_ = -1;
    std::filesystem::path filePath_;
    std::size_t fileBytes_ = 0;
    std::size_t fileLimit_ = kDefaultFileLimit;
    bool stderrEnabled_ = false;
    bool verbose_ = false;
};

// Captures everything written to a log while it lives; for tests (read it once the code under test
// is done, from the test's thread).
class LogCapture {
public:
    explicit LogCapture(Log& log);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::pair<LogLevel, std::string>>& lines() const;
    std::vector<std::string> errors() const;
    std::vector<std::string> warnings() const;
    bool hasError(std::string_view exact) const;
    void clear();

private:
    Log& log_;
    std::vector<std::pair<LogLevel, std::string>> lines_; // before sinkId_: the sink writes here
    int sinkId_;
};

// On SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT, appends a short report (signal and backtrace) to
// logFile and to stderr with async-signal-safe writes, then re-raises the signal with its default
// action. The file is opened now so the handler never has to. Returns false if it cannot be opened.
// Its own signal stack, so that a stack overflow is reported too, goes to the process's first thread
// only when that thread calls it: another thread would take the stack with it when it ends.
bool installCrashHandler(const std::filesystem::path& logFile);

// Gives the calling thread the crash handler's signal stack: for the thread that runs the frames when
// the handler was installed from another one. One thread at a time has it.
void takeCrashStack();

} // namespace nn::platform

/*
 * Brings files and JSON text from outside into the program within set limits, and writes files
 * back without harming what stands at the target. Reading goes from an open descriptor to checks
 * of kind and size, then to a loop that counts the bytes again. Parsing feeds the JSON library's
 * events to a builder that keeps a stack of open containers and a matching path, so depth and
 * repeated keys are judged while the document grows. That path has the same form as the one a
 * later step turns into words for a message. No state is shared between calls; failures come back
 * as text in the caller's error string.
 */
#include "platform/services/outside_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nn::platform {

namespace {

// An empty result means a regular file, and callers test for exactly that. stat and fstat never
// report a link, so only the lstat caller has to check for one before asking here.
std::string kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Owns the descriptor, so every return after the open closes it. Not copyable, since two owners
// would close the same number twice. Construct it only with a descriptor that opened successfully.
class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() { ::close(fd_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int fd_;
};

// Builds the document itself so that it can stop at a depth and say where the text went wrong.
class DepthLimitedBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit DepthLimitedBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    nlohmann::json root;
    // A count of characters read, not an index: the character at index 2 is reported as 3.
    std::size_t failedAt = 0;
    std::string failure;

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
    // Runs before the value arrives, so contains() sees only earlier members of the same object.
    // The duplicate is recorded before the move below empties k. Entries are appended as they are
    // met, so they are there even if the parse fails later.
    bool key(string_t& k) override {
        if (duplicates && !stack_.empty() && stack_.back()->is_object() && stack_.back()->contains(k))
            duplicates->push_back({tokens_, k});
        key_ = std::move(k);
        return true;
    }
    std::vector<JsonDuplicateKey>* duplicates = nullptr;
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        failedAt = position;
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." to the
        // part after the library's own prefixes: the caller says where.
        if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string::npos)
            what.erase(0, close + 2);
        // Only syntax errors carry this second prefix. Other errors, such as a number out of
        // range, lose just the bracketed part and keep the rest of their text.
        if (what.starts_with("parse error")) {
            if (auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
        }
        failure = what;
        return false;
    }

    void tooDeep(std::size_t position) {
        failedAt = position;
        failure = "nested deeper than " + std::to_string(maxDepth_) + " arrays and objects";
    }
    bool wentTooDeep() const { return deep_; }

private:
    // Stores a value in the innermost open container, or as the root, and returns its final
    // address. A repeated key finds its old slot and overwrites it, which is how the last value
    // wins.
    nlohmann::json* place(nlohmann::json&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        nlohmann::json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        nlohmann::json& slot = top[key_];
        slot = std::move(v);
        return &slot;
    }
    bool put(nlohmann::json&& v) {
        place(std::move(v));
        return true;
    }
    bool open(nlohmann::json&& container) {
        // Checked before anything is stored. With a limit of 2, "[[[" opens two arrays, and the
        // third bracket finds two on the stack and is refused. Returning false makes the parser
        // stop.
        if (static_cast<int>(stack_.size()) >= maxDepth_) {
            deep_ = true;
            return false;
        }
        if (!stack_.empty())
            tokens_.push_back(stack_.back()->is_array() ? std::to_string(stack_.back()->size()) : key_);
        // The size or key taken above must be read before place() adds the container: the array's
        // size is then the index the new element will get. The root adds no token, so tokens_
        // stays one shorter than stack_ while anything is open.
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        if (!tokens_.empty() && !stack_.empty()) tokens_.pop_back();
        return true;
    }

    int maxDepth_;
    // Open containers from the root inwards, pointing into root. The pointers stay valid because
    // only the innermost container gains elements, so no container that is still open gets moved.
    std::vector<nlohmann::json*> stack_;
    std::vector<std::string> tokens_; // where the innermost open container is
    // One key is enough for all levels: the value that follows uses it at once, and after a nested
    // container closes, the next member brings its own key.
    std::string key_;
    bool deep_ = false;
};

// Where the parser stopped, as people count (lines and columns from 1): at the last character it read,
// given how many it had read.
std::string lineAndColumn(std::string_view text, std::size_t read) {
    const std::size_t at = std::min(read, text.size());
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(std::max<std::size_t>(column, 1));
}

} // namespace

// A failed stat gives the same empty answer as a regular file, so an empty result does not prove
// that the path exists or can be read.
std::string nonRegularKind(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    return kindOf(st.st_mode);
}

bool readRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text,
                     std::string& error) {
    // Non-blocking, so that opening a FIFO with no writer returns at once instead of waiting.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = file.string() + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    FileCloser closer(fd);
    // Asks about the open descriptor, not the path, so kind and size belong to the very file being
    // read even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = file.string() + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    if (std::string kind = kindOf(st.st_mode); !kind.empty()) {
        error = file.string() + ": is " + kind + ", not a regular file";
        return false;
    }
    const std::string tooLarge = file.string() + ": is larger than " + std::to_string(maxBytes) + " bytes";
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = tooLarge;
        return false;
    }
    // Until here text keeps the caller's contents; a failure further down leaves it with the part
    // read so far.
    text.clear();
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = file.string() + ": cannot be read (" + std::strerror(errno) + ")";
            return false;
        }
        if (got == 0) break;
        // It may grow while being read.
        if (text.size() + static_cast<std::size_t>(got) > maxBytes) {
            error = tooLarge;
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::optional<nlohmann::json> parseJson(std::string_view text, int maxDepth, std::string& error,
                                        std::vector<JsonDuplicateKey>* duplicates) {
    DepthLimitedBuilder builder(maxDepth);
    builder.duplicates = duplicates;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text, &builder);
    } catch (const std::exception& e) {
        // The parser reports through parse_error(); this is only in case a library version throws.
        error = e.what();
        return std::nullopt;
    }
    if (ok) return std::move(builder.root);
    if (builder.wentTooDeep()) {
        // The parser stops without a position when the builder refuses; count the nesting to find it.
        int depth = 0;
        // Brackets inside strings do not nest, so strings are skipped, and escapes are followed so
        // that \" does not end one.
        bool inString = false, escaped = false;
        std::size_t at = 0;
        for (; at < text.size(); ++at) {
            char c = text[at];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                if (++depth > maxDepth) break;
            } else if (c == ']' || c == '}') {
                --depth;
            }
        }
        builder.tooDeep(at + 1);
    }
    error = lineAndColumn(text, builder.failedAt) + ": " + builder.failure;
    return std::nullopt;
}

bool replaceRegularFile(const std::filesystem::path& file, std::string_view text, std::string& error) {
    // True when the target may be replaced, which includes nothing being there. Uses lstat so that
    // a link is seen itself, not what it points to. Called before the temporary file is made and
    // again just before the rename, as the target may change while the text is written.
    auto existing = [&]() -> bool {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            error = file.string() + ": cannot be written (" + std::strerror(errno) + ")";
            return false;
        }
        std::string kind = S_ISLNK(st.st_mode) ? "a link" : kindOf(st.st_mode);
        if (kind.empty()) return true;
        error = file.string() + ": is " + kind + ", not a regular file; left as it is";
        return false;
    };
    if (!existing()) return false;

    std::filesystem::path temporary = file;
    // Same folder means same file system, which rename() needs to swap the file in one step. The
    // process id keeps two processes from sharing a name.
    temporary += ".tmp" + std::to_string(::getpid());
    // O_EXCL with O_NOFOLLOW: never write through whatever may already stand at the temporary name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error =
            file.string() + ": cannot be written (" + temporary.string() + ": " + std::strerror(errno) + ")";
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    // write() may take only part of the text, so done marks where to go on. Empty text skips the
    // loop and leaves an empty file.
    while (ok && done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) done += static_cast<std::size_t>(put);
    }
    const int writeErrno = errno;
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok) {
        error = file.string() + ": cannot be written (" + std::strerror(writeErrno) + ")";
    } else if (existing()) {
        // Success returns here, since the temporary name is gone after the rename. Every failure
        // since its creation falls through to the unlink below.
        if (::rename(temporary.c_str(), file.c_str()) == 0) return true;
        error = file.string() + ": cannot be written (" + std::strerror(errno) + ")";
    }
    ::unlink(temporary.c_str());
    return false;
}

// Follows the path through the document, sorting its steps into template, object, component and
// field. The path objects, 0, children, 1, components, 0, color becomes "object 'Canvas/Bar',
// component 'Image', field 'color'" when the names and class read so.
std::string describeJsonPlace(const nlohmann::json& doc, const std::vector<std::string>& at) {
    std::string tmpl, object, component, field;
    auto nameOf = [](const nlohmann::json& o, const char* key) {
        auto it = o.is_object() ? o.find(key) : o.end();
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string("?");
    };
    auto child = [](const nlohmann::json& v, const std::string& token) -> const nlohmann::json* {
        if (v.is_object()) {
            auto it = v.find(token);
            return it == v.end() ? nullptr : &*it;
        }
        std::size_t index = 0;
        // Array tokens are expected to be decimal digits, as the builder writes them. At most nine
        // of them keeps the index from overflowing.
        if (!v.is_array() || token.empty() || token.size() > 9) return nullptr;
        for (char c : token)
            index = index * 10 + static_cast<std::size_t>(c - '0');
        return index < v.size() ? &v[index] : nullptr;
    };
    const nlohmann::json* cur = &doc;
    // A template file is an object tree itself.
    if (doc.is_object() && !doc.contains("objects") && doc.contains("name")) object = nameOf(doc, "name");
    for (std::size_t i = 0; i < at.size(); ++i) {
        const std::string& t = at[i];
        const nlohmann::json* next = child(*cur, t);
        const nlohmann::json* item = next && i + 1 < at.size() ? child(*next, at[i + 1]) : nullptr;
        // A path that no longer matches, for instance because a later duplicate key replaced that
        // value, is described as far as it leads.
        if (!next) break;
        // Once a component or a field has begun, keys such as "children" are plain data and no
        // longer extend the object's name. Each named step uses up two tokens, the list and the
        // index, hence the extra ++i.
        if (field.empty() && component.empty() && item && next->is_array() &&
            (t == "objects" || t == "children")) {
            object += (object.empty() ? "" : "/") + nameOf(*item, "name");
            cur = item;
            ++i;
        } else if (field.empty() && component.empty() && item && next->is_array() && t == "components") {
            component = nameOf(*item, "class");
            cur = item;
            ++i;
        } else if (i == 0 && item && next->is_object() && t == "templates") {
            tmpl = at[i + 1];
            object = nameOf(*item, "name");
            cur = item;
            ++i;
        } else {
            // cur is still the container holding t, which decides between "[2]" and ".name"; it
            // moves on only afterwards. The tokens scenes and 2 give "scenes[2]".
            field += field.empty() ? t : cur->is_array() ? "[" + t + "]" : "." + t;
            cur = next;
        }
    }
    std::string out;
    auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    if (!tmpl.empty()) add("template '" + tmpl + "'");
    if (!object.empty()) add("object '" + object + "'");
    if (!component.empty()) add("component '" + component + "'");
    if (!field.empty()) add("field '" + field + "'");
    return out.empty() ? "the top level" : out;
}

std::string jsonText(const nlohmann::json& value) {
    constexpr std::size_t longest = 80;
    // Compact form on a single line. Bad UTF-8 is replaced because the library's default handler
    // would throw.
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > longest) text = text.substr(0, longest) + "...";
    return text;
}

} // namespace nn::platform

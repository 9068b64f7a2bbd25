/*
 * Turns the properties text of a model archive into catalog entries. parseProperties joins
 * continued lines, splits each at its first bare separator and then unescapes key and value,
 * giving a map of UTF-8 texts. readCatalog finds the entry numbers in that map and gathers the
 * keys of each number into one entry. An entry that cannot be used is left out with a line in
 * problems, so it does not cost the rest of the catalog.
 */
#include "platform/assets/furniture_catalog.h"

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "platform/services/number_text.h"

namespace nn::platform {
namespace {

// The callers pass single bytes, values of up to four hex digits or U+FFFD, so codes stay within
// 0xFFFF and three bytes are enough. 0xE9 takes the middle branch: 0xC0 | 3 and 0x80 | 0x29 give
// C3 A9.
void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One logical line, unescaped, as UTF-8.
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // A backslash with nothing after it stands for itself.
        if (c != '\\' || i + 1 == s.size()) {
            appendUtf8(out, c);
            continue;
        }
        char e = s[++i];
        switch (e) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'f':
            out += '\f';
            break;
        case 'u': {
            unsigned code = 0;
            int digits = 0;
            // With fewer than four hex digits the ones already taken are dropped, and U+FFFD
            // stands in for the whole escape.
            while (digits < 4 && i + 1 < s.size() && hexDigit(s[i + 1]) >= 0) {
                code = code * 16 + static_cast<unsigned>(hexDigit(s[++i]));
                ++digits;
            }
            appendUtf8(out, digits == 4 ? code : 0xFFFD);
            break;
        }
        default:
            appendUtf8(out, static_cast<unsigned char>(e));
        }
    }
    return out;
}

// Nothing for a missing key, an unreadable number, an infinity or a NaN, so readCatalog can turn
// all of these down with one test.
std::optional<float> number(const std::map<std::string, std::string>& p, const std::string& key) {
    auto it = p.find(key);
    if (it == p.end()) return std::nullopt;
    float v = 0;
    const std::string& s = it->second;
    if (!readFloat(s.data(), s.data() + s.size(), v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string text(const std::map<std::string, std::string>& p, const std::string& key) {
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

std::optional<glm::mat3> rotation(const std::string& s) {
    std::istringstream in(s);
    float m[9];
    for (float& v : m)
        if (!(in >> v) || !std::isfinite(v)) return std::nullopt;
    // Listed row by row; glm is column-major.
    glm::mat3 r;
    // The sixth number, m[5], is row 1, column 2 and lands in r[2][1]. Text after the ninth number
    // is not looked at.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[col][row] = m[row * 3 + col];
    return r;
}

} // namespace

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Through unsigned char, or bytes from 0x80 up would become huge codes where char is signed.
    for (char c : text)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::map<std::string, std::string> parseProperties(std::string_view latin1) {
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos < latin1.size()) {
        // Join continued lines: an odd number of trailing backslashes continues onto the next line,
        // whose leading blanks are dropped.
        std::string line;
        bool continued = true;
        bool first = true;
        while (continued && pos < latin1.size()) {
            std::size_t end = latin1.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) end = latin1.size();
            std::string_view piece = latin1.substr(pos, end - pos);
            pos = end;
            // CR, LF and CR LF each end one line.
            if (pos < latin1.size() && latin1[pos] == '\r') ++pos;
            if (pos < latin1.size() && latin1[pos] == '\n') ++pos;
            std::size_t lead = piece.find_first_not_of(" \t\f");
            piece = lead == std::string_view::npos ? std::string_view() : piece.substr(lead);
            // Tested at the start of a logical line alone: a continuation that begins with # is
            // part of the value.
            if (first && (piece.empty() || piece[0] == '#' || piece[0] == '!')) {
                continued = false;
                line.clear();
                break;
            }
            first = false;
            std::size_t slashes = 0;
            while (slashes < piece.size() && piece[piece.size() - 1 - slashes] == '\\')
                ++slashes;
            // Backslashes pair up into escaped ones: two at the end finish the line, while three
            // leave one over that continues it.
            continued = slashes % 2 == 1;
            line += continued ? piece.substr(0, piece.size() - 1) : piece;
        }
        if (line.empty()) continue;
        std::size_t sep = 0;
        while (sep < line.size()) {
            char c = line[sep];
            // An escaped separator belongs to the key, so the character after a backslash is
            // passed over unseen.
            if (c == '\\') {
                sep += 2;
                continue;
            }
            if (c == '=' || c == ':' || c == ' ' || c == '\t' || c == '\f') break;
            ++sep;
        }
        std::string key = unescape(std::string_view(line).substr(0, std::min(sep, line.size())));
        std::size_t v = sep;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t' || line[v] == '\f'))
            ++v;
        // At most one = or : is taken along with the blanks around it: "a = b" gives "b", while
        // "a==b" gives "=b". Blanks at the end of the value stay.
        if (v < line.size() && (line[v] == '=' || line[v] == ':')) ++v;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t' || line[v] == '\f'))
            ++v;
        // Unescaped after the split, so that an escaped separator could not cut the line. A key
        // given twice keeps its last value.
        out[key] = unescape(std::string_view(line).substr(std::min(v, line.size())));
    }
    return out;
}

std::vector<CatalogEntry> readCatalog(const std::map<std::string, std::string>& p,
                                      const std::filesystem::path& archive,
                                      std::vector<std::string>* problems) {
    // Entries are numbered from 1 but the numbers may have gaps: collect them from the id keys.
    std::set<int> numbers;
    for (const auto& [key, value] : p) {
        if (key.rfind("id#", 0) != 0) continue;
        int n = 0;
        // The whole rest of the key must be a number: id#12 counts, id#12a does not. The set then
        // orders by number, so 2 comes before 10, which the map's text order would reverse.
        auto r = std::from_chars(key.data() + 3, key.data() + key.size(), n);
        if (r.ec == std::errc() && r.ptr == key.data() + key.size()) numbers.insert(n);
    }
    std::vector<CatalogEntry> out;
    for (int n : numbers) {
        auto k = [n](const char* name) { return std::string(name) + "#" + std::to_string(n); };
        CatalogEntry e;
        e.id = text(p, k("id"));
        e.name = text(p, k("name"));
        e.category = text(p, k("category"));
        e.creator = text(p, k("creator"));
        e.model = text(p, k("model"));
        auto w = number(p, k("width")), h = number(p, k("height")), d = number(p, k("depth"));
        // Reads e.id when it is called, so the id has to be filled in before the first call.
        auto problem = [&](const std::string& why) {
            if (problems)
                problems->push_back(archive.filename().string() + " entry " + std::to_string(n) + " (" +
                                    e.id + "): " + why);
        };
        if (e.id.empty() || e.model.empty()) {
            problem("no id or model");
            continue;
        }
        // The importer scales the model to this size, so a side of zero would flatten it and a
        // negative one would mirror it.
        if (!w || !h || !d || *w <= 0 || *h <= 0 || *d <= 0) {
            problem("no positive width, depth and height");
            continue;
        }
        e.size = {*w, *h, *d};
        if (auto r = text(p, k("modelRotation")); !r.empty()) {
            e.rotation = rotation(r);
            // A missing rotation is no problem, and an unreadable one costs the entry its rotation
            // but not its place in the catalog.
            if (!e.rotation) problem("unreadable modelRotation, ignored");
        }
        e.doorOrWindow = text(p, k("doorOrWindow")) == "true";
        e.archive = archive;
        e.catalogName = text(p, "name");
        e.license = text(p, "license");
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace nn::platform

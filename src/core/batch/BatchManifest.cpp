/*
 * Reads batch manifests, from CSV, COCO JSON or a folder of YOLO label files, into a list of
 * pictures with the boxes to cut from each. A fault in the file as a whole throws EManifestError
 * naming a line. A fault in a single row or annotation is stored in that box's error text, so the
 * other boxes still go through. PlanBox later turns a box's parsed bounds into an integer
 * rectangle for a given picture size, padding and outside policy. SafeName and FileStem help build
 * output names, and ParseShard with TakeShard splits a manifest's pictures into interleaved
 * shares.
 */
#include "batch/BatchManifest.h"

#include "formats/FileIO.h"
#include "formats/PictureFormats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>

namespace quorvel {

namespace {

std::string Line(std::size_t line) {
    return "line " + std::to_string(line);
}

// The front loses spaces and tabs, the back also loses carriage returns, so a CRLF line ends
// clean.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Only ASCII letters change, so UTF-8 bytes pass through untouched.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// A finite decimal number, or nothing: NaN, infinities and overflow are no box.
std::optional<double> ParseNumber(std::string_view s) {
    s = Trim(s);
    // std::from_chars accepts no plus sign, so one is dropped first: "+12" gives 12, but "++12"
    // still fails.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used, so "12px" fails. from_chars does parse "nan" and "inf", and
    // isfinite turns these away, while "1e400" fails with a range error.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Fills the box's numbers from its four texts; false with `error` set when
// one is no number.
bool SetBounds(BatchBox& box, const char* const names[4]) {
    for (int i = 0; i < 4; ++i) {
        const auto v = ParseNumber(box.given[std::size_t(i)]);
        if (!v) {
            box.error = Line(box.line) + ": " + names[i] + " \"" + box.given[std::size_t(i)] +
                        "\" is not a finite number";
            return false;
        }
        box.bounds[std::size_t(i)] = *v;
    }
    return true;
}

// The order matches the indices of BatchBox::given and bounds.
constexpr const char* kPixelNames[4] = {"left", "top", "width", "height"};

// Groups boxes by picture, pictures in the order they are first named.
class PictureList {
public:
    // try_emplace inserts only a new name, and its index is the current size, so it points at the
    // picture appended next. A repeated name returns the same picture. The reference is into the
    // vector, so hold it only until the next call that may add a picture.
    BatchPicture& of(const std::string& input) {
        const auto [it, added] = index_.try_emplace(input, pictures_.size());
        if (added) pictures_.push_back({input, {}});
        return pictures_[it->second];
    }
    // Moves the pictures out without clearing index_.
    BatchManifest take() { return std::move(pictures_); }

private:
    BatchManifest pictures_;
    std::unordered_map<std::string, std::size_t> index_;
};

// ---- CSV ----

struct CsvRecord {
    std::vector<std::string> fields;
    // The line on which the record starts, even when a quoted field runs over several lines.
    std::size_t line = 0;
};

// RFC 4180 records: quoted fields may hold commas, quotes ("") and line
// breaks. Blank lines are skipped.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    }

    // Fields come back with their quotes removed and nothing trimmed. False means the text is used
    // up.
    bool next(CsvRecord& record) {
        for (;;) {
            if (pos_ >= text_.size()) return false;
            record.fields.clear();
            record.line = line_;
            std::string field;
            bool quoted = false, any = false;
            for (;;) {
                if (pos_ >= text_.size()) {
                    // The error names the line where the record began, not the end of the text.
                    if (quoted) throw EManifestError(Line(record.line) + ": a quote is not closed");
                    break;
                }
                const char c = text_[pos_++];
                if (quoted) {
                    if (c == '"') {
                        // Inside quotes, a doubled quote yields one quote. A single quote ends the
                        // quoting, and any characters after it join the same field: `"ab"c` gives
                        // `abc`.
                        if (pos_ < text_.size() && text_[pos_] == '"') {
                            field += '"';
                            ++pos_;
                        } else {
                            quoted = false;
                        }
                    } else {
                        // A quoted line break stays in the field, and it still advances the line
                        // count for later records.
                        if (c == '\n') ++line_;
                        field += c;
                    }
                } else if (c == '"') {
                    quoted = true;
                    any = true;
                } else if (c == ',') {
                    record.fields.push_back(std::move(field));
                    field.clear();
                    any = true;
                } else if (c == '\n') {
                    ++line_;
                    break;
                } else if (c != '\r') {
                    field += c;
                    any = true;
                }
            }
            // Only a line that is empty or holds just carriage returns is skipped. Spaces set
            // `any`, so a line of spaces becomes a record with one field.
            if (!any && Trim(field).empty() && record.fields.empty()) continue; // blank line
            // The last field is added here, so "a,b" gives two fields and "a," gives "a" and "".
            record.fields.push_back(std::move(field));
            return true;
        }
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0, line_ = 1;
};

// ---- JSON, pulled value by value with the depth bounded ----

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    }

    std::size_t line() const { return line_; }

    // The line is where the reader stands, after any whitespace that peek has skipped.
    [[noreturn]] void fail(const std::string& why) const {
        throw EManifestError(Line(line_) + ": " + why);
    }

    // Skips whitespace and fails at the end of the text, so callers always get a real character.
    char peek() {
        space();
        if (pos_ >= text_.size()) fail("the JSON ends early");
        return text_[pos_];
    }

    void expect(char c) {
        if (peek() != c) fail(std::string("'") + c + "' expected");
        ++pos_;
    }

    // After the top value, only whitespace may follow.
    void end() {
        space();
        if (pos_ != text_.size()) fail("more after the JSON value");
    }

    // Calls `member(key)` for each member; it must consume the value.
    template <class F> void object(int depth, F&& member) {
        // Depth is checked before the brace is read, and the top object is depth 0.
        enter(depth);
        expect('{');
        if (peek() == '}') {
            ++pos_;
            return;
        }
        for (;;) {
            if (peek() != '"') fail("a member name expected");
            const std::string key = string();
            expect(':');
            // The callback runs once for each member, duplicate keys included. A value it leaves
            // unread is met by the next peek and fails.
            member(key);
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            expect('}');
            return;
        }
    }

    template <class F> void array(int depth, F&& item) {
        enter(depth);
        expect('[');
        if (peek() == ']') {
            ++pos_;
            return;
        }
        for (;;) {
            // For a trailing comma, as in `[1,]`, item() runs at the ']' and fails there or in the
            // callback's own check.
            item();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            expect(']');
            return;
        }
    }

    // Bytes other than escapes are copied as they are, and raw control characters below 0x20 fail.
    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("a string is not closed");
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("a string is not closed");
            const char e = text_[pos_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
                    pos_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low >= 0xE000) fail("a broken surrogate pair");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                Utf8(out, cp);
                break;
            }
            default:
                fail("an unknown escape in a string");
            }
        }
    }

    // A number's text as written (checked against JSON's grammar).
    std::string number() {
        // Only the shape is checked here, and ParseNumber converts later. "-1.5e+3" passes, while
        // "1." and ".5" fail.
        space();
        const std::size_t start = pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        if (!digits()) fail("a number expected");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!digits()) fail("a digit expected after '.'");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) fail("a digit expected in an exponent");
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    // A scalar as text ("null", "true", a number, a string's contents), or
    // nothing for an array or object, which is skipped.
    std::optional<std::string> scalar(int depth) {
        // A string and a number with the same text give the same result, so id 7 and id "7" match
        // later. "null", "true" and "false" come back as those words.
        const char c = peek();
        if (c == '"') return string();
        if (c == '{' || c == '[') {
            skip(depth);
            return std::nullopt;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        // The words are matched as prefixes, so in "nullx" the "x" is left for the next read to
        // fail on.
        for (const char* word : {"null", "true", "false"}) {
            const std::string_view w(word);
            if (text_.substr(pos_, w.size()) == w) {
                pos_ += w.size();
                return std::string(w);
            }
        }
        fail("a JSON value expected");
    }

    void skip(int depth) {
        const char c = peek();
        // Each nested level adds one to the depth, so enter bounds the recursion as well as the
        // nesting.
        if (c == '{')
            object(depth, [&](const std::string&) { skip(depth + 1); });
        else if (c == '[')
            array(depth, [&] { skip(depth + 1); });
        else
            scalar(depth);
    }

private:
    void enter(int depth) const {
        // Depths 0 to MaxJsonDepth - 1 are allowed.
        if (depth >= MaxJsonDepth)
            fail("the JSON nests deeper than " + std::to_string(MaxJsonDepth) + " levels");
    }

    // Only space, tab, carriage return and line feed count as whitespace, and each line feed
    // advances line_.
    void space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n')
                ++line_;
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++pos_;
        }
    }

    // Exactly four hex digits in either case, so "00e9" gives 0xE9.
    unsigned hex4() {
        if (pos_ + 4 > text_.size()) fail("a short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
                v |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                v |= unsigned(h - 'A' + 10);
            else
                fail("a bad \\u escape");
        }
        return v;
    }

    // Standard UTF-8 encoding, so 0xE9 gives the bytes 0xC3 0xA9. A joined surrogate pair is at
    // most 0x10FFFF, so four bytes are enough.
    static void Utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0, line_ = 1;
};

// A member that is absent, or is an array or object, leaves its optional empty. bboxSeen marks a
// bbox of any kind, and bboxIsArray marks only an array one. bbox keeps at most five items, enough
// to tell that there are more than four.
struct CocoAnnotation {
    std::optional<std::string> id, image, category;
    std::vector<std::optional<std::string>> bbox;
    bool bboxSeen = false, bboxIsArray = false;
    std::size_t line = 0;
};

} // namespace

// The first record is the header. Names are matched trimmed and case-blind, the first column of
// each name wins, and unknown columns are ignored.
BatchManifest ParseCsvManifest(std::string_view text) {
    CsvReader reader(text);
    CsvRecord record;
    // Text that is empty, or holds nothing but skipped blank lines, has no header.
    if (!reader.next(record)) throw EManifestError("line 1: the CSV has no header");
    constexpr const char* kColumns[] = {"input", "left", "top", "width", "height", "output"};
    std::optional<std::size_t> column[6];
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const std::string name = Lower(Trim(record.fields[i]));
        for (int c = 0; c < 6; ++c)
            if (name == kColumns[c] && !column[c]) column[c] = i;
    }
    // Only the first five columns are required, and "output" is optional.
    for (int c = 0; c < 5; ++c)
        if (!column[c])
            throw EManifestError(Line(record.line) + ": the header has no \"" + kColumns[c] +
                                 "\" column (it needs input,left,top,width,height[,output])");

    PictureList pictures;
    std::unordered_map<std::string, std::size_t> counts;
    while (reader.next(record)) {
        auto field = [&](int c) -> std::optional<std::string> {
            // A row shorter than a column's position gets nullopt for that column instead of being
            // read out of range.
            if (!column[c] || *column[c] >= record.fields.size()) return std::nullopt;
            return record.fields[*column[c]];
        };
        BatchBox box;
        box.line = record.line;
        const auto input = field(0);
        for (int i = 0; i < 4; ++i)
            if (const auto v = field(i + 1)) box.given[std::size_t(i)] = *v;
        if (const auto v = field(5)) box.output = std::string(Trim(*v));
        // A missing or blank input still gets a picture, under the empty name, so the row's error
        // is kept.
        const std::string name = input ? std::string(Trim(*input)) : std::string();
        BatchPicture& picture = pictures.of(name);
        // Tags count rows per picture from 1, so the third row for a.png gets "3".
        box.tag = std::to_string(++counts[name]);
        // Complete means a nonblank input and all four bound columns present. An empty bound text
        // counts as present and then fails in SetBounds.
        bool complete = input && !name.empty();
        for (int c = 1; c < 5; ++c) complete = complete && field(c);
        if (!complete)
            box.error = Line(box.line) + ": the row has " + std::to_string(record.fields.size()) +
                        " fields, not an input and four bounds";
        else
            SetBounds(box, kPixelNames);
        picture.boxes.push_back(std::move(box));
    }
    return pictures.take();
}

// The JSON is read in one pass, with its members in any order. Listed images then become pictures
// in file order, even those without annotations, and each annotation is added to its image's
// picture afterwards.
BatchManifest ParseCocoManifest(std::string_view text, const std::string& imagesDir) {
    JsonReader json(text);
    struct Image {
        std::string file;
        std::size_t line;
    };
    std::vector<std::pair<std::string, Image>> images;
    std::unordered_map<std::string, std::string> categories;
    std::vector<CocoAnnotation> annotations;
    bool haveAnnotations = false;

    // Each array item must be an object, and its members are read one level deeper.
    auto records = [&](int depth, auto&& fieldOf) {
        json.array(depth, [&] {
            if (json.peek() != '{') json.fail("an object expected in the array");
            fieldOf(depth + 1);
        });
    };
    if (json.peek() != '{') json.fail("a COCO file is a JSON object");
    json.object(0, [&](const std::string& key) {
        // A known key whose value is not an array falls through to the skip below. A repeated
        // "images" key adds more images.
        if (key == "images" && json.peek() == '[') {
            records(1, [&](int depth) {
                std::optional<std::string> id, file;
                const std::size_t line = json.line();
                json.object(depth, [&](const std::string& k) {
                    if (k == "id")
                        id = json.scalar(depth + 1);
                    else if (k == "file_name")
                        file = json.scalar(depth + 1);
                    else
                        json.skip(depth + 1);
                });
                // An image without an id or file_name is dropped.
                if (id && file) images.push_back({*id, {*file, line}});
            });
        } else if (key == "categories" && json.peek() == '[') {
            records(1, [&](int depth) {
                std::optional<std::string> id, name;
                json.object(depth, [&](const std::string& k) {
                    if (k == "id")
                        id = json.scalar(depth + 1);
                    else if (k == "name")
                        name = json.scalar(depth + 1);
                    else
                        json.skip(depth + 1);
                });
                // For a repeated category id, emplace keeps the first name.
                if (id && name) categories.emplace(*id, *name);
            });
        } else if (key == "annotations" && json.peek() == '[') {
            // An empty annotations array still counts as present.
            haveAnnotations = true;
            records(1, [&](int depth) {
                CocoAnnotation a;
                a.line = json.line();
                json.object(depth, [&](const std::string& k) {
                    if (k == "id") {
                        a.id = json.scalar(depth + 1);
                    } else if (k == "image_id") {
                        a.image = json.scalar(depth + 1);
                    } else if (k == "category_id") {
                        a.category = json.scalar(depth + 1);
                    } else if (k == "bbox") {
                        a.bboxSeen = true;
                        // Clearing here lets a repeated bbox key start over.
                        a.bbox.clear();
                        if (json.peek() != '[') {
                            json.skip(depth + 1);
                            return;
                        }
                        a.bboxIsArray = true;
                        json.array(depth + 1, [&] {
                            // Items past the fifth are read and dropped, since a fifth is already
                            // enough to fail the four-item check.
                            if (a.bbox.size() >= 5)
                                json.skip(depth + 2);
                            else
                                a.bbox.push_back(json.scalar(depth + 2));
                        });
                    } else {
                        json.skip(depth + 1);
                    }
                });
                annotations.push_back(std::move(a));
            });
        } else {
            json.skip(1);
        }
    });
    json.end();
    if (!haveAnnotations)
        throw EManifestError("line 1: the COCO file has no \"annotations\" array");

    PictureList pictures;
    std::unordered_map<std::string, std::string> fileOf;
    for (const auto& [id, image] : images) {
        // For a repeated image id, the first file wins and only that file becomes a picture.
        if (fileOf.count(id)) continue;
        fileOf.emplace(id, image.file);
        // std::filesystem's operator/ returns an absolute file_name alone, discarding imagesDir.
        pictures.of((std::filesystem::path(imagesDir) / image.file).string());
    }
    for (auto& a : annotations) {
        BatchBox box;
        box.line = a.line;
        // The tag comes from the annotation id made safe for file names.
        box.tag = a.id ? SafeName(*a.id) : std::string();
        // An annotation with no known image goes under the empty input name.
        const auto file = a.image ? fileOf.find(*a.image) : fileOf.end();
        const std::string input = file != fileOf.end()
                                      ? (std::filesystem::path(imagesDir) / file->second).string()
                                      : std::string();
        for (std::size_t i = 0; i < 4 && i < a.bbox.size(); ++i)
            box.given[i] = a.bbox[i].value_or("");
        const auto category = a.category ? categories.find(*a.category) : categories.end();
        if (category != categories.end()) box.group = SafeName(category->second);
        const std::string at = Line(a.line) + ": the annotation";
        // The checks run in this order, and the first reason that applies becomes the error.
        if (!a.id)
            box.error = at + " has no id";
        else if (file == fileOf.end())
            box.error = at + " names an image the file does not list";
        else if (category == categories.end())
            box.error = at + " names a category the file does not list";
        else if (!a.bboxIsArray || a.bbox.size() != 4)
            box.error = at + "'s bbox is not [x, y, width, height]";
        else
            SetBounds(box, kPixelNames);
        pictures.of(input).boxes.push_back(std::move(box));
    }
    return pictures.take();
}

// Each nonblank line is one box of whitespace-separated "class centre-x centre-y width height", in
// coordinates normalised to the picture. Fields past the fifth are ignored, the class becomes the
// group, and the line number becomes the tag.
BatchPicture ParseYoloLabels(std::string_view text, const std::string& input) {
    BatchPicture picture{input, {}};
    constexpr const char* kNames[4] = {"centre x", "centre y", "width", "height"};
    std::size_t line = 0;
    while (!text.empty()) {
        ++line;
        // Without a line feed, find returns npos and min takes the rest of the text. The capped
        // remove_prefix also ends a last line that has no line feed.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view rest = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        std::vector<std::string_view> fields;
        for (;;) {
            rest = Trim(rest);
            if (rest.empty()) break;
            const std::size_t gap = std::min(rest.find_first_of(" \t"), rest.size());
            fields.push_back(rest.substr(0, gap));
            rest.remove_prefix(gap);
        }
        if (fields.empty()) continue;
        BatchBox box;
        box.line = line;
        box.tag = std::to_string(line);
        box.normalisedCentre = true;
        box.group = SafeName(fields[0]);
        for (std::size_t i = 0; i < 4 && i + 1 < fields.size(); ++i)
            box.given[i] = std::string(fields[i + 1]);
        // The bounds present are copied even on a short line, so the error sits beside what was
        // given.
        if (fields.size() < 5)
            box.error = Line(line) + ": not \"class centre-x centre-y width height\"";
        else
            SetBounds(box, kNames);
        picture.boxes.push_back(std::move(box));
    }
    return picture;
}

BatchManifest ReadYoloFolder(const std::string& labelsDir, const std::string& imagesDir) {
    namespace fs = std::filesystem;
    auto list = [](const std::string& dir) {
        std::vector<fs::path> files;
        std::error_code ec;
        // The error_code form of iteration lets a listing failure turn into an EManifestError
        // instead of a filesystem_error.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path());
        if (ec) throw EManifestError("line 1: cannot list the folder " + dir + ": " + ec.message());
        std::sort(files.begin(), files.end());
        return files;
    };
    std::map<std::string, std::string> pictureOf;
    for (const auto& f : list(imagesDir))
        if (FormatFromPath(f.string())) pictureOf.emplace(f.stem().string(), f.string());

    BatchManifest manifest;
    for (const auto& f : list(labelsDir)) {
        // The extension is compared case-blind, so ".TXT" counts, but the name classes.txt must
        // match exactly.
        if (Lower(f.extension().string()) != ".txt" || f.filename() == "classes.txt") continue;
        const auto picture = pictureOf.find(f.stem().string());
        const std::string input = picture != pictureOf.end() ? picture->second : std::string();
        std::string text;
        std::string unread;
        // A file that cannot be read does not stop the folder. Its reason is carried into the
        // boxes below.
        try {
            text = ReadManifestFile(f.string());
        } catch (const Exception& e) {
            unread = e.what();
        }
        BatchPicture labels = ParseYoloLabels(text, input);
        // Empty text parses to no boxes, so one empty box is added to carry the read error.
        if (!unread.empty()) labels.boxes.push_back({});
        const std::string file = f.filename().string();
        for (auto& box : labels.boxes)
            if (!unread.empty())
                box.error = file + ": " + unread;
            else if (input.empty())
                box.error = file + ": no picture named " + f.stem().string() + ".* in " + imagesDir;
            else if (!box.error.empty())
                box.error = file + " " + box.error;
        manifest.push_back(std::move(labels));
    }
    return manifest;
}

std::string ReadManifestFile(const std::string& path) {
    try {
        const MappedFile file(path);
        // The limit is in bytes, and the message shows it shifted by 20 bits, so a limit of 64 <<
        // 20 reads "64 MB".
        if (file.size() > MaxManifestBytes)
            throw EManifestError(path + " is larger than " +
                                 std::to_string(MaxManifestBytes >> 20) + " MB");
        std::string text(reinterpret_cast<const char*>(file.data()), file.size());
        // The check comes after the copy, so it covers the bytes just taken.
        file.requireUnchanged();
        return text;
    } catch (const EManifestError&) {
        // Manifest errors pass through as they are, and other library exceptions are rewrapped as
        // EManifestError.
        throw;
    } catch (const Exception& e) {
        throw EManifestError(e.what());
    }
}

BoxPlan PlanBox(const BatchBox& box, std::int32_t width, std::int32_t height,
                const BoxPadding& padding, OutsidePolicy outside) {
    BoxPlan plan;
    double left = box.bounds[0], top = box.bounds[1], w = box.bounds[2], h = box.bounds[3];
    // Normalised values are scaled by the picture size: width 640, centre 0.5 and width 0.25 give
    // w = 160 and left = 320 - 80 = 240.
    if (box.normalisedCentre) {
        w *= width;
        h *= height;
        left = left * width - w / 2;
        top = top * height - h / 2;
    }
    // Written negated, so NaN sizes fail as well as zero and negative ones.
    if (!(w > 0) || !(h > 0)) {
        plan.failure = "the box has no area";
        return plan;
    }
    // A percent padding is taken from the box's own size, so with w = 100 and amount 10 padX is
    // 10. Otherwise the amount is in pixels.
    const double padX = padding.percent ? w * padding.amount / 100 : padding.amount;
    const double padY = padding.percent ? h * padding.amount / 100 : padding.amount;
    // Rounding outward covers partial pixels: left 10.4 and w 20.2 give x0 = 10 and x1 = 31, so
    // Right becomes 30.
    const double x0 = std::floor(left - padX), y0 = std::floor(top - padY);
    const double x1 = std::ceil(left + w + padX), y1 = std::ceil(top + h + padY);
    // Inclusive corners must be 32-bit picture coordinates.
    constexpr double kLow = -2147483648.0, kHigh = 2147483647.0;
    // The negated test also turns away NaN corners before the int32 conversion.
    if (!(x0 >= kLow && y0 >= kLow && x1 - 1 <= kHigh && y1 - 1 <= kHigh)) {
        plan.failure = "the box lies beyond the coordinates a picture can have";
        return plan;
    }
    TRect r{std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - 1), std::int32_t(y1 - 1)};
    plan.rect = r;
    const bool inside = r.Left >= 0 && r.Top >= 0 && r.Right < width && r.Bottom < height;
    if (inside) return plan;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    switch (outside) {
    case OutsidePolicy::Reject:
        plan.failure = "the box reaches outside the picture (" + size + ")";
        break;
    case OutsidePolicy::Clamp:
        // On a picture 100 wide, Left -5 and Right 20 become 0..20. Left 150 with Right clamped to
        // 99 leaves Left > Right, which fails.
        r = {std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width - 1),
             std::min(r.Bottom, height - 1)};
        if (r.Left > r.Right || r.Top > r.Bottom)
            plan.failure = "the box lies wholly outside the picture (" + size + ")";
        else
            plan.rect = r;
        break;
    case OutsidePolicy::Pad:
        // The rectangle stays as computed, and the flag tells the caller that it reaches past the
        // picture.
        plan.reachesOutside = true;
        break;
    }
    return plan;
}

std::string SafeName(std::string_view name) {
    std::string out;
    // Only the first 200 bytes are kept. Control characters, DEL and both slashes become '_'.
    for (const char c : name.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f || c == '/' || c == '\\') ? '_' : c;
    }
    // A name that is empty or only dots could not serve as a plain file name, so "" gives "_" and
    // ".." gives "__".
    if (out.find_first_not_of('.') == std::string::npos)
        for (char& c : out.empty() ? (out = "_") : out) c = c == '.' ? '_' : c;
    return out;
}

std::string FileStem(std::string_view path) {
    // "dir/a.b.png" gives "a.b".
    return std::filesystem::path(path).stem().string();
}

// Accepts "k/n" with 1 <= k <= n, so "2/5" gives {2, 5}. "0/3", "4/3", "2/" and " 2/5" are
// rejected, since from_chars takes no spaces or signs.
std::optional<Shard> ParseShard(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view s) -> std::optional<std::size_t> {
        std::size_t v = 0;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
        return v;
    };
    const auto k = number(text.substr(0, slash)), n = number(text.substr(slash + 1));
    if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
    return Shard{*k, *n};
}

BatchManifest TakeShard(BatchManifest manifest, const Shard& shard) {
    BatchManifest taken;
    // Starting at index - 1, every count-th picture is taken: ten pictures with shard 2/3 give
    // indices 1, 4 and 7. An index past the size takes nothing.
    for (std::size_t i = shard.index - 1; i < manifest.size(); i += shard.count) {
        taken.push_back(std::move(manifest[i]));
        // The check is the same as i + count >= size, so the loop stops before the step that would
        // pass the end or wrap around size_t.
        if (manifest.size() - i <= shard.count) break; // no wrap past the end
    }
    return taken;
}

} // namespace quorvel

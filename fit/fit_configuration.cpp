// The fit configuration: a named-group file of three groups, &inp0, &inp1 and
// &inp2, each closed by a slash, read in that order.

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "common/files.hpp"
#include "common/numbers.hpp"
#include "common/output_file.hpp"
#include "common/printable.hpp"
#include "common/run.hpp"
#include "fit/fit_configuration.hpp"

namespace u3 {

namespace {

enum class Kind { Logical, Integer, Text };

struct ItemSpec {
  const char* name;
  Kind kind;
  bool required;
};

struct GroupSpec {
  const char* name;
  std::vector<ItemSpec> items;
};

const GroupSpec kGroups[] = {
    {"inp0", {{"bent", Kind::Logical, true}, {"dtfl", Kind::Text, true}}},
    {"inp1",
     {{"n2", Kind::Integer, true},
      {"lmax", Kind::Integer, true},
      {"vmax", Kind::Integer, true},
      {"eminl", Kind::Logical, true}}},
    {"inp2", {{"iprint", Kind::Integer, false}, {"results", Kind::Text, false}}},
};

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Text of the file as a message quotes it.
std::string quoted(std::string_view text) { return "'" + printable(text, kQuotedLength) + "'"; }

// A value as written: its text and whether it was quoted.
struct Value {
  std::string text;
  bool quoted = false;
  int line = 0;
};

class ConfigurationParser {
 public:
  ConfigurationParser(std::string text, const std::string& path)
      : text_(std::move(text)), source_(file_source(path)) {}

  void read_group(const GroupSpec& group, FitConfiguration& config) {
    const std::size_t opener = find_group(group.name, pos_);
    if (opener == std::string::npos) report_missing_group(group);
    const int opened_on = line_at(opener);
    pos_ = opener + 1 + std::string_view(group.name).size();
    std::vector<bool> seen(group.items.size(), false);
    for (;;) {
      skip_blanks(true);
      if (pos_ >= text_.size())
        fail(opened_on, "group &" + std::string(group.name) + " has no closing '/'");
      const char c = text_[pos_];
      if (c == '/') {
        ++pos_;
        break;
      }
      if (c == '&')
        fail(line_at(pos_), "group &" + std::string(group.name) + " (opened on line " + std::to_string(opened_on) +
                                ") has no closing '/' before the next group");
      if (!std::isalpha(static_cast<unsigned char>(c)))
        fail(line_at(pos_), quoted(std::string_view(&text_[pos_], 1)) + " where an item name of group &" + group.name +
                                " is expected");
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
      const std::string name = lower(std::string_view(text_).substr(start, pos_ - start));
      const int name_line = line_at(start);
      auto it = std::find_if(group.items.begin(), group.items.end(),
                             [&](const ItemSpec& s) { return name == s.name; });
      if (it == group.items.end()) report_foreign_item(group, name, name_line);
      skip_blanks(false);
      if (pos_ >= text_.size() || text_[pos_] != '=')
        fail(name_line, name + ": '=' expected after the item name");
      ++pos_;
      const Value value = read_value(name);
      store(*it, value, config);
      seen[it - group.items.begin()] = true;
    }
    for (std::size_t i = 0; i < group.items.size(); ++i)
      if (group.items[i].required && !seen[i])
        fail(opened_on, "group &" + std::string(group.name) + " lacks the item " + group.items[i].name +
                            " (every item of &inp0 and &inp1 is required)");
  }

 private:
  // Position of the '&' that opens the group `name` at or after `from`, or
  // npos. A '!' comment runs to the end of its line, between groups as
  // within them: a group commented out is no group.
  std::size_t find_group(std::string_view name, std::size_t from) const {
    for (std::size_t i = text_.find_first_of("&!", from); i != std::string::npos;
         i = text_.find_first_of("&!", i + 1)) {
      if (text_[i] == '!') {
        i = text_.find('\n', i);
        if (i == std::string::npos) break;
        continue;
      }
      const std::size_t end = i + 1 + name.size();
      if (end <= text_.size() && lower(std::string_view(text_).substr(i + 1, name.size())) == name &&
          (end == text_.size() || !is_name_char(text_[end])))
        return i;
    }
    return std::string::npos;
  }

  [[noreturn]] void report_missing_group(const GroupSpec& group) const {
    const std::string name = std::string("&") + group.name;
    const std::size_t earlier = find_group(group.name, 0);
    if (earlier != std::string::npos && earlier < pos_)
      fail(line_at(earlier), "group " + name + " is out of order (the groups come as &inp0, &inp1, &inp2)");
    if (pos_ == 0) throw InputError(source_ + ": group " + name + " is missing");
    throw InputError(source_ + ": group " + name + " is missing (none after line " + std::to_string(line_at(pos_)) +
                     ")");
  }

  [[noreturn]] void report_foreign_item(const GroupSpec& group, const std::string& name, int line) const {
    std::string what = name + ": not an item of group &" + group.name + " (its items:";
    for (const ItemSpec& s : group.items) what += std::string(" ") + s.name;
    what += ")";
    for (const GroupSpec& other : kGroups)
      for (const ItemSpec& s : other.items)
        if (name == s.name && &other != &group) what += "; it belongs to &" + std::string(other.name);
    fail(line, what);
  }

  // Blanks, tabs and '!' comments; line ends too, and commas when `commas`.
  void skip_blanks(bool commas) {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || (commas && c == ',')) {
        ++pos_;
      } else if (c == '!') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  Value read_value(const std::string& name) {
    skip_blanks(false);
    Value v;
    v.line = line_at(pos_);
    if (pos_ >= text_.size() || text_[pos_] == ',' || text_[pos_] == '/' || text_[pos_] == '&')
      fail(v.line, name + ": no value given");
    const char c = text_[pos_];
    if (c == '\'' || c == '"') {
      v.quoted = true;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == '\n') fail(v.line, name + ": text without its closing " + c);
        const char t = text_[pos_++];
        if (t == c) {
          if (pos_ < text_.size() && text_[pos_] == c) {
            v.text.push_back(c);
            ++pos_;
            continue;
          }
          break;
        }
        v.text.push_back(t);
      }
    } else {
      while (pos_ < text_.size() && std::string_view(" \t\r\n,/!").find(text_[pos_]) == std::string_view::npos)
        v.text.push_back(text_[pos_++]);
    }
    return v;
  }

  void store(const ItemSpec& item, const Value& v, FitConfiguration& config) const {
    const std::string name = item.name;
    const std::string shown = quoted(v.text);
    switch (item.kind) {
      case Kind::Logical: {
        const std::string t = lower(v.text);
        if (v.quoted || (t != "t" && t != "f" && t != ".true." && t != ".false."))
          fail(v.line, name + ": " + shown + " is not a logical (T, F, .true. or .false.)");
        const bool value = t == "t" || t == ".true.";
        (name == "bent" ? config.bent : config.eminl) = value;
        return;
      }
      case Kind::Integer: {
        if (v.quoted) fail(v.line, name + ": an integer is expected, not the text " + shown);
        const ParsedInt r = parse_int32(v.text);
        if (r.problem != NumberProblem::None) fail(v.line, name + ": " + shown + " is " + describe(r.problem, true));
        if (name == "n2" || name == "lmax") {
          if (r.value < 0) fail(v.line, name + ": " + shown + " is negative; it must be at least 0");
          (name == "n2" ? config.n2 : config.lmax) = r.value;
        } else if (name == "vmax") {
          config.vmax = r.value;
        } else {
          config.iprint = r.value;
          config.has_iprint = true;
        }
        return;
      }
      case Kind::Text: {
        if (!v.quoted)
          fail(v.line, name + ": the file name must be quoted, as in 'levels.dat' or \"levels.dat\"");
        // Whole names less trailing blanks: a name cut short would open
        // some other file.
        std::string t = v.text;
        t.erase(t.find_last_not_of(' ') + 1);
        if (t.empty())
          fail(v.line, name + ": an empty file name" +
                           (name == "results" ? "; leave the item out when no results file is wanted" : ""));
        (name == "dtfl" ? config.dtfl : config.results) = std::move(t);
        return;
      }
    }
  }

  // The line of a position. The reading asks for positions in increasing
  // order, so the count goes on from the last one asked for: counting from
  // the start each time made a file of many items cost time quadratic in
  // its length, on every evaluation.
  // The end of the text is on its last line: the line end the reading
  // added after it does not begin another.
  int line_at(std::size_t pos) const {
    if (!text_.empty()) pos = std::min(pos, text_.size() - 1);
    if (pos < counted_to_) {
      counted_to_ = 0;
      lines_before_ = 0;
    }
    lines_before_ += std::count(text_.begin() + static_cast<std::ptrdiff_t>(counted_to_),
                                text_.begin() + static_cast<std::ptrdiff_t>(pos), '\n');
    counted_to_ = pos;
    return 1 + static_cast<int>(lines_before_);
  }

  [[noreturn]] void fail(int line, const std::string& what) const {
    throw InputError(source_ + ", line " + std::to_string(line) + ": " + what);
  }

  std::string text_;
  std::string source_;
  std::size_t pos_ = 0;
  mutable std::size_t counted_to_ = 0;        // line_at has counted the line ends before here
  mutable std::ptrdiff_t lines_before_ = 0;  // and found this many
};

}  // namespace

void check_results_name(const FitConfiguration& config, const std::string& path) {
  if (config.results.empty()) return;
  const auto target = file_identity(config.results);
  if (!target) return;  // a new file is none of the inputs
  const struct {
    std::optional<FileIdentity> id;
    const char* what;
  } inputs[] = {
      {file_identity(path), "the fit configuration itself"},
      {file_identity(config.dtfl), "the levels file named by dtfl"},
      {descriptor_identity(0), "the command stream on standard input"},
  };
  for (const auto& in : inputs)
    if (in.id == target)
      throw InputError(file_source(path) + ": results: " + file_source(config.results) + " is " + in.what +
                       ", an input of the fit; name another file");
}

FitConfiguration read_fit_configuration(const std::string& path) {
  InputFile file(path, "the fit configuration must exist in the working directory");
  return read_fit_configuration(file.stream(), path);
}

FitConfiguration read_fit_configuration(std::istream& in, const std::string& path) {
  // Line by line, so that a file without line ends is refused at the bound
  // of one line, not read whole into memory.
  const std::string source = file_source(path);
  std::string text, line;
  for (int n = 1; read_line(in, line, source, n); ++n) {
    text += line;
    text += '\n';
  }
  ConfigurationParser parser(std::move(text), path);
  FitConfiguration config;
  for (const GroupSpec& group : kGroups) parser.read_group(group, config);
  return config;
}

}  // namespace u3

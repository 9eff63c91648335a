#include "minuit/commands/command_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/numbers.hpp"

namespace minuit {

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool starts_numeric(std::string_view field) {
  return !field.empty() && std::string_view("0123456789+-.").find(field.front()) != std::string_view::npos;
}

std::string pad10(std::string_view s) {
  std::string r(s.substr(0, 10));
  r.resize(10, ' ');
  return r;
}

// A field of the fixed-column layout; a short record reads as blanks.
std::string_view column(std::string_view record, std::size_t first, std::size_t width) {
  if (first >= record.size()) return {};
  return record.substr(first, width);
}

}  // namespace

std::optional<double> read_numeric_field(std::string_view field) {
  std::string compact;
  for (char c : field)
    if (c != ' ') compact.push_back(c);
  if (compact.empty()) return 0.0;
  // Fortran's input editing takes a sign after the digits as the start of
  // an exponent whose letter is left out.
  for (std::size_t i = 1; i < compact.size(); ++i) {
    const char c = compact[i], before = upper(compact[i - 1]);
    if ((c == '+' || c == '-') && before != 'E' && before != 'D') {
      compact.insert(i, 1, 'E');
      break;
    }
  }
  const u3::ParsedReal<double> r = u3::parse_double(compact);
  if (r.problem != u3::NumberProblem::None || !std::isfinite(r.value)) return std::nullopt;
  return r.value;
}

int argument_to_int(double value) {
  if (!(value == value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -1.0e9, 1.0e9));
}

CrackedCommand crack(std::string_view text) {
  CrackedCommand out;
  // Split into fields.
  struct Field {
    std::string text;
    bool null;
  };
  std::vector<Field> fields;
  std::size_t pos = 0;
  const std::size_t end = text.size();
  while (pos < end && fields.size() < kMaxFields) {
    while (pos < end && text[pos] == ' ') ++pos;
    if (pos >= end) break;
    if (text[pos] == ',') {
      fields.push_back({"", true});
      ++pos;
      continue;
    }
    const std::size_t begin = pos;
    while (pos < end && text[pos] != ' ' && text[pos] != ',') ++pos;
    std::string word(text.substr(begin, pos - begin));
    // Words are cut to 19 characters; numbers are read whole, so that the
    // shortest digits of any double (up to 24 characters) read back exactly.
    if (word.size() > 19 && !starts_numeric(word)) {
      out.diagnostics.push_back(" MINUIT WARNING: INPUT DATA WORD TOO LONG.");
      out.diagnostics.push_back("     ORIGINAL:" + word);
      word.resize(19);
      out.diagnostics.push_back(" TRUNCATED TO:" + word);
    }
    fields.push_back({word, false});
    // One comma after the field (blanks around it allowed) belongs to it.
    std::size_t look = pos;
    while (look < end && text[look] == ' ') ++look;
    if (look < end && text[look] == ',') pos = look + 1;
  }

  std::size_t i = 0;
  for (; i < fields.size(); ++i) {
    if (fields[i].null || starts_numeric(fields[i].text)) break;
    if (out.word.size() >= kMaxCommandWord) continue;
    std::string w = fields[i].text.substr(0, kMaxCommandWord - out.word.size());
    out.word += w;
    if (out.word.size() < kMaxCommandWord) out.word += ' ';
  }
  out.numeric_fields = fields.size() - i;
  for (; i < fields.size(); ++i) {
    if (out.args.size() >= kMaxArguments) {
      out.diagnostics.push_back(" MINUIT WARNING IN MNCRCK: ");
      out.diagnostics.push_back(" COMMAND HAS INPUT" + std::to_string(out.numeric_fields) +
                                " NUMERIC FIELDS, BUT MINUIT CAN ACCEPT ONLY" + std::to_string(kMaxArguments));
      break;
    }
    if (fields[i].null) {
      out.args.push_back(0.0);
      continue;
    }
    const std::optional<double> v = read_numeric_field(fields[i].text);
    if (!v) {
      out.diagnostics.push_back(" FORMAT ERROR IN NUMERIC FIELD: \"" + fields[i].text + "\"");
      if (!out.error) {
        out.bad_index = out.args.size();
        out.bad_text = fields[i].text;
      }
      out.error = true;
      out.args.push_back(0.0);
      continue;
    }
    out.args.push_back(*v);
  }
  return out;
}

std::optional<std::vector<double>> read_matrix_record(std::string_view record) {
  const CrackedCommand c = crack(record);
  if (!c.error && c.word.empty() && !c.args.empty()) return c.args;
  if (record.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
  std::vector<double> fixed;
  for (std::size_t f = 0; f < 7; ++f) {
    const std::optional<double> v = read_numeric_field(column(record, f * 11, 11));
    if (!v) return std::nullopt;
    fixed.push_back(*v);
  }
  return fixed;
}

std::string upper_prefix(std::string_view record, std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < record.size() && i < n; ++i) {
    if (record[i] == '\'') {
      r.append(record.substr(i, n - i));
      break;
    }
    r.push_back(upper(record[i]));
  }
  return r;
}

std::string normalized_record(std::string record) {
  if (!record.empty() && record.back() == '\r') record.pop_back();
  if (record.size() > kRecordLength) record.resize(kRecordLength);
  // Tabs separate words as blanks do.
  std::replace(record.begin(), record.end(), '\t', ' ');
  return record;
}

bool is_set_title(std::string_view record) { return upper_prefix(record, 7) == "SET TIT"; }
bool is_parameters(std::string_view record) { return upper_prefix(record, 3) == "PAR"; }
bool is_end_of_file(std::string_view record) { return upper_prefix(record, 4) == "*EOF"; }

SetInputRequest read_set_input(std::string_view record) {
  SetInputRequest rq;
  std::string_view rest = record.substr(0, kRecordLength);
  auto skip_blanks = [&rest] {
    const std::size_t i = rest.find_first_not_of(' ');
    rest = i == std::string_view::npos ? std::string_view() : rest.substr(i);
  };
  auto take_word = [&rest] {
    const std::size_t end = std::min(rest.find_first_of(" ,"), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest = rest.substr(end);
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    return word;
  };
  skip_blanks();
  take_word();  // SET
  skip_blanks();
  const std::string item = upper_prefix(take_word(), 6);
  rq.rewind = item.size() >= 6 && item.substr(3, 3) == "REW";
  skip_blanks();
  // A first word that reads as an integer is the unit; any other word
  // (./more.txt, 1dir/c.txt, -x) begins the file name.
  const std::string_view before_word = rest;
  const std::string_view word = take_word();
  const std::optional<double> unit = word.empty() ? std::nullopt : read_numeric_field(word);
  if (unit && *unit == std::trunc(*unit) && std::abs(*unit) < 1e6) {
    rq.unit = static_cast<int>(*unit);
    skip_blanks();
  } else {
    rest = before_word;
  }
  if (!rest.empty() && rest.front() == '\'') {
    rest.remove_prefix(1);
    rest = rest.substr(0, rest.find('\''));
  }
  const std::size_t end = rest.find_last_not_of(' ');
  rq.name = end == std::string_view::npos ? std::string() : std::string(rest.substr(0, end + 1));
  return rq;
}

CommandRecord read_command(std::string_view record) {
  CommandRecord out;
  std::string buf(record.substr(0, kRecordLength));
  // Upper case and leading blanks only within the first 20 columns, up to
  // an apostrophe.
  std::size_t start = 0;
  bool leader = true;
  for (std::size_t i = 0; i < buf.size() && i < kMaxCommandWord; ++i) {
    if (buf[i] == '\'') break;
    if (buf[i] == ' ') {
      if (leader) ++start;
      continue;
    }
    leader = false;
    buf[i] = upper(buf[i]);
  }
  const std::string_view rest = start < buf.size() ? std::string_view(buf).substr(start) : std::string_view();
  if (rest.substr(0, 3) == "PAR") out.kind = RecordKind::Parameters;
  else if (rest.substr(0, 7) == "SET INP") out.kind = RecordKind::SetInput;
  else if (rest.substr(0, 7) == "SET TIT") out.kind = RecordKind::SetTitle;
  else if (rest.substr(0, 7) == "SET COV") out.kind = RecordKind::SetCovariance;
  if (out.kind != RecordKind::Command && out.kind != RecordKind::SetCovariance) return out;
  out.command = crack(rest);
  // SET COVARIANCE keeps its kind, silently: an unreadable n means the default.
  if (out.kind == RecordKind::SetCovariance) {
    out.command.diagnostics.clear();
    return out;
  }
  if (out.command.error) {
    out.command.diagnostics.push_back(" COMMAND CANNOT BE INTERPRETED");
    out.kind = RecordKind::Unreadable;
  }
  return out;
}

Definition read_definition(std::string_view record_in) {
  const std::string_view record = record_in.substr(0, std::min(record_in.size(), kRecordLength));
  Definition d;
  const std::size_t q1 = record.find('\'');
  const std::size_t q2 = q1 == std::string_view::npos ? q1 : record.find('\'', q1 + 1);
  if (q2 != std::string_view::npos) {
    // Free format: number 'name' value step lower upper.
    std::string_view number_text = record.substr(0, q1);
    // A comma may end the number field, as it ends a Fortran input field.
    const std::size_t last = number_text.find_last_not_of(' ');
    if (last != std::string_view::npos && number_text[last] == ',') number_text = number_text.substr(0, last);
    const std::optional<double> number = read_numeric_field(number_text);
    if (!number) {
      d.kind = Definition::Kind::Error;
      d.problem = "parameter number \"" + std::string(number_text) + "\" is not a number";
      return d;
    }
    if (*number < 1.0) return d;  // 0 or negative: the end of the definitions
    if (*number >= 2147483647.0) {
      d.kind = Definition::Kind::Error;
      d.problem = "parameter number \"" + std::string(number_text) + "\" is out of range";
      return d;
    }
    d.number = static_cast<int>(*number);
    std::string trimmed(number_text);
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    d.name = pad10(q2 - q1 > 1 ? record.substr(q1 + 1, q2 - q1 - 1) : std::string_view("PARAM " + trimmed));
    std::string_view rest = record.substr(q2 + 1);
    const std::size_t first = rest.find_first_not_of(' ');
    if (first != std::string_view::npos && rest[first] == ',') rest = rest.substr(first + 1);
    // The rest is cracked as a command is: words before the first number
    // make a command word, which a definition has no use for, and numbers
    // beyond the fourth are not asked for. Only a word after a number is
    // an error, as it is in a command.
    const CrackedCommand c = crack(rest);
    if (c.error) {
      static const char* const kValue[] = {"value", "step", "lower limit", "upper limit"};
      d.kind = Definition::Kind::Error;
      d.problem = (c.bad_index < 4 ? std::string(kValue[c.bad_index]) : "field " + std::to_string(c.bad_index + 1)) +
                  " \"" + c.bad_text + "\" is not a number";
      return d;
    }
    double* slots[] = {&d.value, &d.step, &d.lower, &d.upper};
    for (std::size_t i = 0; i < c.args.size() && i < 4; ++i) *slots[i] = c.args[i];
    d.kind = Definition::Kind::Define;
    return d;
  }
  // Fixed columns: 1-10 number, 11-20 name, 21-30 value, 31-40 step,
  // 41-50 lower, 51-60 upper.
  static const char* const kField[] = {"number (columns 1-10)", "value (columns 21-30)", "step (columns 31-40)",
                                       "lower limit (columns 41-50)", "upper limit (columns 51-60)"};
  const std::size_t starts[] = {0, 20, 30, 40, 50};
  double values[5] = {};
  for (int f = 0; f < 5; ++f) {
    const std::string_view text = column(record, starts[f], 10);
    const std::optional<double> v = read_numeric_field(text);
    if (!v) {
      d.kind = Definition::Kind::Error;
      d.problem = std::string(kField[f]) + " \"" + std::string(text) + "\" is not a number";
      // A free-format definition whose name lacks its apostrophes reads as
      // fixed columns; say what it lacks rather than which column failed.
      const CrackedCommand c = crack(record);
      if (f == 0 && std::count(record.begin(), record.end(), '\'') == 1)
        d.problem = "the name has no closing apostrophe";
      else if (f == 0 && c.word.empty() && c.error && c.bad_index == 1)
        d.problem = "name \"" + c.bad_text + "\" is not between apostrophes";
      // A command word where a number belongs: most often the blank record
      // that ends the definitions was left out.
      else if (f == 0 && !c.word.empty())
        d.problem += "; a blank record is expected after the parameter definitions";
      return d;
    }
    values[f] = *v;
  }
  if (std::abs(values[0]) >= 2147483647.0) {
    d.kind = Definition::Kind::Error;
    d.problem = "parameter number out of range";
    return d;
  }
  d.number = static_cast<int>(values[0]);
  if (d.number == 0) return d;  // a blank record or number 0: the end
  d.name = pad10(column(record, 10, 10));
  d.value = values[1];
  d.step = values[2];
  d.lower = values[3];
  d.upper = values[4];
  d.kind = Definition::Kind::Define;
  return d;
}

}  // namespace minuit

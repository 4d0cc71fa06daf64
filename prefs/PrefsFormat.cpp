// Vidurara: a ring around the mouse pointer for presentations.
#include "PrefsFormat.h"

#include <algorithm>
#include <limits>

namespace prefModule {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only ASCII letters fold: the names we know are ASCII, and other bytes are kept as they
// are so that no locale or encoding is assumed.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i]))
      return false;
  return true;
}

// Takes the n-th comma field as a number and clamps it to 0..255. For example, "300,-4,x" gives
// 255, 0 and 0 for fields 1 to 3, since a field with no digits reads as 0.
int colorComponent(std::string_view text, int n) {
  return std::clamp<std::int32_t>(numberValue(field(text, n)), 0, 255);
}

void appendNumber(std::string &out, std::int32_t value) { out += std::to_string(value); }

} // namespace

// Any CR or LF ends a line, so "\r\n", "\r" and "\n" all work. A line split between two calls
// gathers in line_. Returns false once reading has ended, so the caller stops.
bool DirectiveReader::feed(std::string_view bytes) {
  while (!ended_ && !bytes.empty()) {
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      // The second half of "\r\n": that line has been taken already.
      if (bytes.front() == '\n') {
        bytes.remove_prefix(1);
        ++consumed_;
        continue;
      }
    }
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view part = bytes.substr(0, end);
    consumed_ += part.size() + (end == std::string_view::npos ? 0 : 1);
    // Crossing either limit ends reading for good rather than skipping the line. consumed_ counts
    // the terminators too, and a line spread over several calls is checked as a whole.
    if (line_.size() + part.size() > limits_.lineBytes || consumed_ > limits_.fileBytes) {
      ended_ = true;
      break;
    }
    line_.append(part);
    if (end == std::string_view::npos)
      break;
    // A '\r' at the end of one piece may be followed by '\n' at the start of the next call. The
    // flag lets the loop's top drop that '\n' instead of taking an empty line, which would end the
    // directives.
    afterCarriageReturn_ = bytes[end] == '\r';
    // A false from takeLine ends the directives, and nothing after that line is read.
    ended_ = !takeLine(line_);
    line_.clear();
    bytes.remove_prefix(end + 1);
  }
  // Swapping with an empty string releases the buffer's memory, which clear() would keep.
  if (ended_)
    std::string().swap(line_);
  return !ended_;
}

void DirectiveReader::finish() {
  // An empty rest is no line: "a\n" holds one line, not two.
  if (!ended_ && !line_.empty())
    ended_ = !takeLine(line_);
  std::string().swap(line_);
  ended_ = true;
}

// An empty line, or one starting with neither '\'' nor '#', ends the directives. A '\'' line and a
// '#' line without a blank are skipped. "#CircleSize 100" gives the name "circlesize" and the text
// "100".
bool DirectiveReader::takeLine(std::string_view line) {
  if (line.empty())
    return false;
  if (line.front() == '\'')
    return true;
  if (line.front() != '#')
    return false;
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos)
    return true;
  directiveClass record;
  record.name.reserve(blank - 1);
  for (char c : line.substr(1, blank - 1))
    record.name += lowerAscii(c);
  record.text = std::string(line.substr(blank + 1));
  records_.push_back(std::move(record));
  return true;
}

void parseDirectives(std::string_view contents, std::vector<directiveClass> &records,
                     ReadLimits limits) {
  DirectiveReader reader(records, limits);
  reader.feed(contents);
  reader.finish();
}

// Reads an optional '-' and then leading digits, stopping at any other byte, so " 5" gives 0. The
// magnitude saturates at 2147483648: "-99999999999" gives the lowest int32, and "99999999999"
// gives 2147483647.
std::int32_t numberValue(std::string_view text) {
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative)
    ++i;
  // Counted toward the sign's side, so that the lowest value fits without overflow.
  constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
  if (negative)
    return std::int32_t(-magnitude);
  return std::int32_t(std::min<std::int64_t>(magnitude, std::numeric_limits<std::int32_t>::max()));
}

// Fields count from 1, and any n of 1 or less gives the first. For "70,10", n of 1 gives "70", 2
// gives "10" and 3 gives an empty view.
std::string_view field(std::string_view text, int n) {
  for (int i = 1; i < n; ++i) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
      return {};
    text.remove_prefix(comma + 1);
  }
  return text.substr(0, text.find(','));
}

PrefValues defaultPrefValues() {
  PrefValues v;
  v.top = 70;
  v.left = 10;
  v.autoShutOff = false;
  v.color = RGBColor(0, 0, 255);
  v.size = 100;
  v.lineWidth = 6;
  return v;
}

// Unknown names change nothing, and a later record with the same name overwrites an earlier one.
// AutoShutOff is true only when the whole text is "True" in any case, so "True " gives false.
void applyDirective(const directiveClass &record, PrefValues &values) {
  const std::string_view name = record.name;
  const std::string_view text = record.text;
  if (equalsIgnoringCase(name, "Window1Position")) {
    values.top = numberValue(field(text, 1));
    values.left = numberValue(field(text, 2));
  } else if (equalsIgnoringCase(name, "AutoShutOff")) {
    values.autoShutOff = equalsIgnoringCase(text, "True");
  } else if (equalsIgnoringCase(name, "MyColor")) {
    values.color =
        RGBColor(colorComponent(text, 1), colorComponent(text, 2), colorComponent(text, 3));
  } else if (equalsIgnoringCase(name, "CircleSize")) {
    values.size = numberValue(text);
  } else if (equalsIgnoringCase(name, "CircleLineWidth")) {
    values.lineWidth = numberValue(text);
  }
}

// Each setting gets one "#name value" line ending in '\n', in the shape takeLine and
// applyDirective read back.
std::string formatPrefs(const PrefValues &values) {
  std::string out;
  out += "#Window1Position ";
  appendNumber(out, values.top);
  out += ',';
  appendNumber(out, values.left);
  out += "\n#AutoShutOff ";
  out += values.autoShutOff ? "True" : "False";
  out += "\n#MyColor ";
  appendNumber(out, RedOf(values.color));
  out += ',';
  appendNumber(out, GreenOf(values.color));
  out += ',';
  appendNumber(out, BlueOf(values.color));
  out += "\n#CircleSize ";
  appendNumber(out, values.size);
  out += "\n#CircleLineWidth ";
  appendNumber(out, values.lineWidth);
  out += '\n';
  return out;
}

} // namespace prefModule

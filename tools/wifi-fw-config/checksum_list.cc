/*
 * Writes and reads single lines of a checksum list. checksum_line builds a line with escaped_name,
 * and read_list_line takes one apart and reverses the escaping with unescape. The leading
 * backslash ties the two together: it is written only when a name was changed, and a name is
 * unescaped only when it is present.
 */
#include "checksum_list.h"

#include <cctype>

namespace wifi_fw_config {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The name of an escaped line, or false for an escape that no writer
// makes (a backslash before anything else, or at the end).
bool unescape(const std::string& escaped, std::string* name) {
  name->clear();
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      *name += escaped[i];
      continue;
    }
    // Steps onto the character after the backslash; a name that ends in a lone backslash has none
    // and is refused.
    if (++i == escaped.size()) return false;
    switch (escaped[i]) {
      case '\\': *name += '\\'; break;
      case 'n': *name += '\n'; break;
      case 'r': *name += '\r'; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

// Each escape adds one byte, so a longer result proves that something was escaped: a name of 3
// bytes with one newline becomes 4 and sets *marked.
std::string escaped_name(const std::string& name, bool* marked) {
  std::string escaped;
  for (const char c : name) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  *marked = escaped.size() != name.size();
  return escaped;
}

std::string checksum_line(const std::string& checksum, const std::string& name) {
  bool marked;
  const std::string escaped = escaped_name(name, &marked);
  return (marked ? "\\" : "") + checksum + "  " + escaped + "\n";
}

ListLine read_list_line(const std::string& line, size_t digits, ListedFile* listed) {
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // Runs after the newline is gone, so a line ending in "\r\n" loses both. A carriage return that
  // belongs to an escaped name is spelled as backslash and r, and survives.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty() || text[0] == '#') return ListLine::kSkipped;
  if (text.find('\0') != std::string::npos) return ListLine::kMalformed;

  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  const bool escaped = i < text.size() && text[i] == '\\';
  if (escaped) ++i;
  // i is at most text.size(), so the subtraction cannot wrap. The extra 1 guarantees a character
  // after the digits for the blank test below.
  if (text.size() - i < digits + 1) return ListLine::kMalformed;
  std::string checksum = text.substr(i, digits);
  for (char& c : checksum) {
    if (!isxdigit(static_cast<unsigned char>(c))) return ListLine::kMalformed;
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  i += digits;
  if (!is_blank(text[i++])) return ListLine::kMalformed;
  if (i == text.size() || (text[i] != ' ' && text[i] != '*')) return ListLine::kMalformed;
  ++i;
  std::string name = text.substr(i);
  if (escaped && !unescape(text.substr(i), &name)) return ListLine::kMalformed;
  if (name.empty()) return ListLine::kMalformed;
  // *listed is assigned only once every test has passed, so a skipped or malformed line leaves it
  // as it was.
  listed->checksum = std::move(checksum);
  listed->name = std::move(name);
  return ListLine::kListed;
}

}  // namespace wifi_fw_config

#include "tests/support/json_reader.h"

#include <cstdint>

namespace json_reader {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool Document(Value& root) {
    if (!Read(root, 0)) {
      return false;
    }
    SkipBlanks();
    return at_ == text_.size() || Fail("text after the document");
  }

  const std::string& Error() const { return error_; }

 private:
  static constexpr int kDeepest = 64;

  bool Fail(const std::string& why) {
    if (error_.empty()) {
      error_ = why + " at offset " + std::to_string(at_);
    }
    return false;
  }

  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool Word(const char* word, Value::Kind kind, Value& value) {
    const std::string expected = word;
    if (text_.compare(at_, expected.size(), expected) != 0) {
      return Fail("an unknown word");
    }
    at_ += expected.size();
    value.kind = kind;
    return true;
  }

  bool Read(Value& value, int depth) {
    if (depth > kDeepest) {
      return Fail("nesting too deep");
    }
    SkipBlanks();
    if (at_ >= text_.size()) {
      return Fail("the end of the text where a value should be");
    }
    switch (text_[at_]) {
      case '{':
        return Object(value, depth);
      case '[':
        return Array(value, depth);
      case '"':
        value.kind = Value::Kind::kString;
        return String(value.text);
      case 't':
        return Word("true", Value::Kind::kTrue, value);
      case 'f':
        return Word("false", Value::Kind::kFalse, value);
      case 'n':
        return Word("null", Value::Kind::kNull, value);
      default:
        return Number(value);
    }
  }

  bool Object(Value& value, int depth) {
    value.kind = Value::Kind::kObject;
    ++at_;
    if (Take('}')) {
      return true;
    }
    do {
      SkipBlanks();
      std::string key;
      if (at_ >= text_.size() || text_[at_] != '"' || !String(key)) {
        return Fail("a member without a string key");
      }
      if (!Take(':')) {
        return Fail("a key without a colon");
      }
      if (value.members.count(key) != 0) {
        return Fail("the key \"" + key + "\" twice");
      }
      if (!Read(value.members[key], depth + 1)) {
        return false;
      }
      value.order.push_back(key);
    } while (Take(','));
    return Take('}') || Fail("an object that doesn't close");
  }

  bool Array(Value& value, int depth) {
    value.kind = Value::Kind::kArray;
    ++at_;
    if (Take(']')) {
      return true;
    }
    do {
      value.elements.emplace_back();
      if (!Read(value.elements.back(), depth + 1)) {
        return false;
      }
    } while (Take(','));
    return Take(']') || Fail("an array that doesn't close");
  }

  bool Digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      ++at_;
    }
    return at_ > start;
  }

  bool Number(Value& value) {
    const std::size_t start = at_;
    if (text_[at_] == '-') {
      ++at_;
    }
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!Digits()) {
      return Fail("no value");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!Digits()) {
        return Fail("a fraction without digits");
      }
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
        ++at_;
      }
      if (!Digits()) {
        return Fail("an exponent without digits");
      }
    }
    value.kind = Value::Kind::kNumber;
    value.text = text_.substr(start, at_ - start);
    return true;
  }

  bool Hex4(std::uint32_t& unit) {
    if (at_ + 4 > text_.size()) {
      return Fail("a short \\u escape");
    }
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return Fail("a \\u escape that isn't hex");
      }
    }
    return true;
  }

  static void AppendUtf8(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }

  bool Escape(std::string& out) {
    if (at_ >= text_.size()) {
      return Fail("a string that doesn't close");
    }
    const char c = text_[at_++];
    const char* plain = "\"\\/bfnrt";
    const char* meant = "\"\\/\b\f\n\r\t";
    for (int i = 0; plain[i] != '\0'; ++i) {
      if (c == plain[i]) {
        out += meant[i];
        return true;
      }
    }
    if (c != 'u') {
      return Fail("an unknown escape");
    }
    std::uint32_t unit = 0;
    if (!Hex4(unit)) {
      return false;
    }
    if (unit >= 0xD800 && unit < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
      at_ += 2;
      std::uint32_t low = 0;
      if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
        return Fail("a surrogate without its pair");
      }
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, unit);
    return true;
  }

  bool String(std::string& out) {
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return Fail("a control character in a string");
      }
      if (c == '\\') {
        if (!Escape(out)) {
          return false;
        }
      } else {
        out += c;
      }
    }
    return Fail("a string that doesn't close");
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

const Value* Value::Member(const std::string& key) const {
  if (kind != Kind::kObject) {
    return nullptr;
  }
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

Document Parse(const std::string& text) {
  Document document;
  Reader reader(text);
  document.ok = reader.Document(document.root);
  document.error = reader.Error();
  return document;
}

}  // namespace json_reader

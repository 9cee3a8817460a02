// Reads one JSON document (RFC 8259), for tests that hold a program's JSON output to what a
// script would get from it: the whole text must be one value, with nothing after it but
// blanks. Strings come back in UTF-8; numbers as the text they were written in.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace json_reader {

struct Value {
  enum class Kind { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  std::string text;  // a string's characters, a number's digits
  std::vector<Value> elements;
  std::map<std::string, Value> members;
  std::vector<std::string> order;  // the members' keys, as written

  // The member key of an object, or null when there is none (or this is no object).
  const Value* Member(const std::string& key) const;
  bool IsString() const { return kind == Kind::kString; }
  bool IsNull() const { return kind == Kind::kNull; }
};

struct Document {
  bool ok = false;
  std::string error;  // where and why it isn't one JSON document, when !ok
  Value root;
};

Document Parse(const std::string& text);

}  // namespace json_reader

// The window-state file's text: one JSON object of records, keyed by window label.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_state.hpp"

namespace shell::window_state {
namespace {

using nlohmann::json;

enum class Kind { U32, I32, Bool };

struct Member {
  std::string_view name;
  Kind kind;
};

// File order.
constexpr std::array<Member, 10> kMembers = {{
    {"width", Kind::U32},
    {"height", Kind::U32},
    {"x", Kind::I32},
    {"y", Kind::I32},
    {"prev_x", Kind::I32},
    {"prev_y", Kind::I32},
    {"maximized", Kind::Bool},
    {"visible", Kind::Bool},
    {"decorated", Kind::Bool},
    {"fullscreen", Kind::Bool},
}};
constexpr std::uint32_t kAllMembers = (1u << kMembers.size()) - 1;

std::optional<std::size_t> member_index(std::string_view name) {
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    if (kMembers[i].name == name) return i;
  }
  return std::nullopt;
}

// The record's members by file index, so parsing and writing share one order.
std::int64_t number_of(const WindowRecord& r, std::size_t index) {
  switch (index) {
    case 0:
      return r.width;
    case 1:
      return r.height;
    case 2:
      return r.x;
    case 3:
      return r.y;
    case 4:
      return r.prev_x;
    default:
      return r.prev_y;
  }
}

bool flag_of(const WindowRecord& r, std::size_t index) {
  switch (index) {
    case 6:
      return r.maximized;
    case 7:
      return r.visible;
    case 8:
      return r.decorated;
    default:
      return r.fullscreen;
  }
}

void set_number(WindowRecord& r, std::size_t index, std::int64_t value) {
  switch (index) {
    case 0:
      r.width = static_cast<std::uint32_t>(value);
      break;
    case 1:
      r.height = static_cast<std::uint32_t>(value);
      break;
    case 2:
      r.x = static_cast<std::int32_t>(value);
      break;
    case 3:
      r.y = static_cast<std::int32_t>(value);
      break;
    case 4:
      r.prev_x = static_cast<std::int32_t>(value);
      break;
    default:
      r.prev_y = static_cast<std::int32_t>(value);
      break;
  }
}

void set_flag(WindowRecord& r, std::size_t index, bool value) {
  switch (index) {
    case 6:
      r.maximized = value;
      break;
    case 7:
      r.visible = value;
      break;
    case 8:
      r.decorated = value;
      break;
    default:
      r.fullscreen = value;
      break;
  }
}

bool in_range(Kind kind, std::int64_t value) {
  if (kind == Kind::U32) return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max();
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// Builds the table from parser events. A streaming reader, because a repeated member must reject
// the file, and a DOM parser silently keeps the last of two equal names. Returning false from
// any event stops the parse and rejects the whole file.
class TableReader {
 public:
  // The parser's event interface.
  bool null() { return other_value(); }
  bool boolean(bool value) {
    if (skip_depth_ > 0) return true;
    if (level_ != Level::Record) return false;
    if (!member_) return true;
    if (kMembers[*member_].kind != Kind::Bool) return false;
    set_flag(record_, *member_, value);
    return true;
  }
  bool number_integer(json::number_integer_t value) { return integer(value); }
  bool number_unsigned(json::number_unsigned_t value) {
    // Anything above int64's range is out of range for every member; saturate to keep it so.
    constexpr auto kMax =
        static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
    return integer(static_cast<std::int64_t>(std::min(value, kMax)));
  }
  // 1.0 is a float, not an integer: wrong type for every numeric member.
  bool number_float(json::number_float_t, const json::string_t&) { return other_value(); }
  bool string(json::string_t&) { return other_value(); }
  bool binary(json::binary_t&) { return other_value(); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    if (skip_depth_ > 0) return true;
    if (level_ == Level::Table) {
      label_ = name;
      return true;
    }
    member_ = member_index(name);
    if (!member_) return true;
    const std::uint32_t bit = 1u << *member_;
    if (seen_ & bit) return false;
    seen_ |= bit;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  Table take() { return std::move(table_); }

 private:
  enum class Level { Outside, Table, Record };

  bool integer(std::int64_t value) {
    if (skip_depth_ > 0) return true;
    if (level_ != Level::Record) return false;
    if (!member_) return true;
    const Kind kind = kMembers[*member_].kind;
    if (kind == Kind::Bool || !in_range(kind, value)) return false;
    set_number(record_, *member_, value);
    return true;
  }

  // A value of a type no known member takes: fine only as an unknown member's value.
  bool other_value() {
    if (skip_depth_ > 0) return true;
    return level_ == Level::Record && !member_;
  }

  bool open(bool object) {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    switch (level_) {
      case Level::Outside:
        if (!object) return false;
        level_ = Level::Table;
        return true;
      case Level::Table:
        if (!object) return false;
        level_ = Level::Record;
        record_ = WindowRecord{};
        seen_ = 0;
        member_.reset();
        return true;
      case Level::Record:
        if (member_) return false;
        skip_depth_ = 1;
        return true;
    }
    return false;
  }

  bool close() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (level_ == Level::Record) {
      if (seen_ != kAllMembers) return false;
      table_.insert_or_assign(label_, record_);
      level_ = Level::Table;
      return true;
    }
    level_ = Level::Outside;
    return true;
  }

  Table table_;
  Level level_ = Level::Outside;
  std::string label_;
  WindowRecord record_;
  std::uint32_t seen_ = 0;
  std::optional<std::size_t> member_;
  // Nesting depth inside an unknown member's object or array value; 0 outside one.
  int skip_depth_ = 0;
};

void append_quoted(std::string& out, const std::string& text) {
  // Labels come from our own code, but a label that is not UTF-8 must not stop the write.
  out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<Table> parse(std::string_view file_text) {
  TableReader reader;
  if (!json::sax_parse(file_text.begin(), file_text.end(), &reader)) return std::nullopt;
  return reader.take();
}

std::string serialize(const Table& table) {
  if (table.empty()) return "{}";

  std::vector<const Table::value_type*> entries;
  entries.reserve(table.size());
  for (const auto& entry : table) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });

  std::string out = "{\n";
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const auto& [label, record] = *entries[e];
    out += "  ";
    append_quoted(out, label);
    out += ": {\n";
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
      out += "    \"";
      out += kMembers[i].name;
      out += "\": ";
      if (kMembers[i].kind == Kind::Bool) {
        out += flag_of(record, i) ? "true" : "false";
      } else {
        out += std::to_string(number_of(record, i));
      }
      out += i + 1 < kMembers.size() ? ",\n" : "\n";
    }
    out += "  }";
    out += e + 1 < entries.size() ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

}  // namespace shell::window_state

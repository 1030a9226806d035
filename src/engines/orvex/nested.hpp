// The nested encoding: the byte form of tables inside compact values and of whole archives.
// Appending functions write single items; read_nested checks an encoding and walks it with an
// explicit stack (one byte per open level, never recursion), reporting the tree to a sink.
// Stateless; safe to use from several threads on different data.
//
// item   := table | db | leaf                                   (little-endian throughout)
// table  := 51 item* 52 (item item)* 53       array part, then key-value pairs
// db     := 61 (item item)* 63                 archives only: member name, member value
// leaf   := 10+b n:uint[b] bytes[n]            string, b = width(n)
//         | 20 f64 | 210+b v:uint[b] | 220+b m:uint[b] (the integer -m) | 30 false | 31 true
//         | 40+b n:uint[b] bytecode[n]         function
//         | 70 pointer:u64 key:str name:str level:u8                       values only
//         | 71 pointer:u64 addr:u64 key_size:u64 key:str name:str level:u8 values only
//         | 7 pointer:u64 key:str name:str level:u8                        archives only
// str    := n:u64 bytes[n]
// A reader accepts widths b of 0 to 8; writers use width(n), 1 to 8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::orvex::nested {

inline constexpr uint8_t kTableOpen = 51;
inline constexpr uint8_t kTableSplit = 52;
inline constexpr uint8_t kTableClose = 53;
inline constexpr uint8_t kDbOpen = 61;
inline constexpr uint8_t kDbClose = 63;
inline constexpr uint8_t kStringTag = 10;    // + width
inline constexpr uint8_t kFloatTag = 20;
inline constexpr uint8_t kFalseTag = 30;
inline constexpr uint8_t kTrueTag = 31;
inline constexpr uint8_t kFunctionTag = 40;  // + width
inline constexpr uint8_t kMemberIdTag = 70;
inline constexpr uint8_t kMemberAddrTag = 71;
inline constexpr uint8_t kArchiveMemberTag = 7;
inline constexpr uint8_t kIntegerTag = 210;  // + width
inline constexpr uint8_t kNegativeTag = 220; // + width

// Which items an encoding may hold: record values (tables, member objects 70 and 71) or
// archives (database nodes, member objects under 7).
enum class Dialect { kValue, kArchive };

// Smallest i in 1..8 with m < 256^i.
int width(uint64_t m);

// Fields of a member pointer (has_addr false) or member address object.
struct Member {
  bool has_addr = false;
  uint64_t pointer = 0, addr = 0, key_size = 0;
  std::string_view key, name;
  uint8_t level = 0;
};

void append_uint(std::string& out, uint64_t v, int width);
void append_string(std::string& out, std::string_view s);
void append_integer(std::string& out, int64_t v);
void append_float(std::string& out, double v);
void append_boolean(std::string& out, bool v);
void append_function(std::string& out, std::string_view bytecode);
// tag: kMemberIdTag, kMemberAddrTag (with addr and key_size) or kArchiveMemberTag.
void append_member(std::string& out, const Member& m, uint8_t tag);

struct Leaf {
  enum Kind : uint8_t { kString, kFloat, kInteger, kBoolean, kFunction, kMember };
  Kind kind = kString;
  std::string_view bytes;  // kString, kFunction: views into the data read
  int64_t integer = 0;
  double number = 0;
  bool boolean = false;
  Member member;
};

// Receives the tree of a checked encoding, in document order. The node completed last (a
// leaf, or a container after close) goes into the open container below it by place().
class Sink {
 public:
  enum class Place { kArray, kKey, kValue };
  virtual ~Sink() = default;
  virtual Status open(bool db) = 0;
  virtual Status close() = 0;
  virtual Status leaf(const Leaf& leaf) = 0;
  virtual Status place(Place where) = 0;
};

// How deep an item nests: containers of any kind, and database nodes alone.
struct Shape {
  size_t depth = 0;
  size_t db_depth = 0;
};

// Reads one item (with everything nested in it) at data[pos]. *nothing when pos is at or past
// the end of data (no item). Otherwise *end is the offset after the item. Truncated data,
// unknown tags, misplaced structure bytes and lengths beyond the data fail with a
// Corruption status before anything is given to the sink; sink may be null (check only).
// shape, when given, receives the item's nesting depths.
Status read(std::string_view data, size_t pos, Dialect dialect, Sink* sink, size_t* end,
            bool* nothing, Shape* shape = nullptr);

}  // namespace korvane::orvex::nested

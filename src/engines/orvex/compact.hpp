// Compact value codes of a record: lengths and integers in the fewest bytes that hold them,
// booleans without payload, member objects as values of their own. Encoding helpers build
// (code, payload); the readers decode at the database's cursor, just after the code byte.
// Stateless; the Database passed in is used by one thread.
//
// payload by code (multi-byte fields in the record byte order, b = width, a = addr_size):
//   0 nil: -          10+b string: n:uint[b] bytes[n]    20 float: f64
//   210+b integer v >= 0: v:uint[b]      220+b integer v < 0: (-v):uint[b]
//   30 false, 31 true: -      4 function: n:u64 bytecode[n]     5 sub-database: start:addr last:addr
//   6 table: n:u64 nested[n]  70 member pointer: pointer:addr key:str name:str level:u8
//   71 member address: pointer:addr addr:addr key_size:u64 key:str name:str level:u8
//   str := n:u64 bytes[n]
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engines/orvex/database.hpp"
#include "engines/orvex/nested.hpp"

namespace korvane::orvex::compact {

enum Code : uint8_t {
  kNil = 0, kString = 10, kFloat = 20, kInteger = 210, kNegative = 220, kFalse = 30, kTrue = 31,
  kFunction = 4, kSubDb = 5, kTable = 6, kMemberId = 70, kMemberAddr = 71,
};

void encode_string(const Layout& layout, std::string_view s, uint8_t* code, std::string* out);
void encode_integer(const Layout& layout, int64_t v, uint8_t* code, std::string* out);
void encode_float(const Layout& layout, double v, uint8_t* code, std::string* out);
// Counted bytes (functions and tables): an 8-byte length, then the bytes.
void encode_counted(const Layout& layout, std::string_view bytes, std::string* out);
// Member objects; fails when pointer or addr needs more than addr_size bytes.
Status encode_member(const Layout& layout, const nested::Member& m, std::string* out);

// Payload size of the record whose code byte was just read (the cursor stays where it was
// only for codes without a length field).
Status payload_size(Database& db, uint8_t code, uint64_t* size);

// Readers at the cursor for the codes with a length or magnitude.
Status read_string(Database& db, uint8_t code, std::string* out);
Status read_integer(Database& db, uint8_t code, int64_t* out);
Status read_counted(Database& db, std::string* out);
// The strings of m are views into *storage.
Status read_member(Database& db, bool has_addr, nested::Member* m, std::string* storage);

}  // namespace korvane::orvex::compact

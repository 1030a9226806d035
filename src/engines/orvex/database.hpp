// Database: one open database, its three files (main, ".map", ".gc") and every operation on
// them that needs no script values: locating keys in the map, reserving and releasing
// main-file ranges, writing and measuring records under the base codes, closing the gap a
// deletion leaves (with the iteration chain kept whole) and walking the chain. The object
// owns its files; sub-databases are the same object used with another node id. One thread.
//
// main := "Orvex" version:u8 start:addr last:addr record*
// record := key_length:u64 key:bytes[key_length] code:u8 payload
// map := cell*            cell := addr:addr (next:addr when can_each); cell 0 unused
// gc := entry*            entry := start:addr end:addr  (free main-file range, end exclusive)
// Multi-byte fields use the configured byte order; addr is addr_size bytes wide.
//
// Unbuffered, the writes of every operation are ordered so that a process stopped between
// any two of them leaves files that open, where every member stored before reads back and is
// iterated once in order, and the member under way is there for both or for neither: a new
// slot is linked before it is filled; a deletion marks the record's key length (no key
// matches it), unlinks its slot, then moves each member below it up one slot, filling the
// new slot before linking it in place of the old. The first operation after opening finishes
// a column move left half done; a link left to an empty slot is mended by the next store.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engines/orvex/buffered_file.hpp"
#include "engines/orvex/file.hpp"
#include "engines/orvex/layout.hpp"
#include "engines/status.hpp"

namespace korvane::orvex {

struct Config {
  std::string path;
  uint64_t block_size = 4096;
  bool can_each = false;
  int addr_size = 4;
  char byte_order = '=';
  int64_t buffer_size = 0;
};

// Base value codes; the payload of each is described beside the encoder in the module.
enum BaseCode : uint8_t {
  kNil = 0, kString = 1, kInteger = 2, kFloat = 3, kBoolean = 4, kFunction = 5, kSubDb = 6,
  kTable = 7,
};

inline constexpr uint64_t kRootNode = 6;

// A located slot: its pointer (map offset), the record address (0 = empty slot), the stored
// key's length K (valid when addr != 0) and the level.
struct Slot {
  uint64_t pointer = 0;
  uint64_t addr = 0;
  uint64_t key_size = 0;
  uint64_t level = 0;
};

enum class Probe { kEmpty, kSameKey, kOtherKey };

// Where an iteration stands; see Database::chain_step.
struct ChainPosition {
  enum State { kStart, kAt, kEnd } state = kStart;
  uint64_t pointer = 0;  // slot of the member returned last (kAt)
  uint64_t generation = 0;
  uint64_t steps = 0;
};

class Database {
 public:
  explicit Database(Config config, Env* env = posix_env());
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Checks the configuration's values (address size, byte order, block size).
  static Status check_config(const Config& config);

  // Recreates the three files empty (header only), then init().
  Status reset();
  // Opens the three files (they must exist), applies buffering, verifies the header.
  Status init();
  Status close();
  bool is_open() const { return main_ != nullptr; }
  Status flush();
  Status set_buffer(int64_t bytes);

  const Config& config() const { return config_; }
  const Layout& layout() const { return layout_; }
  uint64_t cell_width() const { return w_; }
  uint8_t version() const { return version_; }
  uint64_t main_size() const { return main_ ? main_->size() : 0; }
  uint64_t map_size() const { return map_ ? map_->size() : 0; }
  uint64_t gc_size() const { return gc_ ? gc_->size() : 0; }
  // System calls made on the three files since they were opened.
  uint64_t io_calls() const;
  // Starts an operation: reads from here on go to the files again (drops the read-ahead),
  // and, unbuffered, the file sizes are read again before they decide anything.
  void begin();

  // ---- Addressing ----
  // Locates key (the stored key) by its hash: the slot holding it, or the first empty slot.
  // text_hash: hash is the hash of the key's text (not of a positive integer key).
  Status locate(std::string_view key, int64_t hash, Slot* out, bool text_hash = false);
  // Reads the slot at pointer and compares its stored key with key (get_addr).
  Status probe(uint64_t pointer, std::string_view key, Probe* result, Slot* out);
  // Writes the main file's size into the slot's address cell and returns it (new_addr).
  Status new_addr(uint64_t pointer, uint64_t* addr);
  // First fit in the free-space list; *start = 0 when no entry is large enough.
  Status scan_gc(uint64_t n, uint64_t* start);
  Status add_gc(uint64_t start, uint64_t end);
  Status tidy();
  Status read_cell(uint64_t pointer, uint64_t* addr);
  Status write_cell(uint64_t pointer, uint64_t addr);
  Status check_pointer(uint64_t pointer) const;
  uint64_t level_of(uint64_t pointer) const { return (pointer / w_ - 1) / config_.block_size; }

  // ---- Records; the cursor is the main file's current position ----
  // Reads the code byte of the record at addr whose key is key_size bytes; the cursor
  // is left just after it.
  Status read_code(uint64_t addr, uint64_t key_size, uint8_t* code);
  void seek(uint64_t pos) { cursor_ = pos; }
  uint64_t tell() const { return cursor_; }
  // Exactly n bytes at the cursor (fewer is a damaged file); advances the cursor.
  Status read(size_t n, std::string* out);
  // The same bytes in place when they lie in a buffered page or the mapping, else copied
  // into a buffer of this object: valid until the next read or write.
  Status read_view(size_t n, std::string_view* out);
  Status read_uint(int width, uint64_t* out);
  Status read_length(uint64_t* out) { return read_uint(8, out); }
  Status read_address(uint64_t* out) { return read_uint(layout_.addr_size(), out); }
  // A length at the cursor that must fit in what the main file still holds.
  Status read_counted_length(uint64_t* out);
  // The base payload size of the record whose code was just read (packsize).
  Status base_payload_size(uint8_t code, uint64_t* size);
  // Reads the stored key of the record at addr.
  Status read_key(uint64_t addr, uint64_t* key_size, std::string* key);
  // Whether the record at addr holds key (compared in place where it can be); *key_size is
  // the stored key's length when it does.
  Status record_holds(uint64_t addr, std::string_view key, bool* same, uint64_t* key_size) {
    Status st = check_open();
    return st.ok() ? key_matches(addr, key, same, key_size) : st;
  }
  // Writes bytes at off in the main file, possibly past its end (the gap reads as zeros):
  // for values that keep a space of their own inside their record. The end must be an
  // address the configured width can hold.
  Status write_main(uint64_t off, std::string_view bytes);
  // Writes header (K, key, code) and payload at addr.
  Status write_record(uint64_t addr, std::string_view key, uint8_t code,
                      std::string_view payload);
  // Reserves n bytes for the record of the slot at pointer (scan_gc, else new_addr) and
  // writes the address into the slot's cell.
  Status reserve(uint64_t pointer, uint64_t n, uint64_t* addr);
  // Links a new slot at the end of node's chain (add_next).
  Status link(uint64_t node, uint64_t pointer);
  // Empties the slot, closes the gap in its column and, with iteration on, keeps every
  // chain whole. sub_db_code is the code byte of sub-database records (to find their chains).
  Status close_gap(uint64_t node, const Slot& slot, uint8_t sub_db_code);

  // ---- Whole operations under the base measuring ----
  // Stores (code, payload) under key in the located slot; slot->addr is updated.
  Status put(uint64_t node, std::string_view key, Slot* slot, uint8_t code,
             std::string_view payload) {
    return put_measured(node, key, slot, code, payload.size(), payload, kMeasure, true);
  }
  // The same with a payload size that may exceed the bytes written, the old payload's size
  // measured by the caller (kMeasure: measured here under the base codes), and the link of a
  // new slot left to the caller when link_new is false.
  static constexpr uint64_t kMeasure = UINT64_MAX;
  Status put_measured(uint64_t node, std::string_view key, Slot* slot, uint8_t code,
                      uint64_t payload_size, std::string_view payload, uint64_t old_size,
                      bool link_new);
  // Deletes the member in the located slot (nothing when it is empty).
  Status erase(uint64_t node, const Slot& slot, uint8_t sub_db_code = kSubDb) {
    return erase_measured(node, slot, kMeasure, sub_db_code);
  }
  Status erase_measured(uint64_t node, const Slot& slot, uint64_t old_size, uint8_t sub_db_code);

  // ---- Iteration ----
  // Advances pos; *done when the chain ended, else the member's slot (level unknown: 0)
  // and stored key. Deletions between steps are followed.
  Status chain_step(uint64_t node, ChainPosition* pos, Slot* member, std::string* key,
                    bool* done);
  uint64_t generation() const { return generation_; }
  // The type code of sub-database records (it depends on the value extension bound).
  void set_sub_db_code(uint8_t code) { sub_db_code_ = code; }

 private:
  struct Move {
    uint64_t from, to;
  };
  struct Deletion {
    uint64_t generation;
    uint64_t pointer;      // the deleted slot
    uint64_t predecessor;  // its predecessor's slot after the deletion, 0 = none
    std::vector<Move> moves;
  };
  struct GcEntry {
    uint64_t index, start, end;
  };

  // Buffered, what this object knows of the deeper columns of the map: the address cells of
  // a column's first levels as the map holds them, each with a tag of its record's stored key,
  // so that a lookup passes the slots of other keys without reading their records (their
  // keys differ when their tags do). A column is kept once a lookup walked two levels of it.
  // Kept equal to the map by this object's own cell writes; the tags are forgotten when a
  // free range is taken (a record may land where another was), and everything when another
  // opener writes. At most as much memory again as buffer_size.
  // One allocation: this header, then cap cells, each the tag (high half) and the address
  // (low half) of a level, so that a lookup finds both in the lines it scans. Kept only when
  // addresses fit 32 bits (addr_size 4 or less).
  struct Column {
    uint32_t size;   // levels known, from level 0
    uint32_t cap;
    uint32_t epoch;  // the tags hold while it equals tag_epoch_
    bool complete;   // the level after them is empty
    uint64_t* cells() { return reinterpret_cast<uint64_t*>(this + 1); }
    static uint64_t bytes(uint32_t cap) { return sizeof(Column) + uint64_t(cap) * 8; }
    static uint32_t tag(uint64_t cell) { return uint32_t(cell >> 32); }  // 0: not known yet
    static uint64_t addr(uint64_t cell) { return uint32_t(cell); }
    static uint64_t cell(uint32_t tag, uint64_t addr) { return uint64_t(tag) << 32 | addr; }
  };
  struct FreeColumn {
    void operator()(Column* c) const { ::operator delete(c); }
  };
  using ColumnPtr = std::unique_ptr<Column, FreeColumn>;
  bool columns_allowed();
  Column* column(uint64_t s);
  void keep_column(uint64_t s);
  // Appends the cell of the next level; false when the budget is spent.
  bool append_cell(uint64_t s, uint64_t addr);
  Status locate_cached(std::string_view key, uint32_t tag, uint64_t s, Slot* out);
  Status locate_in_map(std::string_view key, uint64_t s, Slot* out);
  Status stored_tag(uint64_t addr, uint64_t key_size, uint32_t* tag);
  // Follows a write of addr into the address cell at pointer (after it succeeded).
  void note_cell(uint64_t pointer, uint64_t addr);
  void tag_cell(uint64_t pointer, uint64_t addr, std::string_view key);
  void drop_columns();

  Status open_files(OpenMode mode);
  Status check_open() const;
  // Unbuffered, reads the three file sizes again once per operation (another opener of the
  // same path may have changed the files); returns whether it did.
  bool refresh_sizes();
  void sync_caches();
  Status corrupt(const char* what, uint64_t where) const;
  Status read_exact(BufferedFile& f, uint64_t off, char* dst, size_t n, const char* what);
  Status check_record_end(uint64_t addr, uint64_t key_size, uint64_t payload);
  Status record_end_within(uint64_t addr, uint64_t key_size, uint64_t payload) const;
  // rec, when given, is the record's first 8 + key.size() bytes in place.
  Status key_matches(uint64_t addr, std::string_view key, bool* same, uint64_t* key_size,
                     const char* rec = nullptr);
  Status read_next(uint64_t pointer, uint64_t* next);
  Status write_next(uint64_t pointer, uint64_t next);
  Status read_node(uint64_t node, uint64_t* start, uint64_t* last);
  Status check_node(uint64_t node);
  Status node_within(uint64_t node) const;

  // Free-space list: find without writing, then commit.
  Status gc_check_size() const;
  template <typename Visit>
  Status gc_scan(uint64_t from, Visit&& visit, uint64_t* at);
  Status gc_find_fit(uint64_t n, bool* found, GcEntry* e);
  Status gc_find_empty(uint64_t* index);
  Status gc_take(const GcEntry& e, uint64_t n);
  Status gc_put(uint64_t index, uint64_t start, uint64_t end);
  void gc_forget();

  Status record_is_live(uint64_t addr, std::string_view key, bool* live);
  Status is_sub_db_node(uint64_t node, uint8_t sub_db_code, bool* yes);

  struct LinkPlan {
    uint64_t node = 0;
    uint64_t last = 0;        // the slot the chain ends on
    uint64_t old_next = 0;    // its next link now (a dangling slot, or 0)
    bool empty = true;        // the chain has no member: start and last are written
    bool linked = false;      // the new slot already follows last
    uint64_t stale_pred = 0;  // a slot of another chain whose next link names the new slot
  };
  Status dangling(uint64_t node, uint64_t pointer, bool* yes);
  Status plan_link(uint64_t node, uint64_t pointer, LinkPlan* plan);
  Status link_before_fill(const LinkPlan& plan, uint64_t pointer);
  Status link_after_fill(const LinkPlan& plan, uint64_t pointer);
  // Builds the chain predecessors when needed, mending first what an interrupted
  // operation left in the map.
  Status prepare_chains();
  struct Conflict {
    uint64_t next, first, second;  // two slots whose next links name next
  };
  Status scan_map(std::vector<uint64_t>* doubles, std::vector<Conflict>* conflicts,
                  std::vector<uint64_t>* ends, std::vector<Conflict>* to_empty);
  Status mend_lagging_lasts(const std::vector<uint64_t>& ends);
  Status tombstoned(uint64_t pointer, bool* yes);
  Status marked_record(uint64_t pointer, bool* yes, Slot* slot, std::string* key);
  void drop_preds();
  Status build_preds();
  uint64_t pred_of(uint64_t pointer) const;
  void note_next(uint64_t from, uint64_t old_next, uint64_t new_next);

  struct ColumnCells {
    std::vector<uint64_t> pointer, addr, next;
  };
  Status read_column(const Slot& slot, ColumnCells* col);
  Status write_slot(uint64_t pointer, uint64_t addr, uint64_t next);
  Status candidate_nodes(uint64_t node, uint64_t addr, uint8_t sub_db_code,
                         std::vector<uint64_t>* nodes);
  Status node_naming(const std::vector<uint64_t>& nodes, uint64_t pointer, bool start,
                     uint64_t* found, uint64_t* other);
  Status write_node_cell(uint64_t node, bool start, uint64_t value);
  Status delete_chained(uint64_t node, const Slot& slot, const ColumnCells& col,
                        uint8_t sub_db_code, const GcEntry* release, bool unlink);
  // Empties the slot, moves the column below it up and releases release (when given).
  Status relink_after_delete(uint64_t node, const Slot& slot, const ColumnCells& col,
                             uint8_t sub_db_code, const GcEntry* release);
  bool fits_append(uint64_t n) const;
  void log_deletion(Deletion d);
  bool replay(ChainPosition* pos) const;
  // Whether a stored key is a member's of node (in a sub-database: has its prefix).
  bool belongs_to(uint64_t node, std::string_view key) const;

  Config config_;
  Env* env_;
  Layout layout_;
  uint64_t w_;
  uint8_t version_ = 0;
  std::unique_ptr<BufferedFile> main_, map_, gc_;
  uint64_t cursor_ = 0;
  bool sizes_stale_ = false;  // unbuffered: the sizes were not read in this operation yet
  std::string scratch_;
  std::string record_;  // the bytes of the record being written
  std::string view_;    // what read_view copied

  // Hints over the free-space list kept from our own writes: entries before
  // gc_empty_from_ are not empty; entries before gc_fit_from_ hold at most gc_fit_max_ bytes.
  uint64_t gc_empty_from_ = 0;
  uint64_t gc_fit_from_ = 0;
  uint64_t gc_fit_max_ = 0;

  // Predecessors in the iteration chains, by cell number: preds_[c] is the pointer of the
  // slot whose next link names cell c (0 = none). Built by one pass over the map when a
  // deletion first needs it, then kept by this object's own writes; dropped on a failed
  // write and when another opener writes the map.
  std::vector<uint64_t> preds_;
  bool preds_built_ = false;
  bool map_checked_ = false;       // what an interrupted operation left was finished
  uint8_t sub_db_code_ = kSubDb;  // the code of sub-database records, as the caller said last

  uint64_t generation_ = 0;
  std::deque<Deletion> deletions_;

  std::vector<ColumnPtr> columns_;  // by column number, null: not kept; empty: none kept
  std::vector<uint64_t> kept_;      // a bit per column: kept (read first, it is small)
  uint64_t column_bytes_ = 0;       // held by the columns kept
  uint64_t column_budget_ = 0;      // that they may hold
  uint32_t tag_epoch_ = 0;
  bool columns_valid_ = true;    // false: drop them before the next lookup
};

}  // namespace korvane::orvex

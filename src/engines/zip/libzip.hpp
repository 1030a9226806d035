// libzip, and the libraries under it (the TLS library for encrypted entries, bzip2, zlib...),
// is opened on first use (engines/loader), so that the host's start-up does not map them for
// scripts that touch no archive. Inside namespace korvane the libzip functions are called by
// their own names; the names below take the place of the global ones and call through a
// table resolved once. Safe to use from any thread.
#pragma once

#include <zip.h>

#include "engines/loader/shared_library.hpp"

namespace korvane {

// Every libzip function the program calls.
#define KORVANE_LIBZIP_FUNCTIONS(X) \
  X(zip_close) \
  X(zip_dir_add) \
  X(zip_discard) \
  X(zip_error_fini) \
  X(zip_error_init_with_code) \
  X(zip_error_strerror) \
  X(zip_fclose) \
  X(zip_file_add) \
  X(zip_fopen_index) \
  X(zip_fread) \
  X(zip_get_error) \
  X(zip_get_name) \
  X(zip_get_num_entries) \
  X(zip_open) \
  X(zip_source_buffer) \
  X(zip_source_file) \
  X(zip_source_free) \
  X(zip_stat_index) \
  X(zip_strerror)

struct Libzip {
#define KORVANE_LIBZIP_POINTER(f) decltype(&::f) f = nullptr;
  KORVANE_LIBZIP_FUNCTIONS(KORVANE_LIBZIP_POINTER)
#undef KORVANE_LIBZIP_POINTER
};

// The functions, loaded on the first call. Without the library the program ends there, with
// a message naming it, as it would have at start-up had it been linked.
const Libzip& libzip();

#define KORVANE_LIBZIP_FORWARD(f) inline constexpr loader::Forward<&libzip, &Libzip::f> f{};
KORVANE_LIBZIP_FUNCTIONS(KORVANE_LIBZIP_FORWARD)
#undef KORVANE_LIBZIP_FORWARD

}  // namespace korvane

// A VFS over SQLite's default one that writes the frames of a commit to the WAL in two calls.
//
// SQLite writes each WAL frame as two writes (its 24-byte header, then the page), so a commit of
// 16 pages is 32 system calls, each taking the file's lock and updating its times: a third of
// the writer thread's time under load. Here the WAL's writes are gathered in memory while they
// follow each other in the file, and written out at the frame that ends the commit (its header
// carries the database size), before SQLite publishes the commit in the WAL index; so no
// reader, in this process or another, and no flush of the file can miss a frame of a commit.
// They are also written before any other use of the file (a read, a sync, a size, a close) and
// when a transaction larger than the buffer gathers more. Other files pass straight through.
//
// A second VFS over the same methods is the checkpointer's: its main database files remember
// the byte ranges written to them, so that the copied pages can be sent to the disk a few at a
// time instead of all at once.
#include "server/store/GatheringVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace kelvra::server {

namespace {

constexpr int kFrameHeader = 24;
constexpr size_t kMaxGathered = 1 << 20;
constexpr size_t kWriteChunk = 120 << 10;
constexpr size_t kMaxRanges = 1 << 16;

sqlite3_vfs* base = nullptr;
sqlite3_vfs gatheringVfs, recordingVfs;

struct Range {
  sqlite3_int64 offset, end;
};

struct GatheringFile {
  sqlite3_file self;
  sqlite3_file* real;   // the default VFS's file, in the memory right after this one
  bool gathers;         // a WAL
  bool endsCommit;      // the last write was the header of a commit's last frame
  sqlite3_int64 start;  // file offset of buf[0]
  char* buf;
  size_t len, cap;
  bool records;     // the checkpointer's main database
  bool overflowed;  // more ranges than kMaxRanges, or no memory for them
  Range* ranges;
  size_t nRanges, capRanges;
};
static_assert(sizeof(GatheringFile) % 8 == 0);

// Writes of the default VFS, each one system call: it takes less than 128 KiB in one.
int WriteOut(GatheringFile* f) {
  size_t len = std::exchange(f->len, 0);
  f->endsCommit = false;
  for (size_t done = 0; done < len; done += kWriteChunk) {
    int amount = static_cast<int>(std::min(kWriteChunk, len - done));
    int rc = f->real->pMethods->xWrite(f->real, f->buf + done, amount,
                                       f->start + static_cast<sqlite3_int64>(done));
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int Gather(GatheringFile* f, const void* data, int amount, sqlite3_int64 offset) {
  if (f->len > 0 && offset != f->start + static_cast<sqlite3_int64>(f->len))
    if (int rc = WriteOut(f); rc != SQLITE_OK) return rc;
  size_t need = f->len + static_cast<size_t>(amount);
  if (need > f->cap) {
    size_t cap = std::max<size_t>({need, 2 * f->cap, 64 * 1024});
    auto* grown = static_cast<char*>(sqlite3_realloc64(f->buf, cap));
    if (!grown) {
      // Out of memory: this file's writes go straight through from now on.
      int rc = WriteOut(f);
      f->gathers = false;
      return rc != SQLITE_OK ? rc : f->real->pMethods->xWrite(f->real, data, amount, offset);
    }
    f->buf = grown;
    f->cap = cap;
  }
  if (f->len == 0) f->start = offset;
  std::memcpy(f->buf + f->len, data, static_cast<size_t>(amount));
  f->len = need;
  // A frame header whose second field (the database size in pages) is set is that of a
  // commit's last frame. It goes out at once with all gathered before it, and so does the
  // write after it (its page): SQLite may publish the commit after either, as it rewrites
  // headers alone when a transaction wrote a page twice.
  auto* h = static_cast<const unsigned char*>(data);
  bool commitHeader = amount == kFrameHeader && (h[4] | h[5] | h[6] | h[7]) != 0;
  if (!commitHeader && !f->endsCommit && f->len < kMaxGathered) return SQLITE_OK;
  int rc = WriteOut(f);
  f->endsCommit = commitHeader;
  return rc;
}

// Remembers a write; the checkpointer writes pages in ascending order, so most follow the last.
void Record(GatheringFile* f, sqlite3_int64 offset, int amount) {
  sqlite3_int64 end = offset + amount;
  if (f->overflowed) return;
  if (f->nRanges > 0 && f->ranges[f->nRanges - 1].end == offset) {
    f->ranges[f->nRanges - 1].end = end;
    return;
  }
  if (f->nRanges == f->capRanges) {
    size_t cap = std::max<size_t>(256, 2 * f->capRanges);
    auto* grown =
        cap <= kMaxRanges ? static_cast<Range*>(sqlite3_realloc64(f->ranges, cap * sizeof(Range))) : nullptr;
    if (!grown) {
      f->overflowed = true;
      return;
    }
    f->ranges = grown;
    f->capRanges = cap;
  }
  f->ranges[f->nRanges++] = {offset, end};
}

GatheringFile* Of(sqlite3_file* file) { return reinterpret_cast<GatheringFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Of(file)->real; }
int Settle(sqlite3_file* file) {
  GatheringFile* f = Of(file);
  return f->len > 0 ? WriteOut(f) : SQLITE_OK;
}

int Close(sqlite3_file* file) {
  int settled = Settle(file);
  sqlite3_free(Of(file)->buf);
  sqlite3_free(Of(file)->ranges);
  Of(file)->buf = nullptr;
  Of(file)->ranges = nullptr;
  int rc = Real(file)->pMethods->xClose(Real(file));
  return settled != SQLITE_OK ? settled : rc;
}
int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  if (int rc = Settle(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xRead(Real(file), out, amount, offset);
}
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  GatheringFile* f = Of(file);
  if (f->gathers) return Gather(f, data, amount, offset);
  int rc = f->real->pMethods->xWrite(f->real, data, amount, offset);
  if (rc == SQLITE_OK && f->records) Record(f, offset, amount);
  return rc;
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = Settle(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) {
  if (int rc = Settle(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = Settle(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) {
  if (int rc = Settle(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  if (int rc = Settle(file); rc != SQLITE_OK) return rc;
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  GatheringFile* f = Of(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  const bool recording = vfs == &recordingVfs;
  f->gathers = !recording && (flags & SQLITE_OPEN_WAL) != 0;
  f->records = recording && (flags & SQLITE_OPEN_MAIN_DB) != 0;
  f->overflowed = false;
  f->ranges = nullptr;
  f->nRanges = f->capRanges = 0;
  f->endsCommit = false;
  f->start = 0;
  f->buf = nullptr;
  f->len = f->cap = 0;
  int rc = base->xOpen(base, name, f->real, flags, outFlags);
  // SQLite closes a file whose methods are set, even when the open failed.
  file->pMethods = f->real->pMethods ? &kMethods : nullptr;
  if (rc != SQLITE_OK || !f->real->pMethods) return rc;
  return f->real->pMethods->iVersion < 3 ? SQLITE_CANTOPEN : SQLITE_OK;
}

sqlite3_vfs* Register(sqlite3_vfs& vfs, const char* name) {
  static std::once_flag found;
  std::call_once(found, [] { base = sqlite3_vfs_find(nullptr); });
  vfs = *base;
  vfs.zName = name;
  vfs.szOsFile = static_cast<int>(sizeof(GatheringFile)) + base->szOsFile;
  vfs.xOpen = Open;
  vfs.pNext = nullptr;
  sqlite3_vfs_register(&vfs, 0);
  return &vfs;
}

}  // namespace

const char* GatheringVfsName() {
  static const sqlite3_vfs* registered = Register(gatheringVfs, "kelvra-gathering");
  return registered->zName;
}

const char* RecordingVfsName() {
  static const sqlite3_vfs* registered = Register(recordingVfs, "kelvra-recording");
  return registered->zName;
}

std::optional<ByteRanges> TakeWrittenRanges(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      file->pMethods != &kMethods || !Of(file)->records)
    return std::nullopt;
  GatheringFile* f = Of(file);
  std::vector<Range> taken(f->ranges, f->ranges + f->nRanges);
  const bool overflowed = std::exchange(f->overflowed, false);
  f->nRanges = 0;
  if (overflowed) return std::nullopt;
  std::sort(taken.begin(), taken.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
  ByteRanges merged;
  for (const Range& r : taken) {
    if (!merged.empty() && r.offset <= merged.back().second)
      merged.back().second = std::max<int64_t>(merged.back().second, r.end);
    else
      merged.emplace_back(r.offset, r.end);
  }
  return merged;
}

}  // namespace kelvra::server
